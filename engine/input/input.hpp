#pragma once
// The frame's pointer state. The front end (window events, or the scripted
// input of headless runs) feeds presses in; the game reads them during the
// frame. A press is seen for exactly one frame.
#include "engine/core/types.hpp"
#include "engine/core/world.hpp"

namespace engine::input {

struct PointerState {
    bool pressedThisFrame = false;   // the primary pointer went down this frame
    bool releasedThisFrame = false;
    bool held = false;
    Vec2 position{0.0f};             // screen pixels, origin top-left
};

class Input : public FrameHooks {
public:
    // Called at the start of every frame's input phase: what was pressed last
    // frame is no longer "this frame".
    void onInput(World&) override;

    // Feeding.
    void pointerDown(Vec2 screenPosition);
    void pointerUp(Vec2 screenPosition);
    void pointerMove(Vec2 screenPosition);
    // A whole tap (down and up) seen by the current frame; for scripted input
    // that runs inside the input phase.
    void tapThisFrame(Vec2 screenPosition);

    const PointerState& pointer() const { return pointer_; }
    Vec2 screenSize() const { return screenSize_; }
    void setScreenSize(Vec2 size) { screenSize_ = size; }

private:
    PointerState pointer_;
    PointerState next_;  // what arrived since the last input phase
    bool pendingDown_ = false, pendingUp_ = false;
    Vec2 screenSize_{540.0f, 960.0f};
};

// The input of the running game.
Input& input();

}  // namespace engine::input
