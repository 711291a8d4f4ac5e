#pragma once
// A rival on the board. It patrols between the markers tagged "left" and
// "right", falls down when something tagged "puck" (a flying shard) strikes
// it, and reacts to the run through the game-wide flags: a struck rival sets
// every rival of the level dancing, so does a lost run; a won level makes
// them dive towards the last break and then sulk; a revive puts them back on
// patrol. It acts only through the boolean parameters of its Animator, after
// a reset of the whole set; the walking itself is the controller's.
//
// Its children: "ai_character_mesh" (the body, coloured red), the hats and
// tools named in `ai_Hats` and `ai_Tools` (at least four of each).
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/types.hpp"

namespace engine {
class Collider;
namespace anim {
class Animator;
}
}  // namespace engine

class SmartAiEnemyAnimatorHandler : public engine::Component {
public:
    // Yaw of the rest pose, in degrees.
    float initialRotationDirection = 180.0f;
    // The level-won dive goes this way (both, or neither, may be set).
    bool lefthand = false;
    bool righthand = false;
    // The level-won and struck-rival reactions are still armed.
    bool checkAtLevelFinish = true;
    bool checkAtEnemyHitedFinish = true;

    std::vector<engine::Ref<engine::Object>> ai_Hats;
    std::vector<engine::Ref<engine::Object>> ai_Tools;

    // Every parameter of a rival's controller, in the order the reset clears them.
    static const std::vector<std::string>& parameterNames();

    void onCreate() override;
    void onFrame() override;
    void onTriggerContact(engine::Collider& other) override;

    int FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) const;
    void InitialisationFunc();
    void AnimationInitSetFunc();
    void StartRandomDance();
    void StartRandomFailure();
    void DiveRandomAtLevelCompletedFunc();
    void RevivedFunc();
    engine::Routine Delay(std::string purpose);

    static void describe(engine::TypeBuilder<SmartAiEnemyAnimatorHandler>& t);

private:
    void set(const char* parameter, bool value);
    // Back on patrol with every reaction ready to run again.
    void ArmReactions();
    // Which way the last break lies, for the dive.
    void AimDiveAtLastBreakFunc();

    engine::Ref<engine::anim::Animator> _animator;
    bool canLeftRightTrigger = true;
    bool isGameover = false;
    engine::Quat initialRotation{1.0f, 0.0f, 0.0f, 0.0f};
};
