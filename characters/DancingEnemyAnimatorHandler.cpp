/*
 * Drives one dancer through boolean Animator parameters. The Animator is looked up once at
 * creation and each later call goes through that reference, so a dancer without one still wears
 * its accessories and turns red but gets no dance. Starting the dance and changing how it looks
 * are separate steps: the first sets parameters, the second swaps the clip shown and leaves them
 * alone.
 */
#include "characters/DancingEnemyAnimatorHandler.hpp"

#include "characters/CharacterLook.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/physics/collider.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void DancingEnemyAnimatorHandler::describe(engine::TypeBuilder<DancingEnemyAnimatorHandler>& t) {
    t.field("ai_Hats", &DancingEnemyAnimatorHandler::ai_Hats);
    t.field("ai_Tools", &DancingEnemyAnimatorHandler::ai_Tools);
    t.handler("SetAiRandomAnimAndColorFunc", &DancingEnemyAnimatorHandler::SetAiRandomAnimAndColorFunc);
}

const std::vector<std::string>& DancingEnemyAnimatorHandler::parameterNames() {
    static const std::vector<std::string> names = {"idledance1", "idledance2", "idledance3", "idledance4", "idledance5",
                                                   "idledance6", "idledance7", "fallback1",  "fallback2"};
    return names;
}

void DancingEnemyAnimatorHandler::onCreate() {
    _animator = object().getComponent<engine::anim::Animator>();
    if (!_animator) engine::log::warn("dancer \"" + object().path() + "\" has no Animator");
}

void DancingEnemyAnimatorHandler::onStart() {
    character_look::ShowAccessoriesFunc(ai_Hats, ai_Tools, StaticChecks::currentLevel, hammerOrRinge);
}

int DancingEnemyAnimatorHandler::FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) const {
    return character_look::cyclePosition(serialwiseNumOfX, routineOfX);
}

void DancingEnemyAnimatorHandler::set(const std::string& parameter, bool value) {
    if (engine::anim::Animator* a = _animator.get()) a->SetBool(parameter, value);
}

void DancingEnemyAnimatorHandler::SetAiRandomAnimAndColorFunc() {
    StartRandomDance();
    character_look::PaintBodyRedFunc(object());
}

// The reset comes first because a parameter keeps its value until cleared, so a dance or fall-back
// set earlier would still be true beside the new one.
void DancingEnemyAnimatorHandler::StartRandomDance() {
    AnimationInitSetFunc();
    if (randomAnimNum >= 1 && randomAnimNum <= 7) set("idledance" + std::to_string(randomAnimNum), true);
}

// With randomAnimNum at 2 and number at 5, state idledance2 plays the clip of idledance5. The
// phase is applied even when number is outside 1 to 7.
void DancingEnemyAnimatorHandler::DressDanceFunc(int number, float phase) {
    engine::anim::Animator* a = _animator.get();
    if (!a) return;
    a->loopPhase = phase;
    if (number >= 1 && number <= 7)
        a->dressState("idledance" + std::to_string(randomAnimNum), "idledance" + std::to_string(number));
}

void DancingEnemyAnimatorHandler::AnimationInitSetFunc() {
    for (const std::string& name : parameterNames()) set(name, false);
}

void DancingEnemyAnimatorHandler::StartRandomFallBack() {
    // The dance is not reset first, and a fall-back stays set for the rest of the level.
    set(engine::random().range(1, 3) == 1 ? "fallback1" : "fallback2", true);
}

// Each further hit draws again, so a dancer struck twice can have both fall-back parameters true.
void DancingEnemyAnimatorHandler::onTriggerContact(engine::Collider& other) {
    if (other.tag() != "puck") return;
    SoundsAndSfxHandler::JabaihitSFXPlay();
    StartRandomFallBack();
}
