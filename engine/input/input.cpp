#include "engine/input/input.hpp"

namespace engine::input {

void Input::onInput(World&) {
    pointer_.pressedThisFrame = pendingDown_;
    pointer_.releasedThisFrame = pendingUp_;
    pointer_.position = next_.position;
    pointer_.held = next_.held;
    pendingDown_ = pendingUp_ = false;
}

void Input::pointerDown(Vec2 p) {
    next_.position = p;
    next_.held = true;
    pendingDown_ = true;
}

void Input::pointerUp(Vec2 p) {
    next_.position = p;
    next_.held = false;
    pendingUp_ = true;
}

void Input::pointerMove(Vec2 p) { next_.position = p; }

void Input::tapThisFrame(Vec2 p) {
    pointer_.pressedThisFrame = true;
    pointer_.releasedThisFrame = true;
    pointer_.position = next_.position = p;
}

Input& input() {
    static Input in;
    return in;
}

}  // namespace engine::input
