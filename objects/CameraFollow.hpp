#pragma once
// The camera rides up and down with `player`, keeping the height it had
// above it when it came; its x and z stay where the scene put them. Once the
// camera is below kFloorY it stops for good, wherever the target goes.
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

class CameraFollow : public engine::Component {
public:
    engine::Ref<engine::Object> player;
    engine::Vec3 offset{0.0f};       // own position minus the target's, taken at creation
    engine::Vec3 NewPosition{0.0f};  // where the last frame put the camera

    static constexpr float kFloorY = -40.65f;

    void onCreate() override;
    // Late, so the target has made this frame's move already.
    void onLateFrame() override;

    static void describe(engine::TypeBuilder<CameraFollow>& t);
};
