/*
 * Turns argv into one checked Options value, or into nothing and a single error line. parseOptions
 * walks the arguments once, passes numbers, ranges and sizes to small parsers that take the whole
 * text or refuse it, and stops at the first refusal. Rules that span several flags wait until the
 * walk is over, so the order of the flags does not matter to them. A replay command gets a second
 * walk over argv, because the filled-in Options cannot tell a default from a typed value.
 */
#include "app/options.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace app {
namespace {

// A decimal number such as "2", "-0.5" or "1e3", all of the text. Not
// std::from_chars: the phones' standard library reads only integers with it.
// strtod reads the "C" locale's decimal point, which the program never changes;
// letters other than an exponent (hex, "inf", "nan") and a leading "+" or
// space are refused before it sees them.
bool parseDouble(std::string_view s, double& out) {
    if (s.empty() || s.front() == '+') return false;
    if (s.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return false;
    // strtod needs a terminated string, and a string_view into the middle of an argument does not
    // promise one.
    const std::string text(s);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale value from
    // an earlier call would refuse a good number.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The end check refuses text that passes the character filter but is no single number: "1-2"
    // stops after the 1, and "-" converts nothing and leaves end at the start. "1e999" overflows
    // and fails on errno. `out` has been written by then even when the result is false.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Reads an unsigned decimal that fills the whole text. from_chars takes no sign or leading space
// for an unsigned type, so "-1" and " 1" fail; "12x" stops at the x and fails the end check, and a
// number past 64 bits comes back as a range error.
bool parseU64(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// A whole number from `low` to `high`.
bool parseIntIn(std::string_view s, int low, int high, int& out) {
    // Read as 64 bits first, so that 4294967297 is compared at its full size and refused instead
    // of wrapping to 1 in an int. `low` must not be negative: the cast would turn it into a huge
    // number and refuse nearly everything. `out` keeps its old value on failure.
    std::uint64_t n = 0;
    if (!parseU64(s, n) || n < static_cast<std::uint64_t>(low) || n > static_cast<std::uint64_t>(high)) return false;
    out = static_cast<int>(n);
    return true;
}

// "A-B", two level numbers; the shipped range is checked once the content is read.
bool parseLevelRange(std::string_view s, int& first, int& last) {
    // Splits at the first dash: "3-10" gives "3" and "10". "-5" leaves an empty first half and
    // "1-2-3" leaves "2-3" as the second, and both are refused by parseIntIn. A reversed range
    // such as "9-2" passes here; the caller compares the two ends.
    const auto dash = s.find('-');
    if (dash == std::string_view::npos) return false;
    return parseIntIn(s.substr(0, dash), 1, 1000000, first) && parseIntIn(s.substr(dash + 1), 1, 1000000, last);
}

// Splits at the first "x", so "540x960" gives 540 and 960, while "540x960x2" fails because "960x2"
// is not a number. `w` and `h` are written together at the end, so a refused size leaves both as
// they were.
bool parseSize(std::string_view s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string_view::npos) return false;
    std::uint64_t a = 0, b = 0;
    if (!parseU64(s.substr(0, x), a) || !parseU64(s.substr(x + 1), b)) return false;
    // The bounds are checked on the 64-bit values, which makes the narrowing to int below
    // lossless.
    if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// An argument as --press gives it (not empty): an integer when it reads as
// one ("-" and digits), otherwise a text. Returns why it is refused, or nothing.
std::string parseArg(std::string_view s, engine::HandlerArgValue& out) {
    // s.front() needs a non-empty text, which parsePress ensures. A lone "-" leaves no digits and
    // is kept as a text, as are "+5" and "1.5"; "-5" goes on to be read as an integer.
    const std::string_view digits = s.substr(s.front() == '-' ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        out = std::string(s);
        return {};
    }
    int n = 0;
    // Parses all of `s`, not `digits`, since from_chars reads the minus for a signed type. Digits
    // that do not fit, such as 2147483648 with a 32-bit int, are an error and do not fall back to
    // a text, which would not match a button bound to an integer.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size()) return "the argument " + std::string(s) + " is beyond the integer range";
    out = n;
    return {};
}

// A replay brings the whole run with it: beside --replay only what reads its
// end (--dump-state), where it keeps progress (--data-dir) and --headless.
bool replayAlone(int argc, const char* const* argv, std::string& error) {
    // Looks at argv again because Options alone cannot show that, say, --seed 1 was typed: 1 is
    // the default too. A new flag is refused beside --replay until it is added to the lists here.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--replay" || a == "--data-dir") {
            // Steps over the value, so that a file or folder name is not judged as a flag.
            // parseOptions has already made sure that the value is there.
            ++i;
        } else if (a != "--dump-state" && a != "--headless" && a != "--timings" && a != "--help" && a != "-h") {
            error = "--replay plays the run the file recorded; " + std::string(a) + " does not go with it";
            return false;
        }
    }
    return true;
}

}  // namespace

// Takes the text apart from the right: "SoundOnAndOffBtnFunc:0@2" gives the time 2, then the
// argument, the integer 0, and last the handler SoundOnAndOffBtnFunc. Without a colon `arg` stays
// empty, which is different from an argument that is an empty text; the latter is refused.
std::optional<ScriptedPress> parsePress(std::string_view v, std::string& error) {
    const std::string refused = "--press takes HANDLER[:ARG]@SECONDS, such as PlayBtnFunc@1.0 or "
                                "SoundOnAndOffBtnFunc:0@2, not \"" + std::string(v) + "\"";
    ScriptedPress press;
    const auto at = v.rfind('@');
    if (at == std::string_view::npos || !parseDouble(v.substr(at + 1), press.time) || press.time < 0) {
        error = refused;
        return std::nullopt;
    }
    std::string_view name = v.substr(0, at);
    const auto colon = name.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view arg = name.substr(colon + 1);
        name = name.substr(0, colon);
        engine::HandlerArgValue value;
        // The empty test has to come first, as parseArg reads the first character without looking
        // at the length.
        const std::string why = arg.empty() ? "an empty argument after \":\"" : parseArg(arg, value);
        if (!why.empty()) {
            error = refused + ": " + why;
            return std::nullopt;
        }
        press.arg = std::move(value);
    }
    // Checked once the argument is cut off, so that ":1@2" is refused as well as "@2".
    if (name.empty()) {
        error = refused + ": no handler";
        return std::nullopt;
    }
    press.handler = std::string(name);
    return press;
}

