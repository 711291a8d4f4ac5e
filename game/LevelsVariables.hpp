#pragma once
// The level's target, carried by every block set: how many breakable objects
// must break to win. When the placed block set starts, the broken count goes
// back to 0 and the target becomes this one's.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class LevelsVariables : public engine::Component {
public:
    int breakableObjCount = 1;

    void onStart() override;

    static void describe(engine::TypeBuilder<LevelsVariables>& t);
};
