#pragma once
// What a break looks like beyond the shards: a flash at the point of the
// blow, a ring of dust over the board and a short jolt of the drawn view.
// None of it touches the game: the flash and the dust have no colliders, the
// jolt moves only the picture (the camera's view nudge, which the screen to
// world conversions and so the hammer's aim never see), and their randomness
// comes from generators of their own, never from the game's.
//
//   BreakFeel::play(brokenObject);   // from the break, once
//
// The effects are the templates "BreakFlash" and "BreakDust"
// (content/templates/effects.json); a world without them only jolts.
//
// Content of the flash:
//   {"type": "BreakFlash", "lifetime": 0.16, "startScale": 0.4, "endScale": 1.7}
// Content of the jolt (added to the main camera when the first break needs it):
//   {"type": "ViewShake", "duration": 0.2, "amount": 0.12}
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/random.hpp"
#include "engine/core/reflect.hpp"

namespace BreakFeel {
// The flash and the dust at the broken object, and the view's jolt.
void play(engine::Object& broken);
}  // namespace BreakFeel

// A bright ball that swells and fades out over its lifetime, then removes
// its object. Its object's MeshRenderer gives the colour; the alpha falls.
class BreakFlash : public engine::Component {
public:
    float lifetime = 0.16f;  // s
    float startScale = 0.4f;
    float endScale = 1.7f;

    void onCreate() override;
    void onFrame() override;

    float age() const { return age_; }

    static void describe(engine::TypeBuilder<BreakFlash>& t);

private:
    float age_ = 0;
    float alpha_ = 1;
};

// Jolts the drawn view of the camera on its object: each frame of a jolt the
// view is nudged by a random point in a disc across the view, shrinking to
// nothing by the end. A new jolt starts again from the top.
class ViewShake : public engine::Component {
public:
    float duration = 0.2f;  // s
    float amount = 0.12f;   // the first frame's largest nudge, world units

    void kick();
    bool shaking() const { return left_ > 0; }

    void onLateFrame() override;
    void onDisable() override;

    static void describe(engine::TypeBuilder<ViewShake>& t);

private:
    float left_ = 0;
    engine::Random random_{0x5eed};  // its own: the game's generator draws the same with or without jolts
};
