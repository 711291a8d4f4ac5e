#pragma once
// A short-lived object: it is removed `destroyTime` seconds of game time
// after it comes (at the end of its first frame with 0).
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class Destroy : public engine::Component {
public:
    float destroyTime = 4.0f;  // s

    void onCreate() override;

    static void describe(engine::TypeBuilder<Destroy>& t);
};
