#pragma once
// Turns its object about the world's vertical axis while the player drags
// the mouse on it (pressed on its collider, still held): the board that the
// player turns to line objects up under the hammer. It stays put while the
// input is closed.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/input/input.hpp"

class PlayerRotater : public engine::Component, public engine::input::DragReceiver {
public:
    // Degrees of turn per unit of horizontal mouse movement per second.
    float rotSpeed = 50.0f;

    void onMouseDrag() override;

    static void describe(engine::TypeBuilder<PlayerRotater>& t);
};
