// The level run's feedback: the coin counter, effects, vibration, the camera shake, confetti.
#include "game/GameplayManager.hpp"

#include "engine/audio/vibration.hpp"
#include "engine/core/random.hpp"
#include "engine/tween/tweener.hpp"
#include "game/CameraShake.hpp"
#include "objects/Coin_Test.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

// ---------------------------------------------------------------------------
// Feedback.

void GameplayManager::CollectedCoinsStatusUpdateFunc() {
    engine::gui::Text* label = collectedCoinsTxt.get();
    if (!label) return;
    std::string text = "+" + std::to_string(collectedCoins);
    if (label->text == text) return;
    label->text = std::move(text);
    if (engine::Object* panel = collectedCoinsStatusParent.get()) {
        engine::tween::tweener().shakePosition(*panel, engine::Vec3(statusShakeRange, statusShakeRange, 0.0f),
                                               {.time = 0.2f, .delay = 0});
    }
}

void GameplayManager::GamePlayVibrate(int vibratePercentage) {
    if (StaticChecks::vibrateOnOrOff != 1) return;
    if (vibratePercentage >= 100)
        engine::audio::vibrator().vibrateDefault();
    else
        engine::audio::vibrator().vibrate(vibratePercentage);
}

void GameplayManager::ShakeMainCameraFunc() {
    engine::Object* cam = mainCameraRef.get();
    if (CameraShake* shake = cam ? cam->getComponent<CameraShake>() : nullptr) shake->shakeDuration = 0.2f;
}

void GameplayManager::SetPlayerSkinToConfettiFunc() {
    // Every skin celebrates with the same confetti.
    selectedConfettiEfx = 5;
}

namespace {

engine::Object* confettiTemplate(const std::vector<engine::TemplateRef>& family, int variant) {
    if (variant < 0 || variant >= static_cast<int>(family.size())) return nullptr;
    return family[variant].get();
}

}  // namespace

engine::Routine GameplayManager::ShowConfettiBlast() {
    int bursts = 1;
    float interval = 0.5f;
    while (bursts > 0) {
        if (bursts == 1) SoundsAndSfxHandler::LevelCompleteSFXPlay();
        if (const engine::Object* effect = confettiTemplate(LevelCompletedconfettiDirectoinalEfx, selectedConfettiEfx)) {
            for (const auto* side : {&LevelCompletedDirectionalconfettiEfxLeftPosRef,
                                     &LevelCompletedDirectionalconfettiEfxRightPosRef}) {
                if (const engine::Object* at = side->get())
                    world().instantiate(*effect, at->position(), at->rotation(), All_Position_Reference_Objs_Parent.get());
            }
        }
        co_await engine::seconds(interval);
        interval -= 0.3f;
        bursts -= 1;
    }
    co_await engine::seconds(1.7);
    show(levelPassFailMenuParent, true);
    show(replayBtn, false);
}

void GameplayManager::ShowConfetti(engine::Object* _positionRef, engine::Object* _parentRef,
                                   const std::string& confettiType) {
    selectedConfettiEfx = 5;
    const std::vector<engine::TemplateRef>* family = nullptr;
    if (confettiType == "directional")
        family = &LevelCompletedconfettiDirectoinalEfx;
    else if (confettiType == "fountain")
        family = &LevelCompletedconfettiFountainEfx;
    else if (confettiType == "explosion")
        family = &LevelCompletedconfettiExplotionEfx;
    const engine::Object* effect = family ? confettiTemplate(*family, selectedConfettiEfx) : nullptr;
    if (!effect || !_positionRef) return;
    engine::Object& made = world().instantiate(*effect, _positionRef->position(), engine::Quat(1, 0, 0, 0), _parentRef);
    // A side burst is spent in three seconds; the others stay until the scene reloads.
    if (family == &LevelCompletedconfettiDirectoinalEfx) world().destroy(made, 3.0f);
}

engine::Routine GameplayManager::ShowRandomCheerUpTextFunc() {
    const int pick = engine::random().range(0, 13);
    if (pick < static_cast<int>(cheerUpDialogues.size())) setText(cheerUpTxt, cheerUpDialogues[pick]);
    if (engine::gui::Image* bg = cheerUpTxtBGImage.get()) bg->color.a = 0.5f;
    co_await engine::seconds(1.0);
    show(cheerUpDialogueParent, true);
    co_await engine::seconds(1.0);
    show(cheerUpDialogueParent, false);
}

void GameplayManager::FireBulletFunc() {
    const engine::Object* prefab = bulletPrefab.get();
    const engine::Object* from = bulletSpawnPosRef.get();
    const engine::Object* toward = bulletDirectionPosRef.get();
    if (!prefab || !from || !toward) return;
    engine::Object& bullet =
        world().instantiate(*prefab, from->position(), engine::Quat(1, 0, 0, 0), allLevelGraphicParent.get());
    // Away from the direction marker through the spawn point, as strong as they are far apart.
    if (auto* body = bullet.getComponent<engine::physics::Rigidbody>())
        body->addForce(from->position() - toward->position(), engine::physics::ForceMode::Impulse);
}
