#pragma once
// An endless slide along the world x axis, to x = `xPos` and back, each leg
// `_time` seconds at an even speed, pausing `delay` seconds before every leg.
// The other coordinates stay free for other motion.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class MoveTweenForFlowerGears : public engine::Component {
public:
    float delay = 0.0f;
    float _time = 2.0f;
    float xPos = 0.6f;

    void onStart() override;

    static void describe(engine::TypeBuilder<MoveTweenForFlowerGears>& t);
};
