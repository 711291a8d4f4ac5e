#include "objects/Coin_Test.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/tween/tweener.hpp"
#include "state/LevelRun.hpp"

void Coin_Test::describe(engine::TypeBuilder<Coin_Test>& t) {
    t.field("coinPosRefPixelSpace", &Coin_Test::coinPosRefPixelSpace);
    t.field("mainCamRef", &Coin_Test::mainCamRef);
    t.field("rb", &Coin_Test::rb);
    t.field("mc", &Coin_Test::mc);
    t.field("canThisCoinFly", &Coin_Test::canThisCoinFly);
}

void Coin_Test::onCreate() {
    canCollectAllCoins = false;
    canThisCoinFly = false;
    rb = object().getComponent<engine::physics::Rigidbody>();
    mc = object().getComponent<engine::Collider>();
}

void Coin_Test::onFrame() {
    // While the signal is up every frame starts another get-ready wait; the
    // first to end lowers the signal, the later ones only lower it again.
    if (canCollectAllCoins) startRoutine(GetReadyToFlyCoinFunc());
    if (canThisCoinFly && !canCollectAllCoins) {
        startRoutine(CollectCoinFunc());
        canThisCoinFly = false;
    }
}

engine::Routine Coin_Test::GetReadyToFlyCoinFunc() {
    canThisCoinFly = true;
    co_await engine::seconds(kGetReadyTime);
    canCollectAllCoins = false;
}

engine::Routine Coin_Test::CollectCoinFunc() {
    // From here on the coin ignores physics and passes through everything:
    // it leaves the physics world, so a flight costs the simulation nothing.
    if (engine::physics::Rigidbody* body = rb.get()) {
        body->setUseGravity(false);
        body->setKinematic(true);
    }
    if (engine::Collider* collider = mc.get()) {
        // A moving trigger mesh must be its hull.
        if (auto* mesh = dynamic_cast<engine::physics::MeshCollider*>(collider)) mesh->convex = true;
        collider->isTrigger = true;
        collider->setEnabled(false);
    }

    mainCamRef = engine::render::Camera::main(object().world());
    LevelRun* run = LevelRun::current();
    const engine::Object* counter = run ? run->coinCollectEndPosObject() : nullptr;
    if (counter) coinPosRefPixelSpace = screenPixelsOf(*counter);

    if (engine::render::Camera* cam = mainCamRef.get(); cam && counter) {
        // Fixed now: the camera moving later does not move the target.
        const engine::Vec3 target =
            cam->screenToWorldPoint(engine::Vec3(coinPosRefPixelSpace.x, coinPosRefPixelSpace.y, kFlightDepth));
        engine::tween::tweener().moveTo(
            object(), target, {.time = kFlightTime, .delay = 0, .ease = engine::tween::Ease::OutExpo, .loop = engine::tween::Loop::None});
    } else {
        engine::log::warn("coin \"" + object().path() + "\": " + (counter ? "no main camera" : "no coin counter") +
                          " to fly to; it is removed where it stands");
    }

    co_await engine::seconds(kRemoveAfter);
    object().world().destroy(object());
}

engine::Vec3 Coin_Test::screenPixelsOf(const engine::Object& anchor) {
    const engine::gui::Rect* rect = anchor.getComponent<engine::gui::Rect>();
    const engine::gui::Canvas* canvas = nullptr;
    for (const engine::Object* o = &anchor; o && !canvas; o = o->parent()) canvas = o->getComponent<engine::gui::Canvas>();
    if (!rect || !canvas) return anchor.position();

    const engine::Vec2 screen = engine::render::Camera::screenSize();
    const engine::gui::RectF laid = rect->canvasRect(canvas->canvasSize(screen));
    engine::Vec2 at = laid.min() + rect->pivot * laid.size();
    at += engine::Vec2(anchor.localPosition());
    const engine::Vec2 px = canvas->canvasToScreen(at, screen);
    return {px.x, px.y, 0.0f};
}
