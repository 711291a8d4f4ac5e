// Breakable objects and obstacles through the real game scene run headless:
// what a break shows, sounds and counts, the level won at exactly the
// target, the coins a break reveals, and the obstacles' one contact per life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/player.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tweener.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/NonBreakable.hpp"
#include "objects/RotateContinueTween.hpp"
#include "objects/pathCustomTween.hpp"
#include "player/PlayerController.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::Object;
using engine::Quat;
using engine::Vec3;

// The win test picks from this list with i % 7, so its length and that divisor must change
// together.
const char* const kBreakables[] = {"BreakableClayNormal", "BreakableClayFat",    "BreakableClayBig",
                                   "BreakableGlassNormal", "BreakableGlassBig", "BreakableWoodBox",
                                   "BreakableWoodBarrel"};

// A test calls startRun, places templates in the live scene, then touches them in one of two ways.
// swing sends the real hammer down on whatever stands at strikeSpot, with its sound and its
// routine. probe makes a bare tagged contact anywhere on the board, so neither of those mixes into
// what the test measures.
class BreakableTest : public testsupport::SoundGameTest {
protected:

    // The run under way: the game scene with physics, play pressed, input open.
    void startRun(int target) {
        // Every run plays level 1, whatever the run before it won and stored.
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 1}});
        app::Session& s = launch();
        ASSERT_TRUE(s.press("PlayBtnFunc"));
        // Input opens some frames after the press. The bound of 30 turns a run that never opens
        // into a failed assertion instead of an endless loop.
        for (int i = 0; i < 30 && !LevelRun::state().canManualControl; ++i) s.step();
        ASSERT_TRUE(LevelRun::state().canManualControl);
        // Set only now that the run is open, so the test's count and target replace what the level
        // brought. A target far above the planned breaks keeps the level from being won midway.
        LevelRun::state().brokenObjCount = 0;
        LevelRun::state().minObjBreakToCompleteLevel = target;
        // Fetched anew for each run: the pointer belongs to the session just launched, and one
        // from an earlier run must not be used.
        hammer = PlayerController::_instance();
        ASSERT_NE(hammer, nullptr);
    }
    engine::World& world() { return session->world(); }
    // The world owns the object and the caller gets a reference, valid until it is destroyed. The
    // one step gives the new object a frame before anything touches it.
    Object& place(const std::string& templateName, const Vec3& at) {
        const Object* t = world().findTemplate(templateName);
        EXPECT_NE(t, nullptr) << templateName;
        Object& o = world().instantiate(*t, at, Quat(1, 0, 0, 0));
        session->step();
        return o;
    }
    // Where the head's middle stands in the hit pose.
    Vec3 strikeSpot() const {
        // `turn` is the rotation that leads from the hammer's present pose to the hit pose.
        // Applied to the offset from the hammer's origin to the head, it gives the head's place
        // after the swing without swinging. If the hammer already stood in the hit pose, `turn`
        // would be the identity and the result the head's own position.
        const Object& h = hammer->object();
        const Object* head = h.find("Top_Breakable");
        const Quat turn = hammer->hammerHitLastPosRef->rotation() * glm::inverse(h.rotation());
        return h.position() + turn * (head->position() - h.position());
    }
    // A swing of the hammer, and the frames until it is back at rest.
    void swing() {
        session->tapAt(0);
        session->step(4);
    }
    // A tagged probe moved onto `target` and taken away again: a contact
    // that is not the hammer's.
    void probe(const std::string& tag, const Object& target) {
        // The probe spends two frames 20 units above the target before it is moved there, so the
        // overlap begins as a fresh contact. It is destroyed afterwards, so it cannot touch what
        // the test places next.
        Object& p = world().createObject("Probe");
        p.tag = tag;
        auto& c = p.addComponent<engine::physics::BoxCollider>();
        c.isTrigger = true;
        c.size = Vec3(0.3f);
        p.setPosition(target.position() + Vec3(0, 20, 0));
        session->step(2);
        // The position is read again here, since the target may have moved during the two frames.
        p.setPosition(target.position());
        session->step(2);
        world().destroy(p);
        session->step();
    }
    std::vector<std::string> clips() const { return sounds.clips(); }
    // The component is dereferenced unchecked, so `o` must come from a template that carries a
    // BreakableObject.
    static BreakableObject& breakable(Object& o) { return *o.getComponent<BreakableObject>(); }

    // Null until startRun has run; borrowed from the session's world.
    PlayerController* hammer = nullptr;
};

