// The level run's feel: vibration, the camera shake, the cheer-up text, the bullet.
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/CameraShake.hpp"
#include "game/GameplayManager.hpp"
#include "game/Vibrate.hpp"
#include "ui/UiShow.hpp"

// Gives a level run its feedback: vibration, a camera shake, a short cheer-up message and a fired
// bullet. The effects do not depend on each other, and the shake, message and bullet look up their
// scene objects when called, passing over missing ones.
void GameplayManager::GamePlayVibrate(int vibratePercentage) { gamePlayVibrate(vibratePercentage); }

void GameplayManager::ShakeMainCameraFunc() {
    engine::Object* cam = mainCameraRef.get();
    if (CameraShake* shake = cam ? cam->getComponent<CameraShake>() : nullptr) shake->shakeDuration = 0.2f;
}

engine::Routine GameplayManager::ShowRandomCheerUpTextFunc() {
    const int pick = engine::random().range(0, 13);
    // The draw's bounds are fixed apart from the list, so a pick past its end leaves the label's
    // text as it was.
    if (engine::gui::Text* t = cheerUpTxt.get(); t && pick < static_cast<int>(cheerUpDialogues.size()))
        t->text = cheerUpDialogues[pick];
    if (engine::gui::Image* bg = cheerUpTxtBGImage.get()) bg->color.a = 0.5f;
    // Text and background are set before this wait, so the panel appears with them ready and stays
    // up one second.
    co_await engine::seconds(1.0);
    ui::show(cheerUpDialogueParent, true);
    co_await engine::seconds(1.0);
    ui::show(cheerUpDialogueParent, false);
}

void GameplayManager::FireBulletFunc() {
    const engine::Object* prefab = bulletPrefab.get();
    const engine::Object* from = bulletSpawnPosRef.get();
    const engine::Object* toward = bulletDirectionPosRef.get();
    // The two markers give the bullet its start and its push, so nothing is spawned unless both
    // exist.
    if (!prefab || !from || !toward) return;
    engine::Object* parent = levelBoardRef ? levelBoardRef->graphicsParent() : nullptr;
    engine::Object& bullet = world().instantiate(*prefab, from->position(), engine::Quat(1, 0, 0, 0), parent);
    // Away from the direction marker through the spawn point, as strong as they are far apart.
    if (auto* body = bullet.getComponent<engine::physics::Rigidbody>())
        body->addForce(from->position() - toward->position(), engine::physics::ForceMode::Impulse);
}
