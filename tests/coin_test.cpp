// Coins and the coin pop-up through the real game scene: revealed coins fall,
// fly to the coin counter once the level's collect signal has come and gone,
// and are removed; the controller credits every revealed coin once, with a
// pop-up each; the pop-up rises and removes itself.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/player.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/camera.hpp"
#include "engine/tween/ease.hpp"
#include "engine/tween/tweener.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/FloatingText.hpp"
#include "tests/game_support.hpp"
#include "engine/audio/recording_player.hpp"

namespace {

using engine::Object;
using engine::Ref;
using engine::Vec3;

// The object a level's completion events run on (a breakable object, in the game).
struct EventHost : engine::Component {};

class CoinTest : public testsupport::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::audio::setPlayer(&sounds);
        s = &launch();
        gm = GameplayManager::_instance();
        ASSERT_NE(gm, nullptr);
        level = gm->levelBoardRef->allLevelGraphicParent.get();
        ASSERT_NE(level, nullptr);
        Object& floor = s->world().createObject("TestFloor", level);
        floor.setPosition(Vec3(0, -0.5f, 0));
        floor.addComponent<engine::physics::BoxCollider>().size = Vec3(30, 1, 30);
        host = &s->world().createObject("TestHost", level).addComponent<EventHost>();
        Coin_Test::canCollectAllCoins = false;
    }
    void TearDown() override {
        GameTest::TearDown();
        engine::audio::setPlayer(nullptr);
    }

    // A coin container as a breakable object holds one: inactive, with
    // inactive coins standing in a grid above the board.
    Object& container(int coins, Vec3 at) {
        Object& box = s->world().createObject("coinsParent", level);
        box.setPosition(at);
        box.setActive(false);
        const Object* coin = s->world().findTemplate("Coin");
        EXPECT_NE(coin, nullptr) << "the coin template";
        for (int i = 0; i < coins; ++i) {
            Object& c = s->world().instantiate(*coin, &box);
            c.setLocalPosition(Vec3((i % 6) * 0.45f - 1.1f, 0.2f * (i / 6), (i / 6) % 2 * 0.3f));
            c.setActive(false);
        }
        return box;
    }
    // What a break does with a container: shows it and its first n coins.
    std::vector<Ref<Object>> reveal(Object& box, int n) {
        box.setActive(true);
        std::vector<Ref<Object>> out;
        for (int i = 0; i < n; ++i) {
            box.child(static_cast<std::size_t>(i))->setActive(true);
            out.emplace_back(box.child(static_cast<std::size_t>(i)));
        }
        LevelRun::state().collectedCoinsTemp += n;
        return out;
    }
    static engine::physics::Rigidbody* body(const Ref<Object>& coin) {
        return coin ? coin->getComponent<engine::physics::Rigidbody>() : nullptr;
    }
    static bool flying(const Ref<Object>& coin) {
        const auto* rb = body(coin);
        // A flying coin passes through everything: its collider has left the physics world.
        const auto* collider = coin->getComponent<engine::Collider>();
        return rb && collider && rb->isKinematic && !rb->useGravity && collider->isTrigger && !collider->inPhysics();
    }
    static int count(const std::vector<Ref<Object>>& coins, bool (*pred)(const Ref<Object>&)) {
        int n = 0;
        for (const auto& c : coins) n += pred(c) ? 1 : 0;
        return n;
    }
    static bool alive(const Ref<Object>& o) { return static_cast<bool>(o); }

    // Runs frames until the game time reaches t, calling `each` after every frame.
    void runTo(double t, const std::function<void()>& each = {}) {
        // Steps while the next frame still ends at or before t, so the clock does not run past t;
        // the 1e-9 lets a frame that lands on t count despite rounding. With frames of 1/60 s,
        // going from 0 to 0.5 takes 30 steps. A t already behind the clock takes none.
        while (s->world().time().gameTime + app::Session::kFrameTime < t + 1e-9) {
            s->step();
            if (each) each();
        }
    }
    double now() const { return s->world().time().gameTime; }

    // The pop-ups under the level, by handle: each is seen as long as it lives.
    void notePopUps() {
        for (std::size_t i = 0; i < level->childCount(); ++i) {
            Object* o = level->child(i);
            if (!o->getComponent<FloatingText>() || !popUps.insert(o->handleId().index).second) continue;
            firstPopUpAt.push_back(o->position());
            popUpParents.push_back(o->parent());
        }
    }

    engine::audio::RecordingPlayer sounds;
    app::Session* s = nullptr;
    GameplayManager* gm = nullptr;
    Object* level = nullptr;
    // Routines are started on this object and not on the controller, so they can outlast the
    // controller.
    EventHost* host = nullptr;
    std::set<std::uint32_t> popUps;
    std::vector<Vec3> firstPopUpAt;
    std::vector<Object*> popUpParents;
};

