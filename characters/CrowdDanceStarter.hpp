#pragma once
// The crowd beside the board: when the level starts, every dancer below this
// object starts dancing in red, once. All of them are set to the same dance,
// but to the eye neighbours dance different ones, each at its own point of
// the loop, so the crowd never moves as one; the look is the level's own
// (its own generator, seeded by the level number, never the game's), so a
// level's crowd dances the same every time.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class CrowdDanceStarter : public engine::Component {
public:
    void onStart() override;

    static void describe(engine::TypeBuilder<CrowdDanceStarter>& t);
};
