/*
 * Runs the shake as a countdown that other code starts by setting shakeDuration; onEnable records
 * the rest position to which onFrame adds its random offsets.
 */
#include "game/CameraShake.hpp"

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"

void CameraShake::describe(engine::TypeBuilder<CameraShake>& t) {
    t.field("camTransform", &CameraShake::camTransform);
    t.field("shakeDuration", &CameraShake::shakeDuration, engine::FieldRule::NonNegative);
    t.field("shakeAmount", &CameraShake::shakeAmount);
    t.field("decreaseFactor", &CameraShake::decreaseFactor);
}

void CameraShake::onCreate() {
    if (!camTransform) camTransform = &object();
}

void CameraShake::onEnable() {
    // Taken when the component is enabled. onFrame writes it back even while no shake runs, so any
    // other move of this local position is overwritten.
    if (const engine::Object* shaken = camTransform.get()) originalPos = shaken->localPosition();
}

void CameraShake::onFrame() {
    engine::Object* shaken = camTransform.get();
    if (!shaken) return;
    if (shakeDuration > 0) {
        shaken->setLocalPosition(originalPos + engine::random().insideUnitSphere() * shakeAmount);
        shakeDuration -= world().time().deltaTime * decreaseFactor;
    } else {
        shakeDuration = 0;
        shaken->setLocalPosition(originalPos);
    }
}