TEST_F(CoinTest, RevealedCoinsFlyToTheCounterAndEachIsCreditedOnce) {
    Object& box = container(30, Vec3(0.5f, 1.2f, 0.5f));
    std::vector<Ref<Object>> hidden;
    for (std::size_t i = 26; i < 30; ++i) hidden.emplace_back(box.child(i));
    const auto coins = reveal(box, 26);
    const float startY = coins[0]->position().y;
    runTo(now() + 1.0);
    for (const auto& c : coins) {
        EXPECT_LT(c->position().y, startY - 0.2f) << "revealed coins fall with the pieces";
        EXPECT_GT(c->position().y, -0.1f) << "and land on the board";
    }

    const double t0 = now();
    sounds.clear();
    host->startRoutine(gm->DelayGameplayManager("coincollected", 2.5f));
    runTo(t0 + 2.4);
    EXPECT_FALSE(Coin_Test::canCollectAllCoins);
    EXPECT_EQ(count(coins, flying), 0);
    runTo(t0 + 2.6);
    EXPECT_TRUE(Coin_Test::canCollectAllCoins) << "raised when the event's wait ends";
    EXPECT_EQ(count(coins, flying), 0) << "coins wait half a second before they lift off";

    // Every coin lifts off in the same frame, once the first get-ready wait has lowered the signal.
    std::vector<double> liftOff(coins.size(), -1);
    std::vector<int> flightsSeen(coins.size(), 0);
    runTo(t0 + 3.3, [&] {
        notePopUps();
        for (std::size_t i = 0; i < coins.size(); ++i)
            if (coins[i] && flying(coins[i]) && liftOff[i] < 0) liftOff[i] = now();
    });
    EXPECT_FALSE(Coin_Test::canCollectAllCoins);
    for (std::size_t i = 0; i < coins.size(); ++i) {
        EXPECT_GT(liftOff[i], t0 + 2.95) << i;
        EXPECT_EQ(liftOff[i], liftOff[0]) << i;
        EXPECT_TRUE(engine::tween::tweener().isTweening(*coins[i])) << i;
    }

    // Two seconds later they stand where the counter shows on the screen, 10 units in front of the camera.
    const Object* counter = gm->coinCounterRef->coinCollectEndPosRef2d.get();
    const Vec3 px = Coin_Test::screenPixelsOf(*counter);
    const engine::Vec2 screen = engine::render::Camera::screenSize();
    EXPECT_GT(px.x, screen.x * 0.5f) << "the counter is at the top right";
    EXPECT_LT(px.y, screen.y * 0.15f);
    engine::render::Camera* cam = engine::render::Camera::main();
    ASSERT_NE(cam, nullptr);
    runTo(liftOff[0] + 2.1, [&] { notePopUps(); });
    for (const auto& c : coins) {
        ASSERT_TRUE(c) << "a flying coin stays 0.2 s at the counter";
        const Vec3 on = cam->worldToScreenPoint(c->position());
        EXPECT_NEAR(on.x, px.x, 0.5f);
        EXPECT_NEAR(on.y, px.y, 0.5f);
        EXPECT_NEAR(on.z, Coin_Test::kFlightDepth, 1e-3f);
    }
    runTo(liftOff[0] + 2.3, [&] { notePopUps(); });
    EXPECT_EQ(count(coins, alive), 0) << "removed 2.2 s after lift-off";
    for (const auto& c : hidden) {
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->activeSelf()) << "coins that were not revealed stay hidden";
    }

    runTo(now() + 1.5, [&] { notePopUps(); });
    EXPECT_EQ(gm->coinCounterRef->collectedCoins, 26) << "one coin credited per revealed coin";
    EXPECT_EQ(popUps.size(), 26u) << "with one pop-up each";
    const Vec3 popUpAt = gm->coinCounterRef->coinCollectEndPosRef3d->position();
    for (std::size_t i = 0; i < firstPopUpAt.size(); ++i) {
        EXPECT_EQ(popUpParents[i], level);
        EXPECT_NEAR(firstPopUpAt[i].x, popUpAt.x, FloatingText::kDrift + 1e-4f);
        EXPECT_NEAR(firstPopUpAt[i].z, popUpAt.z, 1e-4f);
    }
    std::size_t bunch = 0;
    for (const auto& r : sounds.requests()) bunch += r.clip == "coinBunchCollect";
    EXPECT_EQ(bunch, 1u);
    EXPECT_FALSE(Coin_Test::canCollectAllCoins);
}

