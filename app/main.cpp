// crumblo: the game's front end.
#include <cstdio>
#include <iostream>

#include "app/options.hpp"
#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/reflect.hpp"
#include "game/register_types.hpp"

namespace {

int fail(const std::string& line) {
    std::fprintf(stderr, "crumblo: %s\n", line.c_str());
    return 2;
}

int runHeadless(const app::Options& options) {
    registerAllTypes();
    for (const auto& p : options.presses) {
        if (!engine::isKnownHandlerName(p.handler)) return fail("--press names an unknown handler \"" + p.handler + "\"");
    }
    app::SessionConfig config;
    config.contentDir = options.contentDir;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    std::unique_ptr<app::Session> session;
    try {
        session = std::make_unique<app::Session>(config);
    } catch (const engine::content::ContentError& e) {
        return fail(e.what());
    }
    for (const auto& p : options.presses) session->pressAt(p.handler, p.time);
    for (double t : options.taps) session->tapAt(t);
    session->start();
    session->runUntil(options.seconds);
    if (options.timings) {
        const auto& t = session->timings();
        std::fprintf(stderr,
                     "timings: content %.2f ms, store %.2f ms, install %.2f ms, launch scene %.2f ms, "
                     "first menu frame %.2f ms after start\n",
                     t.contentMs, t.storeMs, t.installMs, t.launchMs, t.firstMenuFrameMs);
    }
    if (options.dumpState) std::cout << session->dumpState().dump(2) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = app::parseOptions(argc, argv, error);
    if (!options) return fail(error);
    if (options->help) {
        std::fputs(app::usage(), stdout);
        return 0;
    }
    if (!options->headless) return fail("this build has no window yet: run it with --headless");
    return runHeadless(*options);
}