TEST_F(BreakableTest, EachKindShowsItsLookAndBreaksWithItsOwnSound) {
    struct Case {
        const char* templateName;
        const char* clip;
    };
    const Case cases[] = {
        {"BreakableClayNormal", "ClayBrokeNormal"}, {"BreakableClayFat", "clayBrokeFat"},
        {"BreakableClayBig", "clayBrokeBig"},       {"BreakableGlassNormal", "GlassBrokeNormal"},
        {"BreakableGlassBig", "GlassBrokeBig"},     {"BreakableWoodBox", "WoodBox"},
        {"BreakableWoodBarrel", "WoodBarrel"},
    };
    // Seven breaks stay far below 100, so no kind wins the level and starts its events.
    startRun(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        Object& o = place(c.templateName, strikeSpot());
        // Intact: only the look shows.
        Object* look = nullptr;
        Object* coins = nullptr;
        std::vector<Object*> pieces;
        for (std::size_t i = 0; i < o.childCount(); ++i) {
            Object* child = o.child(i);
            // Covers the children of each role at once: the one tagged singlemesh must be active,
            // while the coin container and the pieces must not.
            EXPECT_EQ(child->activeSelf(), child->tag == "singlemesh") << child->name;
            if (child->tag == "singlemesh") look = child;
            else if (child->name == "coinsParent") coins = child;
            else pieces.push_back(child);
        }
        ASSERT_NE(look, nullptr);
        ASSERT_NE(coins, nullptr);
        // A break reveals at least 24 coins and fewer than the container holds, so a container
        // needs more than 24.
        EXPECT_GT(coins->childCount(), 24u);
        EXPECT_GE(pieces.size(), 6u) << "fracture pieces";

        const int before = LevelRun::state().brokenObjCount;
        // Emptied just before the swing, so the exact list below fails on an extra sound as well
        // as on a missing one.
        sounds.clear();
        swing();
        EXPECT_EQ(clips(), std::vector<std::string>({"puck_release", c.clip}));
        EXPECT_EQ(LevelRun::state().brokenObjCount, before + 1);
        // The flag starts true and drops at the break; from then on a further contact is ignored.
        EXPECT_FALSE(breakable(o).onlyOnce);
        for (std::size_t i = 0; i < look->childCount(); ++i) EXPECT_FALSE(look->child(i)->activeSelf());
        for (Object* p : pieces) EXPECT_TRUE(p->activeInHierarchy()) << p->name;
        EXPECT_TRUE(o.getComponent<engine::physics::Fracture>()->shattered());

        // A second touch of a broken object does nothing (its own collider
        // went with the break, so the contact is made by hand).
        sounds.clear();
        const int coinsBefore = LevelRun::state().collectedCoinsTemp;
        // Uses the hammer head's own collider, the one that would break an intact object, so only
        // the spent state can explain that nothing happens.
        breakable(o).onTriggerContact(*hammer->object().find("Top_Breakable")->getComponent<engine::Collider>());
        EXPECT_TRUE(clips().empty());
        EXPECT_EQ(LevelRun::state().brokenObjCount, before + 1);
        EXPECT_EQ(LevelRun::state().collectedCoinsTemp, coinsBefore);
        world().destroy(o);  // out of the way of the next kind
        session->step();
    }
}

TEST_F(BreakableTest, TheFirstMaterialFlagSetPicksTheSound) {
    struct Case {
        const char* name;
        bool clayNormal, glassBig, woodBarrel;
        std::vector<std::string> clips;
    };
    // The flags are tried in a fixed order and the first one set decides: clayNormal comes before
    // glassBig, and glassBig before woodBarrel. With clayNormal and glassBig both set, only
    // ClayBrokeNormal plays.
    const Case cases[] = {
        {"no flag: no sound", false, false, false, {}},
        {"normal clay left set wins", true, true, false, {"ClayBrokeNormal"}},
        {"big glass before the barrel", false, true, true, {"GlassBrokeBig"}},
    };
    startRun(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object& o = place("BreakableWoodBox", Vec3(0, 0.7f, 6));
        BreakableObject& b = breakable(o);
        // Cleared so that only the flags of the case can choose the sound.
        b.woodBox = false;
        b.clayNormal = c.clayNormal;
        b.glassBig = c.glassBig;
        b.woodBarrel = c.woodBarrel;
        const int before = LevelRun::state().brokenObjCount;
        sounds.clear();
        // A probe rather than a swing: the hammer's puck_release would otherwise stand in the
        // list, and the case without a flag could not expect silence.
        probe("Player", o);
        EXPECT_EQ(clips(), c.clips);
        EXPECT_EQ(LevelRun::state().brokenObjCount, before + 1) << "it breaks with or without a sound";
        world().destroy(o);
        session->step();
    }
}

