#include "app/desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/autoplay.hpp"
#include "app/launch.hpp"
#include "app/replay.hpp"
#include "app/session.hpp"
#include "engine/audio/player.hpp"
#include "engine/audio/sdl_mixer_player.hpp"
#include "engine/audio/vibration.hpp"
#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/draw_list.hpp"
#include "engine/gui/font.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/desktop_sdl.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/renderer.hpp"
#include "engine/services/device.hpp"
#include "engine/services/paths.hpp"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Draws the world and its UI at the end of every frame (or only when asked).
class Presenter : public engine::FrameHooks {
public:
    Presenter(engine::render::GlRenderer& renderer, engine::platform::DesktopWindow& window)
        : renderer_(renderer), window_(window) {}

    bool drawing = true;

    void onRender(engine::World& world) override {
        if (!drawing) return;
        const engine::IVec2 fb = window_.drawableSize();
        list_.clear();
        engine::gui::buildDrawList(world, engine::Vec2(fb), list_);
        renderer_.render(world, fb, &list_);
    }

private:
    engine::render::GlRenderer& renderer_;
    engine::platform::DesktopWindow& window_;
    engine::gui::DrawList list_;
};

// What both front ends open before the game starts: the window (or the
// offscreen surface), the renderer on its context, and the session. It is
// taken down in one order however the run ends, an early return included.
struct Stage {
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage() {
        session.reset();  // the world goes before the hooks it holds
        presenter.reset();
        bot.reset();
        engine::audio::setDefaultPlayer(nullptr);
        audio.reset();
        engine::audio::setDefaultVibrator(nullptr);
        motor.reset();
        renderer.reset();  // the GL context goes with the window
        window.reset();
    }

    Clock::time_point began = Clock::now();
    std::string phases;  // "window 12.3 ms, renderer 4.5 ms, ..." for --timings
    Clock::time_point mark = began;
    void phase(const char* name) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %.1f ms", phases.empty() ? "" : ", ", name, msSince(mark));
        phases += buf;
        mark = Clock::now();
    }
    std::unique_ptr<engine::platform::DesktopWindow> window;
    std::unique_ptr<engine::render::GlRenderer> renderer;
    std::unique_ptr<engine::audio::SdlMixerPlayer> audio;
    std::unique_ptr<engine::audio::Vibrator> motor;
    std::unique_ptr<Session> session;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<Autoplay> bot;
};

int openStage(const Options& options, bool offscreen, Stage& stage) {
    engine::platform::WindowConfig wc;
    wc.width = options.width;
    wc.height = options.height;
    wc.fullscreen = options.fullscreen;
    wc.vsync = options.vsync;
    wc.offscreen = offscreen;
    std::string error;
    stage.window = engine::platform::DesktopWindow::open(wc, error);
    if (!stage.window) {
        if (offscreen) return failLine(error);
        return failLine(error + "; to play without a display run with --headless, or take a picture with --screenshot FILE");
    }
    stage.phase("window");
    stage.renderer = engine::render::GlRenderer::create(error);
    if (!stage.renderer) return failLine(error);
    stage.renderer->setMultisamples(stage.window->renderSamples());
    engine::services::deviceFacts().graphicsVersion = stage.renderer->graphicsVersion();
    engine::input::input().setScreenSize(engine::Vec2(stage.window->drawableSize()));

    stage.phase("renderer");
    try {
        stage.session = std::make_unique<Session>(sessionConfig(options));
    } catch (const engine::content::ContentError& e) {
        return failLine(e.what());
    }
    stage.phase("content and store");
    if (!engine::gui::loadUiFont(builtContentDir(), error)) return failLine(error);
    stage.phase("font");
    scheduleInput(options, *stage.session);
    if (int status = startRecording(options, offscreen ? "screenshot" : "window", *stage.session)) return status;
    stage.presenter = std::make_unique<Presenter>(*stage.renderer, *stage.window);
    stage.session->world().addHooks(stage.presenter.get());
    if (options.autoplay > 0) {
        stage.bot = std::make_unique<Autoplay>(*stage.session, options.autoplay, stdout, options.takeOffers);
        stage.session->world().addHooks(stage.bot.get());
    }
    return 0;
}

// Sound only where a player listens; screenshots stay silent. Finding the
// sound device can take a while (a missing one, above all), so it opens after
// the first frame is on the screen; until then requests go to the recorder.
void openSound(Stage& stage) {
    engine::platform::quietSoundSystem();
    stage.audio = std::make_unique<engine::audio::SdlMixerPlayer>();
    stage.audio->loadLibrary(builtContentDir() / "sounds");
    engine::audio::setDefaultPlayer(stage.audio.get());
    // A machine without a motor keeps the built-in vibrator, which does nothing.
    stage.motor = engine::platform::makeVibrator();
    engine::audio::setDefaultVibrator(stage.motor.get());
}

