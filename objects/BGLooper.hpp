#pragma once
// Recycles the 2D background panels: a panel whose box meets this object's
// 2D trigger jumps ahead along world x past the rest of the loop, to the
// far end of the row of `numBGPanels` panels.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class BGLooper : public engine::Component {
public:
    std::int32_t numBGPanels = 10;

    void onTriggerContact(engine::Collider& other) override;

    static void describe(engine::TypeBuilder<BGLooper>& t);
};
