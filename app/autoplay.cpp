#include "app/autoplay.hpp"

#include <unistd.h>

#include "app/session.hpp"
#include "engine/services/web_probe.hpp"
#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "services/AdManager.hpp"
#include "engine/gui/button.hpp"

namespace app {
namespace {

// A swing takes 0.05 s; the bot leaves a little more between taps.
constexpr double kTapGap = 0.08;
// A player reads the level-end panel for a moment before pressing on.
constexpr double kPanelPause = 1.0;
// ... and sees the main menu before pressing play (never in the scene's very
// first frame, before its components have started).
constexpr double kMenuPause = 0.25;
// After a video the service's last events reach the run within a few frames.
constexpr double kSettle = 0.2;

template <class T>
T* inAncestors(engine::Object* o) {
    for (; o; o = o->parent())
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

void collectColliders(engine::Object& o, std::vector<engine::Collider*>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (auto* col = dynamic_cast<engine::Collider*>(c.get()); col && col->enabled()) out.push_back(col);
    for (std::size_t i = 0; i < o.childCount(); ++i) collectColliders(*o.child(i), out);
}

bool shown(const engine::Ref<engine::Object>& o) { return o && o->activeInHierarchy(); }

bool takesPresses(const engine::Ref<engine::Object>& o) {
    const auto* b = o ? o->getComponent<engine::gui::Button>() : nullptr;
    return shown(o) && b && b->interactable;
}

}  // namespace

Autoplay::Autoplay(Session& session, int levels, std::FILE* out, bool takeOffers, TapPolicy* policy)
    : session_(session), levels_(levels), out_(out), policy_(policy ? policy : &perfect_), takeOffers_(takeOffers) {}

SwingView lookUnderHammer(engine::World& world) {
    SwingView view;
    PlayerController* hammer = PlayerController::_instance();
    engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(world);
    if (!hammer || !physics || !hammer->hammerHitLastPosRef) return view;
    engine::Object& root = hammer->object();
    std::vector<engine::Collider*> colliders;
    collectColliders(root, colliders);
    if (colliders.empty()) return view;  // no head
    // Breakables and obstacles stand or are moved by code; the shards and
    // coins that the simulation moves are never what a swing is for.
    for (engine::Collider* c : physics->overlapAt(colliders, root, root.position(), hammer->hammerHitLastPosRef->rotation(),
                                                  /*dynamicBodies=*/false)) {
        engine::Object* o = &c->object();
        if (inAncestors<NonBreakable>(o) && NonBreakable::onlyOnce) view.obstacle = true;
        if (BreakableObject* b = inAncestors<BreakableObject>(o); b && b->onlyOnce) view.breakable = true;
    }
    return view;
}

bool Autoplay::swingWouldHit(engine::World& world) {
    const SwingView view = lookUnderHammer(world);
    return view.breakable && !view.obstacle;
}

bool PerfectPlayer::tapNow(engine::World& world, double now) {
    if (now - lastTap_ < kTapGap || !Autoplay::swingWouldHit(world)) return false;
    lastTap_ = now;
    return true;
}

std::size_t Autoplay::residentBytes() {
    // Linux and Android: the second field of statm is the resident size in pages.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    std::fclose(f);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read && page > 0 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(page) : 0;
}

void Autoplay::beginRun(double now) {
    phase_ = Phase::menu;
    startedAt_ = endedAt_ = now;
    taps_ = 0;
    armed_ = false;
    panelAt_ = -1;
    coinsTaken_ = reviveTaken_ = false;
}

void Autoplay::onInput(engine::World& world) {
    if (done_ || world.activeSceneIndex() != 1) return;
    GameplayManager* gm = GameplayManager::_instance();
    // The bot reads the panel and the coin count off the run's parts.
    if (!gm || !gm->levelEndRef || !gm->coinCounterRef) return;
    const double now = world.time().gameTime;
    if (level_.get() != gm) {
        // A fresh game scene: the next level, or the same one again.
        if (phase_ == Phase::leaving && won_ >= levels_) {
            stop(false);
            return;
        }
        level_ = gm;
        beginRun(now);
    }

    switch (phase_) {
    case Phase::menu:
        if (now - startedAt_ < kMenuPause) return;
        if (session_.press("PlayBtnFunc")) {
            startedAt_ = now;
            phase_ = Phase::running;
        } else {
            // Something stands over the menu (the new-skin pop-up, a
            // message): the back key closes it, as a player would.
            engine::input::input().backKey();
        }
        return;
    case Phase::running:
        if (!armed_) {
            armed_ = LevelRun::state().canManualControl;  // the input opens a moment after play
            if (!armed_) return;
            policy_->beginRun(now);
        }
        if (LevelRun::state().isLevelFinish) {
            // The target is met: the coins fly in, and the run is won when the input closes.
            if (!LevelRun::state().canManualControl) {
                endedAt_ = now;
                phase_ = Phase::won;
                return;
            }
        } else if (!LevelRun::state().canManualControl) {
            // The input closed before the target: the hammer broke on an obstacle.
            endedAt_ = now;
            phase_ = Phase::lost;
            return;
        }
        if (policy_->tapNow(world, now)) {
            engine::input::input().tapThisFrame(engine::input::input().screenSize() * 0.5f);
            ++taps_;
        }
        return;
    case Phase::won: {
        // The celebration ends with the panel and its next-level button.
        if (!shown(gm->levelEndRef->nextLevelBtn) || !lingered(now)) return;
        if (takeOffers_ && !coinsTaken_ && takesPresses(gm->levelEndRef->coins2xBtn)) {
            coinsTaken_ = true;
            takeOffer(Offer::coins2x, "coins2XBtnFunc", Phase::won);
            return;
        }
        const int level = StaticChecks::currentLevel;
        if (!session_.press("NextLevelBtnFunc")) return;
        phase_ = Phase::leaving;
        // Reported as it leaves, with every coin the level credited on the way out.
        report(true, level);
        return;
    }
    case Phase::lost:
        // A break that reached the target after the hammer broke still wins.
        if (LevelRun::state().isLevelFinish) {
            phase_ = Phase::won;
            return;
        }
        if (takeOffers_ && !reviveTaken_ && gm->levelEndRef->canRevive && shown(gm->levelEndRef->reviveBtn) && lingered(now)) {
            reviveTaken_ = true;
            takeOffer(Offer::revive, "ReviveBtnFunc", Phase::lost);
            return;
        }
        // The revive offer runs out; then the lost run's replay button.
        if (gm->runLost() && shown(gm->levelEndRef->replayBtn)) {
            if (!lingered(now)) return;
            report(false, StaticChecks::currentLevel);
            if (lostInARow_ >= kLostRunsInARow) {
                std::fprintf(out_, "autoplay: level %d lost %d times in a row; stopping\n", StaticChecks::currentLevel,
                             lostInARow_);
                stop(true);
                return;
            }
            if (session_.press("ReplayBtnFunc")) phase_ = Phase::leaving;
        }
        return;
    case Phase::watching:
        watch(now);
        return;
    case Phase::leaving:
        return;
    }
}

bool Autoplay::takeOffer(Offer offer, std::string_view handler, Phase back) {
    const GameplayManager* gm = level_.get();
    coinsBefore_ = gm && gm->coinCounterRef ? gm->coinCounterRef->collectedCoins : 0;
    if (!session_.press(handler)) return false;
    offer_ = offer;
    back_ = back;
    sawVideo_ = false;
    quietSince_ = -1;
    ++offersTaken_;
    phase_ = Phase::watching;
    return true;
}

void Autoplay::watch(double now) {
    const AdManager* ads = AdManager::_instance();
    const engine::services::RewardedVideo::Playback video = ads ? ads->playback() : engine::services::RewardedVideo::Playback{};
    if (video.playing || engine::services::probeDesk().pending()) {
        // The press waits for the probe's answer first, then the video plays
        // to the end: the reward is paid there; a close only once nothing is left.
        sawVideo_ = sawVideo_ || video.playing;
        quietSince_ = -1;
        if (video.secondsLeft <= 0 && video.closeAvailable) session_.press("CloseRewardedVideoBtnFunc");
        return;
    }
    if (quietSince_ < 0) quietSince_ = now;
    if (now - quietSince_ >= kSettle) settleOffer();
}

void Autoplay::settleOffer() {
    GameplayManager* gm = level_.get();
    if (!gm || !gm->levelEndRef || !gm->coinCounterRef) return;
    const int level = StaticChecks::currentLevel;
    const char* unpaid = sawVideo_ ? "nothing paid (closed early)" : "nothing paid (no video played)";
    phase_ = back_;
    if (offer_ == Offer::coins2x) {
        const bool paid = gm->coinsMultiplied();
        if (paid) {
            ++offersPaid_;
            std::fprintf(out_, "level %d: took 2X COINS, %d coins became %d\n", level, coinsBefore_, gm->coinCounterRef->collectedCoins);
        } else {
            std::fprintf(out_, "level %d: took 2X COINS, %s\n", level, unpaid);
        }
    } else if (!shown(gm->levelEndRef->levelPassFailMenuParent)) {
        // Revived: the countdown runs, and the run goes on once the input opens.
        ++offersPaid_;
        std::fprintf(out_, "level %d: took REVIVE, revived\n", level);
        phase_ = Phase::running;
        armed_ = false;
        panelAt_ = -1;
    } else {
        std::fprintf(out_, "level %d: took REVIVE, %s\n", level, unpaid);
    }
    std::fflush(out_);
}

bool Autoplay::lingered(double now) {
    if (panelAt_ < 0) panelAt_ = now;
    return now - panelAt_ >= kPanelPause;
}

void Autoplay::report(bool won, int level) {
    const GameplayManager* gm = level_.get();
    const int coins = gm && gm->coinCounterRef ? gm->coinCounterRef->collectedCoins : 0;
    std::fprintf(out_, "level %d: %s in %.1f s, %d taps, %d/%d broken, %d coins revealed, %d credited\n", level,
                 won ? "won" : "lost", endedAt_ - startedAt_, taps_, LevelRun::state().brokenObjCount,
                 LevelRun::state().minObjBreakToCompleteLevel, LevelRun::state().collectedCoinsTemp, coins);
    std::fflush(out_);
    ++runs_;
    if (won) {
        ++won_;
        lostInARow_ = 0;
        coins_ += coins;
        if (won_ % kMemoryEvery == 0)
            if (const std::size_t bytes = residentBytes())
                std::fprintf(out_, "autoplay: %d levels won, %.1f MB resident\n", won_, static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else {
        ++lostInARow_;
    }
}

void Autoplay::stop(bool failed) {
    done_ = true;
    failed_ = failed;
    std::fprintf(out_, "autoplay: %d of %d levels won in %d runs, %d coins collected, %d coins in all, %.1f s of game time\n",
                 won_, levels_, runs_, coins_, StaticChecks::totalCoins, session_.world().time().gameTime);
    if (takeOffers_) std::fprintf(out_, "autoplay: %d offers taken, %d paid\n", offersTaken_, offersPaid_);
    std::fflush(out_);
}

}  // namespace app
