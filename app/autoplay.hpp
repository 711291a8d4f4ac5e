#pragma once
// The bot behind --autoplay: it plays through the real game as a player
// would. It presses play, and taps whenever a swing now would meet a
// breakable object and no obstacle (it asks the physics what lies under the
// hammer's hit pose). When the level ends it prints one line:
//   level L: won|lost in T s, K taps, B/G broken, C coins
#include <cstdio>
#include <string>

#include "engine/core/world.hpp"

namespace app {

class Session;

class Autoplay : public engine::FrameHooks {
public:
    Autoplay(Session& session, int levels, std::FILE* out);

    void onInput(engine::World& world) override;

    bool done() const { return done_; }
    int levelsWon() const { return won_; }

    // A swing in this frame would meet a breakable and no obstacle.
    static bool swingWouldHit(engine::World& world);

private:
    void finish(engine::World& world, bool won);

    Session& session_;
    int levels_;
    std::FILE* out_;
    bool done_ = false;
    int won_ = 0;
    // The run of the current level.
    bool pressedPlay_ = false, running_ = false, finished_ = false;
    double startedAt_ = 0, finishedAt_ = 0, lastTap_ = -1;
    int taps_ = 0;
};

}  // namespace app
