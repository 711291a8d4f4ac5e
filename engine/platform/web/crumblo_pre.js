// Runs before the game starts in the page. The address's options become the
// game's command line where they make sense in a page, so
//   index.html?autoplay=3&seed=1
// plays three levels with the bot, as `crumblo --autoplay 3 --seed 1` does.
// window.crumblo is the console's (and the browser tests') way in.
(function () {
  var params = new URLSearchParams(window.location.search);
  // The options a page may take, by name: those with a value, then the switches.
  var valued = {autoplay: "--autoplay", seed: "--seed", seconds: "--seconds", press: "--press", now: "--now",
                fps: "--fps"};
  var switches = {"take-offers": "--take-offers", human: "--human", "dump-state": "--dump-state",
                  timings: "--timings"};
  var args = [];
  params.forEach(function (value, name) {
    if (valued.hasOwnProperty(name)) args.push(valued[name], value);
    else if (switches.hasOwnProperty(name) && value !== "0" && value !== "false") args.push(switches[name]);
  });
  Module["arguments"] = (Module["arguments"] || []).concat(args);

  // Every line the game prints, kept for the console and the tests.
  var lines = [];
  var print = Module["print"] || function (text) { console.log(text); };
  Module["print"] = function (text) {
    lines.push(text);
    print(text);
  };

  var api = window.crumblo = window.crumblo || {};
  // The game's state, the same JSON as `crumblo --dump-state` prints;
  // null until the game runs.
  api.dumpState = function () {
    if (!Module["calledRun"] || !Module["_crumblo_dump_state"]) return null;
    var text = UTF8ToString(Module["_crumblo_dump_state"]());
    return text ? JSON.parse(text) : null;
  };
  // Everything the game printed so far, a line each.
  api.lines = function () { return lines.slice(); };
  // The bot's lines: one per level played, and its summary.
  api.autoplayLines = function () {
    return lines.filter(function (l) { return /^(level \d+:|autoplay:)/.test(l); });
  };
  // Writes the saved progress through to the page's storage now.
  api.keep = function () { if (Module["crumbloKeep"]) Module["crumbloKeep"](); };
})();