TEST_F(BreakableTest, OnlyTheHammersTagBreaksAnything) {
    struct Case {
        const char* tag;
        bool breaks;
    };
    // The tag must match exactly: "player" differs only in case and breaks nothing.
    const Case cases[] = {{"Player", true}, {"", false}, {"player", false}, {"puck", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tag \"") + c.tag + "\"");
        // A new run for each case, because the breaking case closes the input and uses up the
        // obstacles' shared flag.
        startRun(100);
        // Box and mine stand 6 units apart, so the 0.3 wide probe on one cannot reach the other.
        Object& box = place("BreakableWoodBox", Vec3(-3, 0.7f, 6));
        Object& mine = place("ObstacleMine", Vec3(3, 0.7f, 6));
        probe(c.tag, box);
        probe(c.tag, mine);
        EXPECT_EQ(!breakable(box).onlyOnce, c.breaks);
        EXPECT_EQ(LevelRun::state().brokenObjCount, c.breaks ? 1 : 0);
        // This flag is static, one for all obstacles, so it is read from the class and not from
        // the mine.
        EXPECT_EQ(!NonBreakable::onlyOnce, c.breaks);
        EXPECT_EQ(LevelRun::state().canManualControl, !c.breaks) << "an obstacle contact closes the input";
        end();
    }
}

