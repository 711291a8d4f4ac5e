#pragma once
// The seam between the level and its run. Level objects, the hammer and the
// rivals report what happened to them here; the level run controller of the
// loaded game scene implements it. So the objects below never include the
// controller, and a test can stand a small run of its own in its place.
//
// What the run lends its objects (the hammer, the coin counter) are scene
// references set in the game scene's content; the objects of a block set
// come from templates, which cannot name scene objects themselves.
#include <functional>
#include <optional>

#include "engine/core/handle.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/types.hpp"
#include "state/RunState.hpp"

namespace engine {
class Component;
class Object;
}  // namespace engine

class LevelRun {
public:
    // The run of the loaded game scene, or nullptr while there is none.
    static LevelRun* current();

    // The state of the current run: made with the run, dropped with its
    // scene. While no run is attached (the launch scene, objects standing
    // alone in a test) it is a spare record of run defaults, so a reader
    // never finds the last level's values.
    static RunState& state();
    // Back to the run defaults: the current run's record, or the spare one.
    static void resetState() { state() = RunState{}; }

    // A level object broke, revealing `coins` coins: the run counts the
    // break and the coins, and the break that brings the count to the level's
    // target reaches the run of the scene (TargetReachedFunc).
    static void ObjectBrokenFunc(engine::Component& breaker, int coins);
    // The break that brought the broken count to the level's target. The
    // run's delayed events that finish the level are hosted on `breaker`.
    virtual void TargetReachedFunc(engine::Component& breaker) = 0;
    // The hammer met an obstacle standing at `at` (world position).
    virtual void ObstacleHitFunc(engine::Vec3 at) = 0;
    // The hammer has its spare head on: obstacles may break it again.
    virtual void HammerRestoredFunc() = 0;

    // The hammer that objects turn to face, and the widget that revealed
    // coins fly to; nullptr when the scene has none.
    virtual engine::Object* hammerObject() const = 0;
    virtual engine::Object* coinCollectEndPosObject() const = 0;

    // The routine that reloads the game scene (whatever the number given);
    // the caller starts it on a host of its own. Level select leaves the
    // level this way, at the level it put in the game state.
    virtual engine::Routine LoadSceneCustom(int sceneNumber) = 0;

    // What the rewarded-video wrapper asks of the run: pay a reward the
    // video earned, report a video closed before its reward, and switch
    // the sound setting (1 on, 0 off) around a video, as the sound buttons do.
    virtual void RewardPassFunc(Reward reward) = 0;
    virtual void AdFailFunc() = 0;
    virtual void SoundOnAndOffBtnFunc(int musicValue) = 0;

    // The connectivity probe of the sharing and link buttons: when the answer
    // comes (a later frame), `whenOnline` runs, or "noInternet" shows.
    virtual void HasInternetConnectionFunc(std::function<void()> whenOnline) = 0;

    // Where the break that won the level stood (world position): the rivals
    // dive towards it. Empty until the target is reached.
    const std::optional<engine::Vec3>& lastBreakPosition() const { return lastBreak_; }

protected:
    LevelRun() = default;
    ~LevelRun() = default;
    void noteBreakAt(const engine::Vec3& at) { lastBreak_ = at; }
    // The run becomes current while `host` lives (the newest attach wins).
    void attachAsCurrent(engine::Component& host);
    void detachIfCurrent(const engine::Component& host);

private:
    std::optional<engine::Vec3> lastBreak_;
    RunState state_;
    static inline RunState spare_;
    static inline engine::Ref<engine::Component> host_;
    static inline LevelRun* run_ = nullptr;
};
