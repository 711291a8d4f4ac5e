#pragma once
// A dancer of the crowd beside the board. It dresses up by level number like
// the rivals, dances the idle dance when the scene asks it to, and falls
// back when something tagged "puck" (a flying shard) hits it. It does not
// follow the run. Its children: "ai_character_mesh" and the hats and tools.
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/collider.hpp"

class DancingEnemyAnimatorHandler : public engine::Component {
public:
    // Which idle dance every dancer dances (1 to 7; anything else, none).
    static inline int randomAnimNum = 2;
    // The tool that comes with hat 2, for dancers and rivals alike.
    static inline int hammerOrRinge = 0;

    std::vector<engine::Ref<engine::Object>> ai_Hats;
    std::vector<engine::Ref<engine::Object>> ai_Tools;

    // Every parameter of a dancer's controller, in the order the reset clears them.
    static const std::vector<std::string>& parameterNames();

    void onCreate() override;
    void onStart() override;
    void onTriggerContact(engine::Collider& other) override;

    int FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) const;
    // The idle dance and the red body; bound by the scene at the level start.
    void SetAiRandomAnimAndColorFunc();
    void StartRandomDance();
    // For looks only: the idle dance it is set to dance shows the moves of
    // idle dance `number` (1 to 7; any other keeps its own), `phase` seconds
    // into the loop. Its parameters stay what the game set.
    void DressDanceFunc(int number, float phase);
    void AnimationInitSetFunc();
    void StartRandomFallBack();

    static void describe(engine::TypeBuilder<DancingEnemyAnimatorHandler>& t);

private:
    void set(const std::string& parameter, bool value);

    engine::Ref<engine::anim::Animator> _animator;
};
