#pragma once
// The crowd beside the board: when the level starts, every dancer below this
// object starts dancing in red, once. Neighbours dance different dances,
// each at its own point of the loop, so the crowd never moves as one; the
// choice is the level's own (its own generator, seeded by the level number,
// never the game's), so a level's crowd dances the same every time.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class CrowdDanceStarter : public engine::Component {
public:
    void onStart() override;

    static void describe(engine::TypeBuilder<CrowdDanceStarter>& t);
};