// The exit status of a finished run: 1 when the bot gave up on a level, or
// the window closed or the time ran out before it won its levels. A
// screenshot is a picture of a moment, and only says when the bot gave up.
int exitStatus(const Stage& stage, bool picture) {
    return stage.bot && (stage.bot->failed() || (!picture && !stage.bot->done())) ? 1 : 0;
}

}  // namespace

// The window's run. The stage lives as long as its frames do: on the desktop
// that is this call; in the browser the page calls the frames after this has
// returned, so everything they use is held by them.
int runWindowed(const Options& options) {
    struct Run {
        explicit Run(const Options& o) : options(o) {}
        Options options;
        Stage stage;
        double firstFrameMs = -1;
        Clock::time_point last = Clock::now();
        int status = 0;

        // The bot plays in steps of the fixed frame time, as it does
        // headless, so its levels play out the same in a window or a page
        // as on the command line with the same seed. A display slower than
        // the frame time (a software-rendered page) gets as many steps as
        // keep up with the clock, the last one drawn.
        void botFrames(float elapsed) {
            constexpr int kMostStepsPerFrame = 15;
            Session& session = *stage.session;
            const int steps = std::clamp(static_cast<int>(elapsed / session.frameTime()), 1, kMostStepsPerFrame);
            stage.presenter->drawing = false;
            for (int i = 1; i < steps && !stage.bot->done(); ++i) session.step();
            stage.presenter->drawing = true;
            if (!stage.bot->done()) session.step();
        }

        // One frame; false when the run is over.
        bool frame() {
            Session& session = *stage.session;
            const bool open = stage.window->pumpEvents(engine::input::input());
            const auto now = Clock::now();
            // A stall (a dragged window, a debugger, a hidden tab) is not a leap in game time.
            const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, 0.1f);
            const float elapsed = std::chrono::duration<float>(now - last).count();
            last = now;
            if (stage.bot) botFrames(elapsed);
            else session.advance(dt);
            stage.window->present();
            const engine::Color band = stage.renderer->stats().clearColor;
            engine::platform::showBandColor(band.r, band.g, band.b);
            if (firstFrameMs < 0) {
                stage.phase("first frames");
                firstFrameMs = msSince(stage.began);
                openSound(stage);
                stage.phase("sound");
                last = Clock::now();  // the wait for the sound device is not game time
                if (options.timings)
                    std::fprintf(stderr, "timings: %s; first frame presented %.2f ms after start\n",
                                 stage.phases.c_str(), firstFrameMs);
            }
            if (!open) return false;
            if (options.secondsGiven && session.world().time().gameTime >= options.seconds) return false;
            return !(stage.bot && stage.bot->done());
        }
        void finish() {
            Session& session = *stage.session;
            session.endRecording();
            if (options.dumpState) std::printf("%s\n", session.dumpState().dump(2).c_str());
            std::fflush(stdout);
            engine::platform::keepDataFolder();
            status = exitStatus(stage, false);
        }
    };
    auto run = std::make_shared<Run>(options);
    // The saved progress must be in the data folder before the store opens.
    engine::paths::setDataDir(options.dataDir);
    engine::platform::openDataFolder(engine::paths::dataDir(), [run] {
        if (int status = openStage(run->options, false, run->stage)) {
            run->status = status;
            return;
        }
        Session& session = *run->stage.session;
        engine::platform::setStateProvider([run] { return run->stage.session->dumpState().dump(2); });
        session.start();
        engine::platform::runFrames([run] { return run->frame(); }, [run] { run->finish(); });
    });
    return run->status;
}

int runScreenshot(const Options& options) {
    Stage stage;
    if (int status = openStage(options, true, stage)) return status;
    Session& session = *stage.session;
    session.start();
    // Every frame runs as in a headless run; only the last one is drawn.
    const std::uint64_t frames = std::max<std::uint64_t>(1, session.framesIn(options.seconds));
    stage.presenter->drawing = false;
    for (std::uint64_t i = 1; i < frames; ++i) session.step();
    stage.presenter->drawing = true;
    session.step();

    const engine::IVec2 size = stage.window->drawableSize();
    const std::vector<std::uint8_t> pixels = stage.renderer->readPixels();
    if (!engine::render::writePng(options.screenshot, size.x, size.y, pixels))
        return failLine("cannot write the screenshot to " + options.screenshot.string());
    if (options.timings) {
        const auto& s = stage.renderer->stats();
        stage.phase("frames and picture");
        std::fprintf(stderr, "timings: %s; screenshot written %.2f ms after start; last frame %d draw calls\n",
                     stage.phases.c_str(), msSince(stage.began), s.drawCalls);
    }
    session.endRecording();
    if (options.dumpState) std::printf("%s\n", session.dumpState().dump(2).c_str());
    return exitStatus(stage, true);
}

}  // namespace app
