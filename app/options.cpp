#include "app/options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace app {
namespace {

bool parseDouble(std::string_view s, double& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

bool parseU64(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

const char* usage() {
    return "usage: crumblo [--headless] [--seconds S] [--seed N] [--data-dir DIR] [--content DIR]\n"
           "               [--press HANDLER@T]... [--tap T]... [--dump-state] [--timings] [--help]\n"
           "  --headless         run without a window, sound or GPU, with a fixed frame time of 1/60 s\n"
           "  --seconds S        how many seconds of game time a headless run lasts (default 5)\n"
           "  --seed N           seed of the game's random generator (default 1)\n"
           "  --data-dir DIR     where progress is kept (default $XDG_DATA_HOME/crumblo)\n"
           "  --content DIR      the content folder to play (default: the one the game was built with)\n"
           "  --press HANDLER@T  at game time T, click the first active button bound to HANDLER\n"
           "  --tap T            at game time T, tap the centre of the screen\n"
           "  --dump-state       when the run ends, print the game state as one JSON object\n"
           "  --timings          print the start-up phases in milliseconds (on stderr)\n";
}

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
    Options o;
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
        } else if (a == "--seconds") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            if (!parseDouble(*v, o.seconds) || o.seconds < 0) {
                error = "--seconds takes a number of seconds of 0 or more, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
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
            o.contentDir = std::filesystem::path(*v);
        } else if (a == "--press") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            const auto at = v->rfind('@');
            double t = 0;
            if (at == std::string_view::npos || at == 0 || !parseDouble(v->substr(at + 1), t) || t < 0) {
                error = "--press takes HANDLER@SECONDS, such as PlayBtnFunc@1.0, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
            o.presses.push_back(ScriptedPress{std::string(v->substr(0, at)), t});
        } else if (a == "--tap") {
            auto v = need(i, a);
            if (!v) return std::nullopt;
            double t = 0;
            if (!parseDouble(*v, t) || t < 0) {
                error = "--tap takes a game time in seconds, not \"" + std::string(*v) + "\"";
                return std::nullopt;
            }
            o.taps.push_back(t);
        } else {
            error = "unknown argument \"" + std::string(a) + "\" (see --help)";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace app