TEST_F(CoinTest, CoinsRevealedAfterTheSignalStayWhereTheyFell) {
    Object& first = container(25, Vec3(-1, 1, 0));
    const auto early = reveal(first, 24);
    runTo(now() + 0.5);
    // Raised by hand, without the controller's routine, so the coins' own behaviour is tested
    // apart from the crediting.
    Coin_Test::canCollectAllCoins = true;
    runTo(now() + 0.7);
    EXPECT_FALSE(Coin_Test::canCollectAllCoins);
    EXPECT_EQ(count(early, flying), 24);

    Object& later = container(25, Vec3(1, 1, 0));
    const auto late = reveal(later, 24);
    // Four seconds is more than the half-second wait and the 2.2 s from lift-off to removal
    // together, so late coins that had followed the signal would be gone by now.
    runTo(now() + 4.0);
    EXPECT_EQ(count(early, alive), 0);
    EXPECT_EQ(count(late, alive), 24) << "the signal had come and gone";
    EXPECT_EQ(count(late, flying), 0);
}

TEST_F(CoinTest, ACoinRevealedWhileTheSignalIsUpLowersIt) {
    Object& first = container(25, Vec3(-1, 1, 0));
    const auto sawIt = reveal(first, 24);
    runTo(now() + 0.5);
    Coin_Test::canCollectAllCoins = true;
    // Three frames are enough for the coins to notice the signal and far too few for their
    // half-second wait to end.
    s->step(3);  // the first coins see the signal

    Object& second = container(25, Vec3(1, 1, 0));
    const auto missedIt = reveal(second, 24);
    // Checked before another frame runs: waking the new coins is enough to lower the signal.
    EXPECT_FALSE(Coin_Test::canCollectAllCoins) << "lowered by the new coins' creation";
    s->step();
    // The waiting coins leave as soon as the signal falls, whoever lowered it. Here that is four
    // frames after it rose, not half a second.
    EXPECT_EQ(count(sawIt, flying), 24) << "those that saw it fly at once";
    EXPECT_EQ(count(missedIt, flying), 0);
    runTo(now() + 3.0);
    EXPECT_EQ(count(sawIt, alive), 0);
    EXPECT_EQ(count(missedIt, alive), 24);
}

TEST_F(CoinTest, ASignalWithNoCoinsStaysUpUntilACoinComes) {
    Coin_Test::canCollectAllCoins = true;
    // Two seconds is four times the usual wait, which shows that the signal does not run out by
    // itself: a coin has to lower it.
    runTo(now() + 2.0);
    EXPECT_TRUE(Coin_Test::canCollectAllCoins);
    Object& box = container(25, Vec3(0, 1, 0));
    const auto coins = reveal(box, 24);
    // The first coin to wake takes the signal down, so none of the 24 gets to act on it.
    EXPECT_FALSE(Coin_Test::canCollectAllCoins);
    runTo(now() + 3.0);
    EXPECT_EQ(count(coins, alive), 24);
}

TEST_F(CoinTest, CoinsRevealedWhileCountingAreCountedToo) {
    struct Case {
        int before, added;
    };
    for (const Case c : {Case{0, 0}, Case{24, 0}, Case{24, 30}}) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.added));
        LevelRun::state().collectedCoinsTemp = c.before;
        gm->coinCounterRef->collectedCoins = 0;
        sounds.clear();
        const double t0 = now();
        engine::RoutineHandle h = host->startRoutine(gm->DelayGameplayManager("coincollected", 2.5f));
        runTo(t0 + 3.1);
        ASSERT_FALSE(sounds.clips().empty());
        EXPECT_EQ(sounds.clips().front(), "coinBunchCollect") << "the bunch sound, coins or none";
        LevelRun::state().collectedCoinsTemp += c.added;
        runTo(t0 + 6.0);
        EXPECT_FALSE(h.running());
        EXPECT_EQ(gm->coinCounterRef->collectedCoins, c.before + c.added);
        // Then a tick as the coins count in: none without coins, never two
        // in one frame nor closer than 0.03 s, so fewer ticks than coins.
        const std::vector<std::string> clips = sounds.clips();
        const auto ticks = std::count(clips.begin(), clips.end(), std::string("coin_tick"));
        EXPECT_EQ(static_cast<std::size_t>(ticks) + 1, clips.size()) << "only the bunch sound and ticks";
        if (c.before + c.added == 0) EXPECT_EQ(ticks, 0);
        else {
            EXPECT_GE(ticks, (c.before + c.added) / 4) << "the count is heard";
            EXPECT_LE(ticks, (c.before + c.added) / 3 + 1) << "ticks 0.03 s apart at the least, a coin each 0.01 s";
        }
        Coin_Test::canCollectAllCoins = false;
    }
}

