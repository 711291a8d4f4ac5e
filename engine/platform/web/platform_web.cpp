// The browser's side of the platform seams. The page owns the frame loop
// (its animation frames), the saved files live in the page's IndexedDB,
// links open through window.open, sharing goes to the browser's share sheet
// (or the clipboard), vibration to navigator.vibrate, and the connectivity
// probe is an asynchronous fetch. A page cannot read another site's answer
// without that site's leave (CORS), which emscripten_fetch (an
// XMLHttpRequest) needs; the page's own fetch in "no-cors" mode still learns
// that an answer came, and that is all the probe asks.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "engine/audio/vibration.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/services/link_opener.hpp"
#include "engine/services/share_sheet.hpp"
#include "engine/services/web_probe.hpp"

// --- the page's side, in JavaScript ------------------------------------------

// Mounts the saved files' IndexedDB at `dir`, reads them back, and calls
// crumblo_data_folder_ready when they are in the folder (also when the
// browser keeps no IndexedDB: the game then runs without lasting progress).
// Later writes go back with crumbloKeep(), one at a time, and the page
// writes them back as it is hidden or left, however the player leaves it.
EM_JS(void, crumblo_mount_data_folder, (const char* dirText), {
    var dir = UTF8ToString(dirText);
    var state = {busy: false, again: false};
    Module.crumbloKeep = function() {
        if (state.busy) { state.again = true; return; }
        state.busy = true;
        FS.syncfs(false, function(err) {
            state.busy = false;
            if (err) console.warn("crumblo: progress not written to the page's storage: " + err);
            if (state.again) { state.again = false; Module.crumbloKeep(); }
        });
    };
    try {
        FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
    } catch (e) {
        console.warn("crumblo: no lasting storage for progress: " + e);
        Module.crumbloKeep = function() {};
        _crumblo_data_folder_ready();
        return;
    }
    var keepOnLeave = function() { Module.crumbloKeep(); };
    document.addEventListener("visibilitychange", function() {
        if (document.visibilityState === "hidden") keepOnLeave();
    });
    window.addEventListener("pagehide", keepOnLeave);
    FS.syncfs(true, function(err) {
        if (err) console.warn("crumblo: saved progress could not be read back: " + err);
        _crumblo_data_folder_ready();
    });
});

EM_JS(void, crumblo_keep_data_folder, (), {
    if (Module.crumbloKeep) Module.crumbloKeep();
});

EM_JS(void, crumblo_open_window, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});

// 1: the browser's share sheet took it; 2: it went to the clipboard; 0: neither.
EM_JS(int, crumblo_share, (const char* subject, const char* text), {
    var s = UTF8ToString(subject), t = UTF8ToString(text);
    if (navigator.share) {
        navigator.share({title: s, text: t}).catch(function(e) {
            if (e && e.name !== "AbortError") console.warn("crumblo: nothing shared: " + e);
        });
        return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(s + "\n\n" + t).catch(function(e) {
            console.warn("crumblo: nothing shared: the clipboard refused the text: " + e);
        });
        return 2;
    }
    return 0;
});

EM_JS(int, crumblo_can_vibrate, (), { return typeof navigator.vibrate === "function" ? 1 : 0; });
// The browser refuses a buzz before the player's first touch, and says so on
// the console each time (a page bot's whole run): ask only once it would.
EM_JS(void, crumblo_vibrate, (int ms), {
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    try { navigator.vibrate(ms); } catch (e) {}
});
EM_JS(int, crumblo_browser_online, (), { return navigator.onLine === false ? 0 : 1; });
EM_JS(void, crumblo_set_theme_color, (const char* css), {
    if (window.crumbloPage && window.crumbloPage.setThemeColor) window.crumbloPage.setThemeColor(UTF8ToString(css));
});

// One GET of `url` that calls crumblo_probe_answered(probe, ticket, 1) when
// some server answered, whatever it answered, and (..., 0) when none did in
// `timeoutMs`. An opaque answer ("no-cors") counts: the page may not read
// another site's answer, but it came over the network.
EM_JS(void, crumblo_probe_fetch, (void* probe, double ticket, const char* url, int timeoutMs), {
    var controller = typeof AbortController === "function" ? new AbortController() : null;
    var timer = controller && timeoutMs > 0 ? setTimeout(function() { controller.abort(); }, timeoutMs) : 0;
    var done = function(online) {
        if (timer) clearTimeout(timer);
        _crumblo_probe_answered(probe, ticket, online);
    };
    try {
        fetch(UTF8ToString(url), {mode: "no-cors", cache: "no-store", redirect: "manual", credentials: "omit",
                                  signal: controller ? controller.signal : undefined})
            .then(function() { done(1); }, function() { done(0); });
    } catch (e) {
        done(0);
    }
});

