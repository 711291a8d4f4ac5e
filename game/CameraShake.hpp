#pragma once
// Shakes a transform for a while: each frame of the shake its local position
// is its rest position plus a random offset of up to `shakeAmount`; then it
// goes back to rest. The camera rig carries it and shakes the camera inside
// it, so the rig's own drift and the shake never fight.
//
// Content: {"type": "CameraShake", "camTransform": "CameraRig/MainCamera"}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class CameraShake : public engine::Component {
public:
    engine::Ref<engine::Object> camTransform;  // unset: this component's own object
    float shakeDuration = 0;                   // seconds of shake left
    float shakeAmount = 0.7f;                  // radius of the offset
    float decreaseFactor = 1.0f;               // how fast the shake runs down

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;

    const engine::Vec3& restPosition() const { return originalPos; }

    static void describe(engine::TypeBuilder<CameraShake>& t);

private:
    engine::Vec3 originalPos{0.0f};
};
