#pragma once
// The bot behind --autoplay: it plays through the real game as a player
// would. It presses play, and taps whenever a swing now would meet a
// breakable object and no obstacle (it asks the physics what lies under the
// hammer's hit pose). When a run ends it prints one line:
//   level L: won|lost in T s, K taps, B/G broken, R coins revealed, C credited
// (a won level credits every coin it revealed; a lost run credits none).
// After a won level it presses next level, after a lost run it waits for
// the revive offer to run out and presses replay, until it has won the
// levels it was asked for; then it prints the totals. Five lost runs in a
// row on one level stop it (failed()). Every 1,000 levels won it prints the
// memory the process holds, so a long run shows whether anything piles up:
//   autoplay: 1000 levels won, 61.4 MB resident
//
// With `takeOffers` it also presses 2X COINS after every win and REVIVE after
// every lost run, watches each video to its end (closing it only when the
// video ends with its close button up) and prints what the offer paid:
//   level L: took 2X COINS, 30 coins became 150
//   level L: took REVIVE, revived | nothing paid (no video played|closed early)
#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/core/handle.hpp"
#include "engine/core/world.hpp"

class GameplayManager;

namespace app {

class Session;

// What a swing in this frame would meet at the hammer's hit pose.
struct SwingView {
    bool breakable = false;
    bool obstacle = false;
};
SwingView lookUnderHammer(engine::World& world);

// Decides, frame by frame while the run's input is open, when the bot taps:
// the perfect player below, or the human-like one (app/human_player).
class TapPolicy {
public:
    virtual ~TapPolicy() = default;
    virtual void beginRun(double /*now*/) {}
    virtual bool tapNow(engine::World& world, double now) = 0;
};

// Taps whenever a swing now would meet a breakable and no obstacle.
class PerfectPlayer : public TapPolicy {
public:
    void beginRun(double) override { lastTap_ = -1; }
    bool tapNow(engine::World& world, double now) override;

private:
    double lastTap_ = -1;
};

class Autoplay : public engine::FrameHooks {
public:
    static constexpr int kLostRunsInARow = 5;
    static constexpr int kMemoryEvery = 1000;  // levels won between memory lines

    // `policy` taps for it (the perfect player when null); it must outlive the bot.
    Autoplay(Session& session, int levels, std::FILE* out, bool takeOffers = false, TapPolicy* policy = nullptr);

    void onInput(engine::World& world) override;

    bool done() const { return done_; }
    // Stopped on a level it kept losing.
    bool failed() const { return failed_; }
    int levelsWon() const { return won_; }
    int runs() const { return runs_; }

    // A swing in this frame would meet a breakable and no obstacle.
    static bool swingWouldHit(engine::World& world);
    // The process's resident memory in bytes (0 where it cannot be read).
    static std::size_t residentBytes();

private:
    enum class Phase { menu, running, won, lost, watching, leaving };
    enum class Offer { coins2x, revive };
    void beginRun(double now);
    void report(bool won, int level);
    // True once the level-end panel has been read for a moment.
    bool lingered(double now);
    void stop(bool failed);
    // Presses an offer's button and watches what it brings.
    bool takeOffer(Offer offer, std::string_view handler, Phase back);
    void watch(double now);
    void settleOffer();

    Session& session_;
    int levels_;
    std::FILE* out_;
    bool done_ = false, failed_ = false;
    int won_ = 0, runs_ = 0, lostInARow_ = 0, coins_ = 0;

    // The run under way, on the level scene of this controller.
    engine::Ref<GameplayManager> level_;
    Phase phase_ = Phase::menu;
    double startedAt_ = 0, endedAt_ = 0;
    PerfectPlayer perfect_;
    TapPolicy* policy_;
    int taps_ = 0;
    bool armed_ = false;  // the input has opened in this run
    double panelAt_ = -1;  // when the level-end panel was first seen

    // The offers.
    bool takeOffers_ = false;
    bool coinsTaken_ = false, reviveTaken_ = false;  // in this level
    Offer offer_ = Offer::coins2x;
    Phase back_ = Phase::won;   // where the bot goes on once the offer settled
    int coinsBefore_ = 0;
    bool sawVideo_ = false;
    double quietSince_ = -1;     // since when no video has played
    int offersTaken_ = 0, offersPaid_ = 0;
};

}  // namespace app
