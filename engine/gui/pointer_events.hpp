#pragma once
// Turns the frame's primary pointer into button presses and clicks: the
// pointer going down on a button holds it; going up again over the same
// button clicks it, anywhere else lets it go. A tap (down and up in one
// frame) is a click. Runs in the input phase, after the input state is read.
#include "engine/core/handle.hpp"
#include "engine/core/world.hpp"

namespace engine::gui {

class Button;

class PointerEvents : public FrameHooks {
public:
    void onInput(World& world) override;

    // The button held down, if any.
    Button* held() const { return held_.get(); }

private:
    Ref<Button> held_;
};

}  // namespace engine::gui
