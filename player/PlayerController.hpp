#pragma once
// The hammer: the one object the player controls. A press on the screen
// swings it: it snaps to the hit pose in the frame of the press, meets
// whatever lies there, and turns back to where it was in 0.05 s, ending in
// the rest pose. An obstacle shatters its head ("Top_Breakable"); a revive
// puts the spare head ("Restore") in its place.
//
// The hammer object carries this component. Its direct children include the
// head "Top_Breakable" and the inactive spare "Restore", both pre-fractured
// (a disabled Fracture) with a trigger collider tagged "Player". The two
// pose markers stand outside the hammer's own subtree, so that they keep
// their place while it swings.
//
// PlatformIndipendentInputsFunc is the one reader of input: a press anywhere
// swings. The hammer reports to the level run (state/LevelRun.hpp) only.

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/types.hpp"

class PlayerController : public engine::Component {
public:
    // The hammer of the loaded game scene (refreshed after every reload).
    static PlayerController* _instance();
    static inline engine::Ref<PlayerController> _mainInstance;

    // Scene references: the rest pose (world position and rotation) and the
    // hit pose (world rotation).
    engine::Ref<engine::Object> hammerHitStartPosRef;
    engine::Ref<engine::Object> hammerHitLastPosRef;
    // True from initialisation until the play button starts the run.
    bool isInitial = true;

    // Set in content for drag-and-tap control schemes; the press-to-swing
    // scheme reads neither. dragDistance is half the screen height, in pixels.
    float dragDistance = 0;
    float tapTimeThreshold = 0.2f;
    // Set by every swing; while set, a finished swing snaps to the rest pose.
    bool canPosReset = false;

    static constexpr float kSwingTime = 0.05f;

    void onCreate() override { InitialisationFunc(); }
    void onFrame() override { PlatformIndipendentInputsFunc(); }
    void onDestroy() override;

    void InitialisationFunc();
    void PlatformIndipendentInputsFunc();
    // The swing, a routine for the caller to start on the hammer.
    engine::Routine HammerHitFunc();
    void OnHammerHitCompleteFunc();
    void HammerBreakFunc();
    void HammerRestoreFunc();

    static void describe(engine::TypeBuilder<PlayerController>& t);

private:
    void swing();
};
