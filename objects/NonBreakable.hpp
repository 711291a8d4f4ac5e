#pragma once
// An obstacle: its first touch of the hammer shatters the hammer's head and
// ends the run (a revive may follow), at the end of the frame of the touch,
// unless a break in that frame won the level. One contact per life: the shared flag
// goes down at the first contact and up again when the hammer is restored or
// an obstacle is made. Obstacles may spin about their own z axis, and they
// remove themselves once the level is won.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

namespace engine {
class Collider;
}

class NonBreakable : public engine::Component {
public:
    // An obstacle contact may still break the hammer in this life.
    static inline bool onlyOnce = true;
    // Spins about its own z axis, 144° a second.
    bool canRotateSelf = false;

    static constexpr float kSpinTurns = 360.0f;
    static constexpr float kSpinTime = 900.0f;

    void onCreate() override;
    void onFrame() override;
    void onTriggerContact(engine::Collider& other) override;
    void onLateFrame() override;

    static void describe(engine::TypeBuilder<NonBreakable>& t);

private:
    bool hammerMet_ = false;  // the hammer touched this obstacle in this frame
};