TEST_F(BreakableTest, TheLevelIsWonOnlyAtTheBreakThatEqualsTheTarget) {
    struct Case {
        const char* name;
        int target;
        int alreadyBroken;
        int breaks;
        int winningBreak;  // 1-based; 0: none
    };
    // The win is a test for equality, not for "at least". With target 2 and nothing broken, break
    // 2 wins, while breaks 3 and 4 only raise the count. Starting from 3 with the same target, two
    // breaks give 4 and 5, which never equal 2.
    const Case cases[] = {
        {"target of one", 1, 0, 1, 1},
        {"the third of three", 3, 0, 3, 3},
        {"breaks after the target count on and start nothing", 2, 0, 4, 2},
        {"a count already past the target never wins", 2, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRun(c.target);
        LevelRun::state().brokenObjCount = c.alreadyBroken;
        // An obstacle elsewhere on the board: it goes when the level is won.
        const engine::Ref<Object> mine(&place("ObstacleMine", Vec3(3, 0.7f, 5)));
        int coins = 0;
        double wonAt = -1;
        for (int i = 1; i <= c.breaks; ++i) {
            Object& o = place(kBreakables[i % 7], strikeSpot());
            // Taken before the tap, so the difference below includes the swing's own routine.
            // Level events still running from an earlier winning break are in both numbers and
            // cancel out.
            const std::size_t routinesBefore = world().routines().runningCount();
            session->tapAt(0);
            session->step();
            EXPECT_EQ(LevelRun::state().brokenObjCount, c.alreadyBroken + i);
            // totalCoinsToSpawn holds what this break revealed, so the sum must match the run's
            // counter after each break, including those after the win.
            coins += breakable(o).totalCoinsToSpawn;
            EXPECT_EQ(LevelRun::state().collectedCoinsTemp, coins) << "break " << i;
            // The swing routine ends with the next frame; the winning break
            // starts the two level events, hosted by the object itself.
            const std::size_t started = world().routines().runningCount() - routinesBefore;
            if (i == c.winningBreak) {
                // One swing routine plus the two level events.
                EXPECT_EQ(started, 3u) << "break " << i;
                EXPECT_TRUE(LevelRun::state().isLevelFinish) << "in the frame of the winning break";
                wonAt = world().time().gameTime;
            } else {
                EXPECT_EQ(started, 1u) << "break " << i;
                // False before the winning break and true after it; a case with no winning break
                // expects false throughout.
                EXPECT_EQ(LevelRun::state().isLevelFinish, c.winningBreak != 0 && i > c.winningBreak);
            }
            // Lets the swing's routine end, so that it is not counted in the next break's starting
            // number.
            session->step(3);
            EXPECT_EQ(static_cast<bool>(mine), !LevelRun::state().isLevelFinish) << "obstacles go once the level is won";
        }
        // The shards and coins may fall where they like unseen: the timing
        // below needs no physics steps.
        world().time().fixedDeltaTime = 1000.0f;
        if (c.winningBreak == 0) {
            // Six seconds at 60 frames a second, past both the 2.5 s and the 5 s mark, so events
            // started by mistake would show.
            session->step(6 * 60);
            EXPECT_TRUE(LevelRun::state().canManualControl);
            EXPECT_FALSE(Coin_Test::canCollectAllCoins);
        } else {
            // Coins are called at 2.5 s, the input closes at 5 s.
            session->runUntil(wonAt + 2.49);
            EXPECT_FALSE(Coin_Test::canCollectAllCoins);
            session->runUntil(wonAt + 2.52);
            EXPECT_TRUE(Coin_Test::canCollectAllCoins);
            session->runUntil(wonAt + 4.98);
            EXPECT_TRUE(LevelRun::state().canManualControl);
            session->runUntil(wonAt + 5.05);
            EXPECT_FALSE(LevelRun::state().canManualControl);
        }
        end();
    }
}

TEST_F(BreakableTest, ABreakRevealsBetween24AndTheContainersCoins) {
    // Three rounds of seven kinds and the two cases below make 23 breaks, far from the target of
    // 1000.
    startRun(1000);
    int total = 0;
    for (int round = 0; round < 3; ++round) {
        for (const char* name : kBreakables) {
            SCOPED_TRACE(name);
            Object& o = place(name, strikeSpot());
            Object* container = o.find("coinsParent");
            ASSERT_NE(container, nullptr);
            for (std::size_t i = 0; i < container->childCount(); ++i) EXPECT_FALSE(container->child(i)->activeSelf());
            swing();
            const int n = breakable(o).totalCoinsToSpawn;
            EXPECT_GE(n, 24);
            // Strictly fewer than the container holds: one with 30 coins could reveal 24 to 29.
            EXPECT_LT(n, static_cast<int>(container->childCount()));
            EXPECT_TRUE(container->activeInHierarchy());
            // The revealed coins are the first n children in order; the rest stay inactive.
            for (std::size_t i = 0; i < container->childCount(); ++i)
                EXPECT_EQ(container->child(i)->activeSelf(), static_cast<int>(i) < n) << "coin " << i;
            total += n;
            world().destroy(o);
            session->step();
        }
    }
    EXPECT_EQ(LevelRun::state().collectedCoinsTemp, total);

    // A container that holds fewer reveals and counts what it has; none, nothing.
    struct Case {
        const char* name;
        int keep;  // coins left in the container; -1 removes it
        int revealed;
    };
    // Ten lies below the usual minimum of 24, so the amount has to be capped at what is there, and
    // the run's counter must rise by the capped amount.
    const Case cases[] = {{"ten coins", 10, 10}, {"no container", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object& o = place("BreakableClayNormal", strikeSpot());
        Object* container = o.find("coinsParent");
        if (c.keep < 0) {
            world().destroy(*container);
        } else {
            // The index runs on while children are being destroyed, which relies on destroy
            // leaving the list as it is until the next step. If children went at once, the rest
            // would move up and every second one would be skipped.
            for (std::size_t i = static_cast<std::size_t>(c.keep); i < container->childCount(); ++i)
                world().destroy(*container->child(i));
        }
        session->step();
        const int before = LevelRun::state().collectedCoinsTemp;
        swing();
        EXPECT_EQ(breakable(o).totalCoinsToSpawn, c.revealed);
        EXPECT_EQ(LevelRun::state().collectedCoinsTemp, before + c.revealed);
        world().destroy(o);
        session->step();
    }
}

TEST_F(BreakableTest, ABreakStopsThePathMotionAndTheSpin) {
    startRun(100);
    Object& o = place("BreakableClayFat", Vec3(0, 0.7f, 5));
    // A spinning object, as a block set makes one.
    auto& path = o.addComponent<pathCustomTween>();
    path.canSelfRotate = true;
    path.rotationDirection = "y";
    auto& spin = o.addComponent<RotateContinueTween>();
    spin.setEnabled(false);
    session->step(5);
    auto& tweens = engine::tween::tweener();
    // The handle is kept from before the break, so the check afterwards asks about this very tween
    // and not about whichever the object has then.
    const engine::tween::TweenId running = tweens.firstOf(o);
    ASSERT_TRUE(running);
    ASSERT_TRUE(tweens.isRunning(running));
    probe("Player", o);
    EXPECT_FALSE(path.enabled());
    EXPECT_FALSE(tweens.isRunning(running));
    const Quat held = o.rotation();
    session->step(10);
    // The dot product of two unit quaternions is the cosine of half the angle between them. Its
    // absolute value is taken because q and -q are the same rotation. The limit allows a turn of
    // about 0.16 degrees.
    EXPECT_GT(std::abs(glm::dot(o.rotation(), held)), 0.999999f) << "the spin stands still";
}

TEST_F(BreakableTest, ObstaclesBreakTheHammerOncePerLife) {
    struct Case {
        const char* name;
        bool restoreBetween;
        bool newObstacleBetween;
        bool secondBreaks;
    };
    // The first contact uses up the flag that all obstacles share, so a different obstacle cannot
    // break the hammer again. Restoring the hammer or making another obstacle sets the flag anew.
    const Case cases[] = {
        {"a second contact in the same life", false, false, false},
        {"after a restore", true, false, true},
        {"after another obstacle was made", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRun(100);
        Object& first = place("ObstaclePost", Vec3(-3, 0.7f, 5));
        Object& second = place("ObstacleSpinner", Vec3(3, 0.7f, 5));
        // The first contact is with the post and the second with the spinner, which shows that the
        // once-only rule belongs to the hammer's life and not to a single obstacle.
        probe("Player", first);
        EXPECT_FALSE(LevelRun::state().canManualControl);
        EXPECT_FALSE(NonBreakable::onlyOnce);
        EXPECT_TRUE(hammer->object().find("Top_Breakable")->getComponent<engine::physics::Fracture>()->shattered());

        if (c.restoreBetween) hammer->HammerRestoreFunc();
        if (c.newObstacleBetween) place("ObstacleMine", Vec3(0, 0.7f, 8));
        session->step();
        LevelRun::state().canManualControl = true;  // to see whether the next contact closes it
        // Aimed at the Spinner child, the part of this obstacle that turns.
        probe("Player", *second.find("Spinner"));
        EXPECT_EQ(LevelRun::state().canManualControl, !c.secondBreaks);
        // False in every case: either the flag was never set again, or the second contact has just
        // used it up.
        EXPECT_FALSE(NonBreakable::onlyOnce);
        end();
    }
}

TEST_F(BreakableTest, SpinnersTurnAndStandingObstaclesStandStill) {
    startRun(100);
    Object& post = place("ObstaclePost", Vec3(-3, 0.7f, 5));
    Object& spinnerRoot = place("ObstacleSpinner", Vec3(3, 0.7f, 5));
    Object& spinner = *spinnerRoot.find("Spinner");
    const Quat postBefore = post.rotation();
    const Vec3 armBefore = spinner.right();
    // Sixty frames are one second, so the angle measured below can be read directly as degrees a
    // second.
    session->step(60);
    EXPECT_LT(glm::length(post.rotation() * Vec3(1, 0, 0) - postBefore * Vec3(1, 0, 0)), 1e-6f);
    // 144° a second about its own z axis, which points up.
    EXPECT_NEAR(glm::dot(spinner.forward(), Vec3(0, 1, 0)), 1.0f, 1e-4f);
    // The clamp keeps a dot product that rounding has pushed past 1 from making acos return NaN.
    // acos gives 0 to 180 degrees, so 144 can be read directly, but a turn of 200 would read as
    // 160. The direction of the turn is not checked.
    const float turned = glm::degrees(std::acos(std::clamp(glm::dot(armBefore, spinner.right()), -1.0f, 1.0f)));
    EXPECT_NEAR(turned, 144.0f, 1.0f);

    // Setting the flag by hand takes the place of a winning break: obstacles react to the flag
    // alone, with nothing broken.
    LevelRun::state().isLevelFinish = true;
    session->step();
    session->step();
    EXPECT_EQ(spinnerRoot.find("Spinner"), nullptr) << "obstacles go when the level is won";
}

}  // namespace
