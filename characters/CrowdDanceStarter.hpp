#pragma once
// The crowd beside the board: when the level starts, every dancer below this
// object starts its idle dance in red, once.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class CrowdDanceStarter : public engine::Component {
public:
    void onStart() override;

    static void describe(engine::TypeBuilder<CrowdDanceStarter>& t);
};
