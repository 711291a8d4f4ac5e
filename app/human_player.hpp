#pragma once
// A player with a person's limits, for the bot and the difficulty report. It
// sees what the perfect player sees (whether a swing now would meet a
// breakable, an obstacle, or nothing) but only as it happens, and acts late
// and a little off:
//
// - Reacting: when a target comes under the hammer, it taps a reaction time
//   later (drawn per tap: mean and spread); if the target is still there
//   then, the swing breaks it. A target still there after a swing is aimed
//   at anew, with a fresh reaction time.
// - Anticipating: people do not chase a moving target that comes round
//   again; they learn its rhythm and tap for where it will be. When the last
//   two gaps between targets arriving agree (within 15 %), it stops reacting
//   and, as each target goes by, plans a tap for the middle of the next
//   one's window (expected after the same gap, as wide as the last), as long
//   as that is at least a reaction time away. Irregular arrivals (several
//   pieces out of step) leave it reacting.
// - Timing: every tap, reacted or planned, lands off by a normally drawn
//   error (mean 0).
// - Impatience: right after an obstacle has left the hammer, it sometimes
//   (earlyTapChance) taps a reaction time later without waiting for a target:
//   a wasted swing, or worse when the next obstacle follows close behind.
// - Tries: it swings at most triesPerLevel times in a run, then gives up.
//
// It draws from its own seeded generator, so the same seed plays the same
// run and the game's own random sequence is left alone.
#include <cstdint>
#include <random>

#include "app/autoplay.hpp"

namespace app {

struct HumanTraits {
    double reactionSeconds = 0.25;
    double reactionSpreadSeconds = 0.06;
    double timingErrorSeconds = 0.03;
    double earlyTapChance = 0.1;
    int triesPerLevel = 25;

    // The traits in the settings in force (humanReactionSeconds, ...).
    static HumanTraits fromSettings();
};

class HumanPlayer : public TapPolicy {
public:
    HumanPlayer(HumanTraits traits, std::uint64_t seed);

    void beginRun(double now) override;
    bool tapNow(engine::World& world, double now) override { return decide(lookUnderHammer(world), now); }
    // One frame with what the player sees given: true when it taps now.
    bool decide(SwingView view, double now);

    int taps() const { return taps_; }
    bool outOfTries() const { return taps_ >= traits_.triesPerLevel; }
    const HumanTraits& traits() const { return traits_; }

    // One draw each (they move the player's generator on).
    double drawReaction();
    double drawTimingError();

private:
    void plan(double at);
    bool chance(double p);

    HumanTraits traits_;
    std::mt19937_64 rng_;
    int taps_ = 0;
    double lastTap_ = -1;
    double tapAt_ = 0;
    bool planned_ = false;
    // What it saw in the previous frame, and the rhythm of the targets.
    bool sawTarget_ = false, sawObstacle_ = false;
    bool relook_ = false;  // it looks again once the swing is over
    double openedAt_ = -1, lastGap_ = 0, period_ = 0, lastWidth_ = 0;
};

}  // namespace app
