#include "app/session.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <variant>

#include "app/built_content.hpp"
#include "app/replay_file.hpp"
#include "app/replay_probe.hpp"
#include "app/validate.hpp"
#include "engine/anim/animator.hpp"
#include "engine/audio/player.hpp"
#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/font.hpp"
#include "engine/gui/gui.hpp"
#include "engine/gui/rect.hpp"
#include "engine/gui/pointer_events.hpp"
#include "engine/gui/scroll_view.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/camera.hpp"
#include "engine/services/builtin_rewarded_video.hpp"
#include "engine/services/paths.hpp"
#include "engine/tween/tweener.hpp"
#include "game/ContentChecks.hpp"
#include "game/register_types.hpp"
#include "state/Scenes.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "engine/services/recording_link_opener.hpp"
#include "engine/services/recording_share_sheet.hpp"

namespace app {
namespace {
double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Broken content: every problem, a line each, in one error.
void refuseOn(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string lines;
    for (const auto& line : problems) lines += (lines.empty() ? "" : "\n") + line;
    throw engine::content::ContentError(lines);
}
// The service a test gave, else one of the session's own: the recording
// double when headless, the platform's otherwise.
template <class Recording, class Service>
Service* givenOrOwn(Service* given, bool headless, std::unique_ptr<Service>& own,
                    std::unique_ptr<Service> (*platformOwn)()) {
    if (given) return given;
    if (headless) own = std::make_unique<Recording>();
    else own = platformOwn();
    return own.get();
}
}  // namespace

namespace {
nlohmann::json rectJson(const engine::ScreenArea& r) { return {r.x, r.y, r.width, r.height}; }
}  // namespace

nlohmann::json layoutOf(engine::World& world, engine::Vec2 screen) {
    // The game's area: that of the first canvas drawn.
    engine::ScreenArea area{0, 0, screen.x, screen.y};
    bool found = false;
    world.forEachObject([&](engine::Object& o) {
        const auto* canvas = o.getComponent<engine::gui::Canvas>();
        if (found || !canvas || !canvas->isActiveAndEnabled()) return;
        area = canvas->area(screen);
        found = true;
    });
    engine::gui::DrawList list;
    std::vector<engine::gui::DrawnText> drawn;
    engine::gui::buildDrawList(world, screen, list, drawn);
    nlohmann::json texts = nlohmann::json::array();
    for (const auto& t : drawn) {
        // A list scrolled part-way shows only the glyphs inside its viewport.
        const engine::ScreenArea ink = t.object ? engine::gui::ScrollView::cutToViewports(*t.object, t.ink, screen) : t.ink;
        texts.push_back({{"text", t.text}, {"box", rectJson(t.box)}, {"ink", rectJson(ink)}});
    }
    nlohmann::json buttons = nlohmann::json::array();
    for (const auto& [button, rect] : engine::gui::Button::allReachable(world, screen)) {
        for (const engine::HandlerBinding& binding : button->onClick) {
            nlohmann::json arg;
            if (auto value = binding.argument()) std::visit([&](const auto& v) { arg = v; }, *value);
            buttons.push_back({{"handler", binding.handler}, {"arg", arg}, {"rect", rectJson(rect)}});
        }
    }
    return {{"area", rectJson(area)}, {"texts", texts}, {"buttons", buttons}};
}

// " with the argument 1", " with the argument \"adFail\"": for log lines.
std::string withArgument(const std::optional<engine::HandlerArgValue>& arg) {
    if (!arg) return {};
    if (const int* n = std::get_if<int>(&*arg)) return " with the argument " + std::to_string(*n);
    return " with the argument \"" + std::get<std::string>(*arg) + "\"";
}

// Presses, taps and back keys that happen at given game times, each in the
// input phase of the first frame whose game time reaches its time.
class ScriptedInput : public engine::FrameHooks {
public:
    enum class Kind { press, tap, back };
    struct Event {
        Kind kind;
        ScriptedPress at;  // the time, and the handler of a press
        bool done = false;
    };
    std::vector<Event> events;