// The defaults and ranges in this text are written by hand. A change to a default in Options or to
// a limit in parseOptions has to be repeated here.
const char* usage() {
    return "usage: crumblo [--headless | --screenshot FILE] [--seconds S] [--fps N] [--seed N] [--data-dir DIR]\n"
           "               [--content DIR] [--size WxH] [--fullscreen] [--no-vsync] [--validate-content]\n"
           "               [--autoplay N [--take-offers] [--human]] [--settings FILE]\n"
           "               [--difficulty-report FILE [--runs K] [--levels A-B]]\n"
           "               [--press HANDLER[:ARG]@T]... [--tap T]... [--back T]... [--dump-state]\n"
           "               [--now YYYY-MM-DDTHH:MM] [--record FILE] [--timings] [--help]\n"
           "       crumblo --replay FILE [--dump-state] [--data-dir DIR]\n"
           "  (no mode)          play in a window\n"
           "  --headless         run without a window, sound or GPU, with a fixed frame time of 1/60 s\n"
           "  --screenshot FILE  run offscreen with the headless frame time and write the last frame as a PNG\n"
           "  --fps N            the fixed frame rate of a headless run or a screenshot, 1 to 240\n"
           "                     (default 60): replays a slower or faster device; --seconds stays game time\n"
           "  --seconds S        how many seconds of game time a headless run lasts (default 5;\n"
           "                     2 for a screenshot; a window runs until it is closed unless given)\n"
           "  --autoplay N       a bot plays until it has won N levels, one line per run and a last\n"
           "                     line of totals; exit 1 after 5 lost runs in a row on one level\n"
           "  --take-offers      the bot presses 2X COINS after each win and REVIVE after each lost\n"
           "                     run, watches each video to its end and prints what the offer paid\n"
           "  --human            the bot plays with a person's reaction time, timing error, impatience\n"
           "                     and tries per level (the human... settings)\n"
           "  --difficulty-report FILE\n"
           "                     headless: a human-like player plays every block set K times (or the\n"
           "                     levels A to B with the block sets they place) on every core, and FILE\n"
           "                     gets each one's win rate with its 95 % interval, median taps and\n"
           "                     seconds to win and the shares lost to obstacles and to tries (JSON)\n"
           "  --runs K           runs per block set or level, 1 to 10000 (default 30)\n"
           "  --levels A-B       the levels to play, within the shipped levels\n"
           "  --validate-content check the content (and what the build made of it), print one line\n"
           "                     per problem, exit 2 when there is any\n"
           "  --size WxH         the window, screenshot or headless screen size in pixels (default 540x960);\n"
           "                     wider than 9:16, the game stands centred at full height\n"
           "  --fullscreen       fill the screen\n"
           "  --no-vsync         do not wait for the display between frames\n"
           "  --seed N           seed of the game's random generator (default 1)\n"
           "  --data-dir DIR     where progress is kept (default $XDG_DATA_HOME/crumblo)\n"
           "  --content DIR      the content folder to play (default: the one the game was built with)\n"
           "  --settings FILE    a JSON object laid over the shipped settings (content/settings.json)\n"
           "                     for this run, such as {\"probeTimeoutSeconds\": 0.5, \"isTestingAds\": true};\n"
           "                     an unknown key or a wrong value exits 2 naming it\n"
           "  --press HANDLER[:ARG]@T\n"
           "                     at game time T, click the first active button bound to HANDLER (with\n"
           "                     ARG: an integer such as 1 matches \"arg\": 1, anything else a text, so\n"
           "                     noInternet matches \"arg\": \"noInternet\"); a press that no button\n"
           "                     takes is logged and the run goes on\n"
           "  --tap T            at game time T, tap the centre of the screen\n"
           "  --back T           at game time T, press the back key (Escape; Android's back)\n"
           "  --dump-state       when the run ends, print the game state, the active buttons,\n"
           "                     the sound's volume and mute and the screen's layout as one JSON object\n"
           "  --now YYYY-MM-DDTHH:MM\n"
           "                     the local date and time of day the game reads for the whole run\n"
           "                     (the reminder's hour rules), with this machine's UTC offset for it\n"
           "  --record FILE      write the run down as a replay: its settings, the stored progress it\n"
           "                     started from, every input with its frame and a window's frame times\n"
           "  --replay FILE      play a replay headless to the end it had (from a fresh data folder\n"
           "                     holding its stored progress, unless --data-dir is given); exit 1 and\n"
           "                     one line per field when it ends otherwise, 2 when the file is damaged\n"
           "  --timings          print the start-up phases in milliseconds (on stderr)\n";
}

