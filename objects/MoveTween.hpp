#pragma once
// A one-shot move: five units forward along the object's own z axis over
// 1 s, pulling back a little first and overshooting a little at the end.
#include "engine/core/component.hpp"

class MoveTween : public engine::Component {
public:
    static constexpr float kDistance = 5.0f;
    static constexpr float kTime = 1.0f;

    void onStart() override;
};