namespace engine::platform {
namespace {

// --- frames -----------------------------------------------------------------

struct Frames {
    std::function<bool()> frame;
    std::function<void()> finished;
};
Frames& frames() {
    static Frames f;
    return f;
}

// The data folder's files as last seen: their names, sizes and times. A store
// commit, a reminder or an analytics line changes it; the frame after, the
// change goes to the page's storage.
std::filesystem::path watchedDir;
std::string seenFolder;

std::string folderStamp() {
    std::string stamp;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(watchedDir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto size = static_cast<unsigned long long>(it->is_regular_file(ec) ? it->file_size(ec) : 0);
        const auto time = static_cast<long long>(it->last_write_time(ec).time_since_epoch().count());
        stamp += it->path().filename().string() + ':' + std::to_string(size) + ':' + std::to_string(time) + ';';
    }
    return stamp;
}

void keepIfChanged() {
    if (watchedDir.empty()) return;
    std::string now = folderStamp();
    if (now == seenFolder) return;
    seenFolder = std::move(now);
    crumblo_keep_data_folder();
}

void oneFrame() {
    Frames& f = frames();
    const bool more = f.frame && f.frame();
    keepIfChanged();
    if (more) return;
    emscripten_cancel_main_loop();
    auto finished = std::move(f.finished);
    f = {};
    if (finished) finished();
    keepIfChanged();
}

std::function<void()>& dataReady() {
    static std::function<void()> ready;
    return ready;
}

}  // namespace

void runFrames(std::function<bool()> frame, std::function<void()> finished) {
    frames() = {std::move(frame), std::move(finished)};
    // 0: at the page's animation frames; no simulated endless loop, so this
    // returns and the page stays responsive.
    emscripten_set_main_loop(&oneFrame, 0, 0);
}

void openDataFolder(const std::filesystem::path& dir, std::function<void()> ready) {
    watchedDir = dir;
    dataReady() = std::move(ready);
    crumblo_mount_data_folder(dir.c_str());
}

void keepDataFolder() {
    seenFolder = folderStamp();
    crumblo_keep_data_folder();
}

void quietSoundSystem() {}

// --- services ------------------------------------------------------------------

namespace {

class BrowserLinkOpener final : public services::LinkOpener {
public:
    const std::vector<std::string>& opened() const override { return opened_; }

private:
    // The base class has refused what may not open.
    void openAllowed(const std::string& url) override {
        crumblo_open_window(url.c_str());
        opened_.push_back(url);
    }
    std::vector<std::string> opened_;
};

// The browser's share sheet where it has one (it speaks for itself); else
// the clipboard, with the same confirmation as the desktop's.
class BrowserShareSheet final : public services::ShareSheet {
public:
    void share(const std::string& subject, const std::string& text) override {
        switch (crumblo_share(subject.c_str(), text.c_str())) {
            case 1: record(subject, text, ""); break;
            case 2: record(subject, text, services::kCopiedConfirmation); break;
            default:
                log::warn("nothing shared: this browser has neither a share sheet nor a clipboard");
                record(subject, text, "");
        }
    }
};

class BrowserVibrator final : public audio::Vibrator {
public:
    static constexpr int kDefaultMs = 400;
    void vibrate(int milliseconds) override {
        if (milliseconds >= 1) crumblo_vibrate(milliseconds);
    }
    void vibrateDefault() override { vibrate(kDefaultMs); }
};

// Each probe is one fetch, started at once and answered when the page's
// event loop brings the answer: start() and poll() never wait. Online means
// some server answered, whatever its status; no answer (no network, a
// timeout, a name that does not resolve) or an address that is not http(s)
// is offline.
class FetchWebProbe final : public services::WebProbe {
public:
    Ticket start(const std::string& url, double timeoutSeconds) override {
        const Ticket ticket = ++last_;
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            answers_[ticket] = false;
            return ticket;
        }
        answers_[ticket] = std::nullopt;
        const double ms = timeoutSeconds > 0 ? std::min(timeoutSeconds, 3600.0) * 1000.0 : 0.0;
        crumblo_probe_fetch(this, static_cast<double>(ticket), url.c_str(), static_cast<int>(ms));
        return ticket;
    }
    // The answer once it has come, given once.
    std::optional<bool> poll(Ticket ticket) override {
        const auto it = answers_.find(ticket);
        if (it == answers_.end() || !it->second) return std::nullopt;
        const bool online = *it->second;
        answers_.erase(it);
        return online;
    }
    void answered(Ticket ticket, bool online) {
        if (auto it = answers_.find(ticket); it != answers_.end()) it->second = online;
    }

private:
    Ticket last_ = 0;
    std::map<Ticket, std::optional<bool>> answers_;
};

std::function<std::string()>& stateProvider() {
    static std::function<std::string()> provider;
    return provider;
}

}  // namespace

std::unique_ptr<services::LinkOpener> makeLinkOpener() { return std::make_unique<BrowserLinkOpener>(); }
std::unique_ptr<services::ShareSheet> makeShareSheet() { return std::make_unique<BrowserShareSheet>(); }

std::unique_ptr<audio::Vibrator> makeVibrator() {
    if (!crumblo_can_vibrate()) return nullptr;
    return std::make_unique<BrowserVibrator>();
}

services::WebProbe& systemWebProbe() {
    static FetchWebProbe probe;  // lives as long as the page: a fetch may answer at any time
    return probe;
}

void showBandColor(float r, float g, float b) {
    // The page restyles only when the colour changes: a level keeps one.
    static std::string shown;
    const auto byte = [](float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    char css[8];
    std::snprintf(css, sizeof css, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    if (shown == css) return;
    shown = css;
    crumblo_set_theme_color(css);
}

void setStateProvider(std::function<std::string()> provider) { stateProvider() = std::move(provider); }

}  // namespace engine::platform

// --- what the page calls -----------------------------------------------------------

extern "C" {

// The probe lives as long as the page (it is a function's static), so an
// answer always finds it.
EMSCRIPTEN_KEEPALIVE void crumblo_probe_answered(void* probe, double ticket, int online) {
    static_cast<engine::platform::FetchWebProbe*>(probe)->answered(static_cast<std::uint64_t>(ticket), online != 0);
}

EMSCRIPTEN_KEEPALIVE void crumblo_data_folder_ready() {
    auto ready = std::move(engine::platform::dataReady());
    engine::platform::dataReady() = nullptr;
    engine::platform::seenFolder = engine::platform::folderStamp();
    if (ready) ready();
}

// The game's state as --dump-state prints it; "" before the game runs. The
// text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* crumblo_dump_state() {
    static std::string text;
    auto& provider = engine::platform::stateProvider();
    text = provider ? provider() : std::string();
    return text.c_str();
}

}  // extern "C"