// When a flag that holds one value is repeated, the last one wins, while --press, --tap and --back
// add to their lists in the order given. `error` has a meaning for the caller when nothing is
// returned.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
    Options o;
    // The defaults are valid values themselves, so these record that the flag was typed. They stay
    // local because the checks after the loop are their sole use; secondsGiven sits in Options
    // because the run modes read it too.
    bool fpsGiven = false, runsGiven = false;
    // Moves the loop's own index on, so the value is not read as the next flag. The next argument
    // is taken whatever it looks like: "--record --headless" records to a file named "--headless".
    auto need = [&](int& i, std::string_view flag) -> std::optional<std::string_view> {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value";
            return std::nullopt;
        }
        return std::string_view(argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--dump-state") {
            o.dumpState = true;
        } else if (a == "--timings") {
            o.timings = true;
        } else if (a == "--autoplay") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // 0 stands for "no bot" in Options, so it is not accepted as a count. That lets the
            // checks after the loop read autoplay == 0 as "not given".
            if (!parseIntIn(*v, 1, 100000, o.autoplay)) {
                error = "--autoplay takes a number of levels from 1, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--take-offers") {
            o.takeOffers = true;
        } else if (a == "--human") {
            o.human = true;
        } else if (a == "--difficulty-report") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // main takes an empty path to mean that no report was asked for, so an empty value
            // would quietly start another mode. The same reason holds for the empty tests on
            // --screenshot, --record and --replay.
            if (v->empty()) {
                error = "--difficulty-report takes a file name";
                return std::nullopt;
            }
            o.difficultyReport = std::filesystem::path(*v);
        } else if (a == "--runs") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            runsGiven = true;
            if (!parseIntIn(*v, 1, 10000, o.difficultyRuns)) {
                error = "--runs takes a number of runs from 1 to 10000, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--levels") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // Both ends are at least 1 once accepted, which is why a firstLevel above 0 can serve
            // below as the sign that --levels was given.
            if (!parseLevelRange(*v, o.firstLevel, o.lastLevel) || o.firstLevel > o.lastLevel) {
                error = "--levels takes a range of levels A-B from level 1, such as 1-10, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--validate-content") {
            o.validateContent = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--no-vsync") {
            o.vsync = false;
        } else if (a == "--screenshot") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--screenshot takes a file name";
                return std::nullopt;
            }
            o.screenshot = std::filesystem::path(*v);
        } else if (a == "--size") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (!parseSize(*v, o.width, o.height)) {
                error = "--size takes WIDTHxHEIGHT in pixels (16 to 8192), such as 540x960, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--seconds") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // Needed because the default length cannot be told from a typed "--seconds 5": a
            // screenshot, the bot's time limit and the replay header treat the two differently.
            o.secondsGiven = true;
            if (!parseDouble(*v, o.seconds) || o.seconds < 0) {
                error = "--seconds takes a number of seconds of 0 or more, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--fps") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (!parseIntIn(*v, 1, 240, o.fps)) {
                error = "--fps takes a frame rate from 1 to 240 frames a second, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
            fpsGiven = true;
        } else if (a == "--seed") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (!parseU64(*v, o.seed)) {
                error = "--seed takes a whole number of 0 or more, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--data-dir takes a folder";
                return std::nullopt;
            }
            o.dataDir = std::filesystem::path(*v);
        } else if (a == "--content") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // An empty value needs no refusal here, since an empty contentDir already stands for
            // the content the game was built with.
            o.contentDir = std::filesystem::path(*v);
        } else if (a == "--settings") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--settings takes a JSON file";
                return std::nullopt;
            }
            o.settingsFile = std::filesystem::path(*v);
        } else if (a == "--record" || a == "--replay") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = std::string(a) + " takes a file name";
                return std::nullopt;
            }
            (a == "--record" ? o.recordFile : o.replayFile) = std::filesystem::path(*v);
        } else if (a == "--press") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            // On failure parsePress has already put its line in `error`.
            auto press = parsePress(*v, error);
            if (!press) return std::nullopt;
            o.presses.push_back(std::move(*press));
        } else if (a == "--now") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            o.now = engine::services::parseLocalMinute(*v);
            if (!o.now) {
                error = "--now takes a local date and time YYYY-MM-DDTHH:MM, such as 2026-05-01T08:59, not \"" +
                        std::string(*v) + "\"";
                return std::nullopt;
            }
        } else if (a == "--tap" || a == "--back") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            double t = 0;
            if (!parseDouble(*v, t) || t < 0) {
                error = std::string(a) + " takes a game time in seconds, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
            (a == "--tap" ? o.taps : o.backs).push_back(t);
        } else {
            error = "unknown argument \"" + std::string(a) + "\" (see --help)";
            return std::nullopt;
        }
    }
    // From here on all flags are known, so these rules hold in whichever order the flags came. The
    // first broken rule gives the error line.
    if (o.headless && !o.screenshot.empty()) {
        error = "--headless and --screenshot do not go together";
        return std::nullopt;
    }
    // --help and --validate-content are let through because main answers them and returns before a
    // frame rate could matter.
    if (fpsGiven && !o.headless && o.screenshot.empty() && !o.help && !o.validateContent) {
        error = "--fps is for --headless and --screenshot runs; a window measures its own frames";
        return std::nullopt;
    }
    if (o.takeOffers && o.autoplay == 0) {
        error = "--take-offers is for the bot: give --autoplay N too";
        return std::nullopt;
    }
    if (o.human && o.autoplay == 0) {
        error = "--human is for the bot: give --autoplay N too";
        return std::nullopt;
    }
    if ((runsGiven || o.firstLevel > 0) && o.difficultyReport.empty()) {
        error = "--runs and --levels are for the difficulty report: give --difficulty-report FILE too";
        return std::nullopt;
    }
    if (!o.replayFile.empty() && !replayAlone(argc, argv, error)) return std::nullopt;
    // Replaces the default of 5 s for a screenshot, but keeps a typed length: --screenshot a.png
    // --seconds 5 still runs 5 s.
    if (!o.screenshot.empty() && !o.secondsGiven) o.seconds = 2.0;
    return o;
}

}  // namespace app