    // The back key is a platform event like a window's key: it goes in before
    // the input turns the platform's events into the frame's state, so this
    // hook runs before the input's. Presses and taps act on that state.
    struct Keys : engine::FrameHooks {
        explicit Keys(ScriptedInput& s) : script(s) {}
        void onInput(engine::World& world) override { script.run(world, true); }
        ScriptedInput& script;
    } keys{*this};

    void onInput(engine::World& world) override {
        run(world, false);
        if (tape) tape(engine::input::InputStage::beforeButtons);
    }
    // A replay's input of the same stage.
    std::function<void(engine::input::InputStage)> tape;

private:
    void run(engine::World& world, bool platformKeys) {
        const double now = world.time().gameTime;
        for (auto& e : events) {
            if (e.done || (e.kind == Kind::back) != platformKeys || e.at.time > now + 1e-9) continue;
            e.done = true;
            auto& in = engine::input::input();
            switch (e.kind) {
                case Kind::back: in.backKey(); break;
                case Kind::tap: in.tapThisFrame(in.screenSize() * 0.5f); break;
                case Kind::press:
                    if (!in.press(e.at.handler, e.at.arg))
                        engine::log::warn("at " + std::to_string(now) + " s no active button is bound to " +
                                          e.at.handler + withArgument(e.at.arg));
                    break;
            }
        }
    }
};

// After the pointer has reached the buttons: what the input takes from now
// on in this frame (the bot's taps and presses) comes after the buttons'.
struct Session::ButtonsReached : engine::FrameHooks {
    explicit ButtonsReached(Session& s) : session(s) {}
    void onInput(engine::World&) override {
        engine::input::input().buttonsReached();
        session.playTape(engine::input::InputStage::afterButtons);
    }
    Session& session;
};

// The connectivity answers that have come reach the game at the start of the
// frame's input. A headless run waits for them here (the next frame after a
// press), a window never does, and a replay's answers come in their frames.
struct Session::ProbeAnswers : engine::FrameHooks {
    explicit ProbeAnswers(Session& s) : session(s) {}
    void onInput(engine::World&) override {
        const SessionConfig& c = session.config_;
        engine::services::probeDesk().deliver(c.headless && c.waitForProbes && !session.tape_);
    }
    Session& session;
};

struct Session::LibraryHolder {
    engine::content::Library library;
};

Session::Session(SessionConfig config) : config_(std::move(config)), began_(std::chrono::steady_clock::now()) {
    if (config_.freshProcess) {
        StaticChecks::resetToDefaults();
        LevelRun::resetState();
    }
    registerAllTypes();

    auto t = std::chrono::steady_clock::now();
    library_ = std::make_unique<LibraryHolder>();
    const std::filesystem::path contentDir = config_.contentDir.empty() ? defaultContentDir() : config_.contentDir;
    // Content that --validate-content refuses stops the game here, with the
    // same lines, before the store opens or anything starts.
    refuseOn(loadContent(contentDir, library_->library, config_.settingsFile));
    // Texts are measured as a window would draw them, headless or not.
    if (!engine::gui::uiFont().loaded()) {
        std::string fontError;
        if (!engine::gui::loadUiFont(builtContentDir(), fontError)) engine::log::warn(fontError);
    }
    timings_.contentMs = msSince(t);

    t = std::chrono::steady_clock::now();
    // The world holds the content's templates alone at first: the game's own
    // checks look at them while nothing else exists to undo.
    world_ = std::make_unique<engine::World>();
    library_->library.install(*world_);
    refuseOn(checkGameContent(contentDir, library_->library, *world_));
    const double installMs = msSince(t);

    t = std::chrono::steady_clock::now();
    engine::paths::setDataDir(config_.dataDir);
    const auto& dir = engine::paths::dataDir();
    store_.open(dir / "store.db");
    engine::setStore(&store_);
    if (config_.analytics) {
        engine::services::setAnalytics(config_.analytics);
    } else {
        fileAnalytics_ = std::make_unique<engine::services::FileAnalytics>(dir / "analytics.jsonl");
        engine::services::setAnalytics(fileAnalytics_.get());
    }
    installPlatformServices(dir);
    timings_.storeMs = msSince(t);

    engine::random().seed(config_.seed);
    t = std::chrono::steady_clock::now();
    if (config_.rewardedVideo) {
        engine::services::setRewardedVideo(config_.rewardedVideo);
    } else {
        builtInVideo_ = std::make_unique<engine::services::BuiltInRewardedVideo>(config_.seed);
        engine::services::setRewardedVideo(builtInVideo_.get());
        // First in the frame: a close pressed in this frame sees this frame's countdown.
        world_->addHooks(builtInVideo_.get());
    }
    script_ = std::make_unique<ScriptedInput>();
    pointerEvents_ = std::make_unique<engine::gui::PointerEvents>();
    engine::input::input().reset();
    // Input order in a frame: scripted back keys join the window's events,
    // these become the frame's state, scripted presses and taps join it, then
    // the pointer reaches the buttons.
    world_->addHooks(&script_->keys);
    world_->addHooks(&engine::input::input());
    // The probes' answers come first in the frame's input, before what the
    // player does in it.
    probeAnswers_ = std::make_unique<ProbeAnswers>(*this);
    world_->addHooks(probeAnswers_.get());
    world_->addHooks(script_.get());
    world_->addHooks(pointerEvents_.get());
    engine::tween::install(*world_);
    physics_ = engine::physics::install(*world_);
    buttonsReached_ = std::make_unique<ButtonsReached>(*this);
    world_->addHooks(buttonsReached_.get());
    script_->tape = [this](engine::input::InputStage stage) { playTape(stage); };
    // Presses by handler, from scripts, the bot and replays, go in through the input.
    engine::input::input().setPresser([this](const std::string& handler, const std::optional<engine::HandlerArgValue>& arg) {
        // Where a tap at the button's centre would go: a button under a
        // pop-up or a panel is as far from a finger as a hidden one.
        engine::gui::Button* b = engine::gui::Button::findReachable(*world_, engine::input::input().screenSize(), handler,
                                                                    arg ? &*arg : nullptr);
        return b && b->click();
    });
    // A mouse press on the board finds its object along the main camera's ray.
    engine::input::input().setPicker([](engine::World& w, engine::Vec2 screen) -> engine::Object* {
        engine::render::Camera* camera = engine::render::Camera::main(w);
        engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(w);
        if (!camera || !physics) return nullptr;
        const engine::render::Ray ray = camera->screenPointToRay(screen, engine::input::input().screenSize());
        return physics->raycast(ray.origin, ray.direction, camera->farClip);
    });
    timings_.installMs = installMs + msSince(t);
}

void Session::installPlatformServices(const std::filesystem::path& dataDir) {
    namespace svc = engine::services;
    svc::setPlatformWebProbe(&engine::platform::systemWebProbe());
    svc::setLinkOpener(givenOrOwn<svc::RecordingLinkOpener>(config_.linkOpener, config_.headless, ownOpener_,
                                                             &engine::platform::makeLinkOpener));
    svc::setShareSheet(givenOrOwn<svc::RecordingShareSheet>(config_.shareSheet, config_.headless, ownShareSheet_,
                                                             &engine::platform::makeShareSheet));
    if (config_.notifications) {
        svc::setNotifications(config_.notifications);
    } else {
        fileNotifications_ = std::make_unique<svc::FileNotificationScheduler>(dataDir / "reminder.json");
        svc::setNotifications(fileNotifications_.get());
    }
    if (!config_.clock && config_.now) ownClock_ = std::make_unique<svc::FixedClock>(*config_.now);
    svc::setClock(config_.clock ? config_.clock : ownClock_.get());
}

Session::~Session() {
    // The answers this run waits for have no one to go to.
    engine::services::probeDesk().clear();
    engine::input::input().setPicker(nullptr);
    engine::input::input().setPresser(nullptr);
    engine::input::input().setListener(nullptr);
    if (tapeProbe_) engine::services::setWebProbe(probeBefore_);
    world_.reset();
    physics_.reset();
    engine::services::setAnalytics(nullptr);
    engine::services::setRewardedVideo(nullptr);
    engine::services::setLinkOpener(nullptr);
    engine::services::setShareSheet(nullptr);
    engine::services::setNotifications(nullptr);
    engine::services::setClock(nullptr);
    engine::setStore(nullptr);
}

void Session::start() {
    auto t = std::chrono::steady_clock::now();
    world_->loadScene(scene::launch);
    timings_.launchMs = msSince(t);
}

void Session::step(int frames) {
    for (int i = 0; i < frames; ++i) advance(config_.frameTime);
}

void Session::advance(float dt) {
    if (tape_) playTape(engine::input::InputStage::waiting);
    if (recorder_ && dt != config_.frameTime) recorder_->frameTime(world_->time().frameCount + 1, dt);
    world_->frame(dt);
    // What another process's lock held back goes in as soon as the file is free.
    store_.retryPending();
    if (timings_.firstMenuFrameMs >= 0) return;
    if (!gameSceneSeen_) {
        // The frame after the load is the game scene's first frame: its
        // components have started by then.
        gameSceneSeen_ = world_->activeSceneIndex() == scene::game;
    } else {
        timings_.firstMenuFrameMs = msSince(began_);
    }
}

std::uint64_t Session::framesIn(double seconds) const {
    // A frame longer than the world's longest counts as that long, as it does
    // on a device that slow.
    const double frame = std::min(config_.frameTime, world_->time().maximumDeltaTime);
    return static_cast<std::uint64_t>(std::llround(seconds / frame));
}

void Session::runUntil(double seconds) {
    // Frame n begins at game time (n - 1) frames; run every frame that begins before `seconds`.
    while (world_->time().frameCount < framesIn(seconds)) step();
}

void Session::pressAt(std::string handler, double time) { pressAt(ScriptedPress{std::move(handler), time, {}}); }
void Session::pressAt(ScriptedPress press) {
    script_->events.push_back({ScriptedInput::Kind::press, std::move(press)});
}
void Session::tapAt(double time) { script_->events.push_back({ScriptedInput::Kind::tap, {{}, time, {}}}); }
void Session::backAt(double time) { script_->events.push_back({ScriptedInput::Kind::back, {{}, time, {}}}); }

bool Session::press(std::string_view handler) { return engine::input::input().press(std::string(handler)); }

bool Session::press(std::string_view handler, const engine::HandlerArgValue& arg) {
    return engine::input::input().press(std::string(handler), arg);
}

void Session::record(std::unique_ptr<ReplayRecorder> recorder) {
    recorder_ = std::move(recorder);
    probeBefore_ = &engine::services::webProbe();
    tapeProbe_ = recordingProbe(*probeBefore_, *recorder_, *world_);
    engine::services::setWebProbe(tapeProbe_.get());
    engine::input::input().setListener(
        [rec = recorder_.get()](std::uint64_t frame, engine::input::InputStage stage,
                                const engine::input::InputEvent& e) { rec->event(frame, stage, e); });
}

void Session::endRecording() {
    if (!recorder_) return;
    engine::input::input().setListener(nullptr);
    // A replay checks what the game did, not how the screen was laid out: a
    // later change to the look must not fail the replays recorded before it.
    nlohmann::json expect = dumpState();
    expect.erase("layout");
    recorder_->end(world_->time().frameCount, expect);
    engine::services::setWebProbe(probeBefore_);
    tapeProbe_.reset();
    recorder_.reset();
}

void Session::playInput(const Replay& replay) {
    tape_ = &replay;
    tapeFrame_ = tapeEvent_ = 0;
    probeBefore_ = &engine::services::webProbe();
    tapeProbe_ = replayedProbe(replay, *world_);
    engine::services::setWebProbe(tapeProbe_.get());
}

void Session::playTape(engine::input::InputStage stage) {
    if (!tape_) return;
    const std::uint64_t frame = world_->time().frameCount + (stage == engine::input::InputStage::waiting ? 1 : 0);
    const auto& frames = tape_->frames;
    while (tapeFrame_ < frames.size() && frames[tapeFrame_].frame < frame) {
        ++tapeFrame_;
        tapeEvent_ = 0;
    }
    if (tapeFrame_ == frames.size() || frames[tapeFrame_].frame != frame) return;
    const auto& events = frames[tapeFrame_].events;
    while (tapeEvent_ < events.size() && events[tapeEvent_].stage <= stage)
        engine::input::input().feed(events[tapeEvent_++].event);
}

nlohmann::json Session::dumpState() const {
    nlohmann::json state = nlohmann::json::object();
    // What outlives a level and what the current run holds, side by side.
    StaticChecks::forEachField([&](std::string_view name, StaticChecks::FieldRef ref) {
        std::visit([&](auto* p) { state[std::string(name)] = *p; }, ref);
    });
    LevelRun::state().forEachField([&](std::string_view name, const RunState::FieldValue& value) {
        std::visit([&](const auto& v) { state[std::string(name)] = v; }, value);
    });
    nlohmann::json texts = nlohmann::json::object();
    world_->forEachObject([&](engine::Object& o) {
        for (const auto& c : o.components()) {
            if (auto* t = dynamic_cast<engine::gui::Text*>(c.get())) {
                texts[o.path()] = {{"text", t->text}, {"active", o.activeInHierarchy()}};
                break;
            }
        }
    });
    // Every live animator by its object's path, with the parameters that are true.
    nlohmann::json animators = nlohmann::json::object();
    world_->forEachObject([&](engine::Object& o) {
        const auto* a = o.getComponent<engine::anim::Animator>();
        if (a && a->isActiveAndEnabled()) animators[o.path()] = a->trueParameters();
    });
    // What a press could click now: one entry per binding, the argument null when there is none.
    nlohmann::json buttons = nlohmann::json::array();
    const engine::Vec2 screen = engine::input::input().screenSize();
    for (const engine::gui::Button* b : engine::gui::Button::clickableButtons(*world_)) {
        if (!b->reachable(*world_, screen)) continue;
        for (const engine::HandlerBinding& binding : b->onClick) {
            nlohmann::json arg;
            if (auto value = binding.argument()) std::visit([&](const auto& v) { arg = v; }, *value);
            nlohmann::json entry = {{"handler", binding.handler}, {"arg", arg}};
            if (const auto rect = b->screenRect(screen)) entry["rect"] = rectJson(*rect);
            buttons.push_back(std::move(entry));
        }
    }
    const engine::audio::Player& sound = engine::audio::player();
    nlohmann::json shared = nlohmann::json::array();
    for (const auto& s : engine::services::shareSheet().shared())
        shared.push_back({{"subject", s.subject}, {"text", s.text}});
    return {{"state", state},
            {"scene", world_->activeSceneIndex()},
            {"frames", world_->time().frameCount},
            {"gameTime", world_->time().gameTime},
            {"texts", texts},
            {"buttons", buttons},
            {"screen", {screen.x, screen.y}},
            {"animators", animators},
            {"audio", {{"volume", sound.masterVolume()}, {"muted", sound.muted()}}},
            {"opened", engine::services::linkOpener().opened()},
            {"shared", shared},
            {"layout", layoutOf(*world_, engine::input::input().screenSize())}};
}

}  // namespace app
