// crumblo: the game's front end.
#include <cstdio>
#include <iostream>

#include "app/autoplay.hpp"
#include "app/desktop.hpp"
#include "app/difficulty.hpp"
#include "app/human_player.hpp"
#include "app/launch.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/validate.hpp"
#include "app/session.hpp"
#include "engine/content/library.hpp"

namespace {

// Runs one session without a window: configure, build, schedule input, attach the bot, begin
// recording, then step. The status is 2 when the content or the recording fails, 1 when the bot
// falls short of its levels, otherwise 0.
int runHeadless(const app::Options& options) {
    app::useScreenSize(options);
    std::unique_ptr<app::Session> session;
    try {
        session = std::make_unique<app::Session>(app::sessionConfig(options));
    } catch (const engine::content::ContentError& e) {
        return app::failLine(e.what());
    }
    app::scheduleInput(options, *session);
    std::unique_ptr<app::Autoplay> bot;
    std::unique_ptr<app::HumanPlayer> human;
    if (options.autoplay > 0) {
        if (options.human) human = std::make_unique<app::HumanPlayer>(app::HumanTraits::fromSettings(), options.seed);
        bot = std::make_unique<app::Autoplay>(*session, options.autoplay, stdout, options.takeOffers, human.get());
        session->world().addHooks(bot.get());
    }
    // The replay header copies the stored keys as they stand at this point, so it is taken before
    // start() can let the run change them.
    if (int status = app::startRecording(options, "headless", *session)) return status;
    session->start();
    if (bot) {
        // The bot plays until it is done, or for --seconds of game time when given.
        constexpr double kLimitPerLevel = 600.0;  // per level to win
        // With --autoplay 3 and no --seconds the bot has 600 * 3 = 1800 s of game time; --seconds
        // 90 makes it 90 s whatever the number of levels.
        const double limit = options.secondsGiven ? options.seconds : kLimitPerLevel * options.autoplay;
        while (!bot->done() && session->world().time().gameTime < limit) session->step();
        if (!bot->done()) std::printf("autoplay: stopped after %.0f s of game time\n", limit);
    } else {
        session->runUntil(options.seconds);
    }
    if (options.timings) {
        const auto& t = session->timings();
        std::fprintf(stderr,
                     "timings: content %.2f ms, store %.2f ms, install %.2f ms, launch scene %.2f ms, "
                     "first menu frame %.2f ms after start\n",
                     t.contentMs, t.storeMs, t.installMs, t.launchMs, t.firstMenuFrameMs);
    }
    session->endRecording();
    if (options.dumpState) std::cout << session->dumpState().dump(2) << std::endl;
    // A bot that gave up on a level, or ran out of time before winning its
    // levels, did not do what it was asked.
    const bool botFailed = bot && (bot->failed() || !bot->done());
    session.reset();  // the world goes before the hooks it holds (the bot)
    return botFailed ? 1 : 0;
}

}  // namespace

// Several flags can be set at once, so the order of the tests below decides which mode runs.
int main(int argc, char** argv) {
    std::string error;
    auto options = app::parseOptions(argc, argv, error);
    if (!options) return app::failLine(error);
    if (options->help) {
        std::fputs(app::usage(), stdout);
        return 0;
    }
    // Runs ahead of the two start-up checks, which could otherwise return before the full list of
    // problems is printed.
    if (options->validateContent) {
        const auto problems = app::validateContent(options->contentDir, options->settingsFile);
        for (const auto& line : problems) std::fprintf(stderr, "crumblo: %s\n", line.c_str());
        if (!problems.empty()) return 2;
        std::printf("content is sound\n");
        return 0;
    }
    if (int status = app::checkOptions(*options)) return status;
    if (int status = app::checkBuiltContent()) return status;
    // Tested before headless because --replay may stand beside --headless; the other way round,
    // that command would start a fresh run and ignore the file.
    if (!options->replayFile.empty()) return app::runReplay(*options);
    // Also ahead of headless, so --headless with --difficulty-report FILE gives the report and not
    // a plain run.
    if (!options->difficultyReport.empty()) return app::runDifficultyReport(app::difficultyRequest(*options));
    if (options->headless) return runHeadless(*options);
    if (!options->screenshot.empty()) return app::runScreenshot(*options);
    return app::runWindowed(*options);
}