TEST_F(CoinTest, ControllerGoneBeforeTheCountingEndsIsNoFault) {
    LevelRun::state().collectedCoinsTemp = 40;
    engine::RoutineHandle h = host->startRoutine(gm->DelayGameplayManager("coincollected", 2.5f));
    runTo(now() + 3.1);
    s->world().destroy(gm->object());
    runTo(now() + 1.0);
    EXPECT_FALSE(h.running());
}

// The pop-up rises 5 units with a small sideways drift, overshooting a
// little on the way, and goes after its delay, wherever it is then.
TEST_F(CoinTest, PopUpRisesAndRemovesItselfAfterItsDelay) {
    struct Case {
        float destroyDelay;
        double at;        // seconds after creation
        bool exists;
        double riseShare; // of the 5 units, or < 0 to skip
    };
    // The ease overshoots, so the middle of the rise is not simply half of the 5 units; the
    // expected share comes from the same ease function the engine offers.
    const double outBackHalf = engine::tween::evaluate(engine::tween::Ease::OutBack, 0.5);
    // Delays shorter than, equal to and longer than the one-second rise, looked at 0.05 s before
    // and after the end of each. A share of -1 leaves the height unchecked where just existence
    // matters.
    const Case cases[] = {
        {1.0f, 0.5, true, outBackHalf}, {1.0f, 0.95, true, -1},     {1.0f, 1.05, false, -1},
        {0.5f, 0.45, true, -1},         {0.5f, 0.55, false, -1},    // gone mid-rise
        {2.0f, 1.5, true, 1.0},         {2.0f, 1.95, true, 1.0},    {2.0f, 2.05, false, -1},  // still at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.destroyDelay) + " s, at " + std::to_string(c.at));
        Object& o = s->world().createObject("PopUp", level, true);
        o.setPosition(Vec3(3, 6, 4));
        // The place and the delay are set before wake() starts the component, so the rise begins
        // from (3, 6, 4) and the chosen delay is the one that counts.
        o.addComponent<FloatingText>().destroyDelay = c.destroyDelay;
        s->world().wake(o);
        // The pop-up removes itself during the steps, after which the reference o is no longer
        // valid; the handle can still be asked.
        Ref<Object> popUp(&o);
        // Rounded, not cut off: a quotient that comes out a hair below a whole number would
        // otherwise lose a frame.
        s->step(static_cast<int>(std::lround(c.at / app::Session::kFrameTime)));
        EXPECT_EQ(static_cast<bool>(popUp), c.exists);
        if (popUp) {
            // The time share is capped at 1 for looks taken after the rise has ended, and the
            // bound does not drop below the full drift.
            const Vec3 p = popUp->position();
            // The drift eases out with the rise, so it may overshoot as much as the rise does.
            const double driftShare = std::max(1.0, engine::tween::evaluate(engine::tween::Ease::OutBack, std::min(c.at / FloatingText::kRiseTime, 1.0)));
            EXPECT_LE(std::abs(p.x - 3), FloatingText::kDrift * driftShare + 1e-4);
            EXPECT_NEAR(p.z, 4, 1e-4f);
            if (c.riseShare >= 0) {
                EXPECT_NEAR(p.y, 6 + FloatingText::kRise * c.riseShare, 1e-3);
            }
            // A pop-up that is still alive is removed, with a frame for the removal to take
            // effect, before the next case makes its own.
            s->world().destroy(*popUp);
            s->step();
        }
    }
}

TEST_F(CoinTest, PopUpTemplateIsThePopUpOfEveryCreditedCoin) {
    ASSERT_TRUE(gm->coinCounterRef->popUpTextPrefab);
    const Object* prefab = gm->coinCounterRef->popUpTextPrefab.get();
    ASSERT_NE(prefab->getComponent<FloatingText>(), nullptr);
    gm->CreateEfxFunc(Vec3(1, 2, 3), "coincollected");
    gm->CreateEfxFunc(Vec3(1, 2, 3), "coinCollected");
    notePopUps();
    EXPECT_EQ(popUps.size(), 1u) << "effect kinds are compared exactly";
    EXPECT_EQ(gm->coinCounterRef->collectedCoins, 1);
    ASSERT_EQ(firstPopUpAt.size(), 1u);
    EXPECT_EQ(firstPopUpAt[0], Vec3(1, 2, 3));
}

}  // namespace
