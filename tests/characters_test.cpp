// The rivals and the dancing crowd: their accessories by level, the strike
// that sets every rival dancing, the lost run, the dancers' fall-back, the
// trigger contacts our physics really reports (markers, flying shards), and
// the flags the level run raises for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "characters/SmartAiEnemyAnimatorHandler.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/figure.hpp"
#include "engine/audio/player.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "game/register_types.hpp"
#include "game/GameplayManager.hpp"
#include "player/PlayerController.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "engine/audio/recording_player.hpp"

namespace {

using engine::Object;
using engine::Ref;
using engine::Vec3;
using engine::anim::Animator;
using Params = std::vector<std::string>;

// One frame at 60 frames a second. The tests pass it to world.frame, directly or through run(), so
// a half-second delay spans about 30 frames. Checks around a delay stay a few frames clear of it
// on both sides, at 0.45 s and 0.55 s for instance, instead of asking for the exact frame.
constexpr float kFrame = 1.0f / 60.0f;
const engine::Color kRed(1, 0, 0, 1);

// A character built as its template would give it: an Animator with the
// controller's parameters on the root, the red-to-be body, four hats and four
// tools, all filled in before the character wakes.
class CharacterTest : public ::testing::Test {
protected:
    // The level, the run flags, the random generator and the audio player are all shared by the
    // whole process, so each test puts them into a known state before it builds a character. The
    // fixed seed makes every random choice repeat from one test run to the next.
    void SetUp() override {
        registerAllTypes();  // the scene binds handlers by their registered names
        StaticChecks::resetToDefaults();
        LevelRun::resetState();
        engine::random().seed(5);
        engine::audio::setPlayer(&sounds);
    }
    // The audio player must be detached here, because `sounds` is destroyed with the fixture right
    // afterwards and the global pointer would outlive it. The shared state is reset again so that
    // nothing leaks into tests of other fixtures.
    void TearDown() override {
        engine::audio::setPlayer(nullptr);
        StaticChecks::resetToDefaults();
        LevelRun::resetState();
    }

    // Works for any handler that has a static parameterNames() and the two lists ai_Hats and
    // ai_Tools. The lists only refer to child objects that are created in the world. The returned
    // reference is good for as long as the character stays in the world.
    template <class Handler>
    Handler& character(const std::string& name, Vec3 at = Vec3(0.0f)) {
        Object& o = world.createObject(name, nullptr, true);
        o.setPosition(at);
        o.addComponent<Animator>().declareParameters(Handler::parameterNames());
        world.createObject("ai_character_mesh", &o).addComponent<engine::anim::Figure>();
        auto& h = o.addComponent<Handler>();
        for (int i = 0; i < 4; ++i) {
            // The position in the list is what shown() reports, so hat2 is the 2 in an expected
            // list.
            h.ai_Hats.emplace_back(&world.createObject("hat" + std::to_string(i), &o));
            h.ai_Tools.emplace_back(&world.createObject("tool" + std::to_string(i), &o));
        }
        // The box reaches from the feet to 1 above them and 0.2 to each side. Only the tests that
        // let the physics find contacts depend on it; the others call onTriggerContact themselves.
        auto& trigger = o.addComponent<engine::physics::BoxCollider>();
        trigger.isTrigger = true;
        trigger.size = Vec3(0.4f, 1.0f, 0.4f);
        trigger.center = Vec3(0, 0.5f, 0);
        // Waking comes last, because the handler sets itself up from the parameters, the body and
        // the accessories above. A rival is already on its patrol when this returns, without a
        // frame having run.
        world.wake(o);
        return h;
    }
    SmartAiEnemyAnimatorHandler& rival(const std::string& name, Vec3 at = Vec3(0.0f)) {
        return character<SmartAiEnemyAnimatorHandler>(name, at);
    }
    DancingEnemyAnimatorHandler& dancer(const std::string& name, Vec3 at = Vec3(0.0f)) {
        return character<DancingEnemyAnimatorHandler>(name, at);
    }
    // An object whose trigger box carries `tag`: a patrol marker, a shard.
    engine::Collider& tagged(const std::string& tag, Vec3 at = Vec3(0, 50, 0)) {
        // By default the object hangs 50 up, far from any character, so the physics reports no
        // contact of its own and a test can hand the collider to onTriggerContact at a moment it
        // picks. Tests that want a real contact pass a position.
        Object& o = world.createObject(tag + "Marker");
        o.tag = tag;
        o.setPosition(at);
        auto& c = o.addComponent<engine::physics::BoxCollider>();
        c.isTrigger = true;
        c.size = Vec3(0.3f, 1.0f, 0.3f);
        return c;
    }
    // Runs whole frames until the time is used up: 0.45 s is about 27 frames. Rounding in the
    // running sum can add one more, so callers keep some distance from the moment they test for.
    void run(float seconds) {
        for (float t = 0; t < seconds; t += kFrame) world.frame(kFrame);
    }
    // The names of the parameters that are true now. Comparing the whole list also proves that no
    // other parameter is set. The object must have an Animator.
    static Params on(const engine::Component& c) { return c.object().getComponent<Animator>()->trueParameters(); }
    // Dancing means "talk" together with some parameter whose name begins with "dance". The search
    // is tied to position 0, so a dancer's "idledance2" would not count.
    static bool dancing(const SmartAiEnemyAnimatorHandler& r) {
        const Params p = on(r);
        return std::count(p.begin(), p.end(), "talk") == 1 &&
               std::any_of(p.begin(), p.end(), [](const std::string& n) { return n.rfind("dance", 0) == 0; });
    }
    // A parameter only a reset clears: a second dance would take it away.
    static void markForReset(const engine::Component& c) { c.object().getComponent<Animator>()->SetBool("fail2", true); }
    // True as long as no reset has run since markForReset(). It tells nothing once the goal is
    // reached, because the sulk that follows may set "fail2" by itself.
    static bool stillMarked(const engine::Component& c) { return c.object().getComponent<Animator>()->GetBool("fail2"); }

    engine::World world;
    // Declared after `world` because it is installed into it, and so destroyed before it. Swapping
    // the two would hand an unbuilt world to install().
    std::unique_ptr<engine::physics::PhysicsWorld> physics = engine::physics::install(world);
    engine::audio::RecordingPlayer sounds;
};

// ---------------------------------------------------------------------------
// Accessories

struct DressCase {
    int level;
    std::vector<int> hats, tools;  // the ones shown
};

// Gives the positions of the active entries in rising order, so the expected lists must be written
// in rising order too.
std::vector<int> shown(const std::vector<Ref<Object>>& list) {
    std::vector<int> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->activeSelf()) out.push_back(static_cast<int>(i));
    return out;
}

TEST_F(CharacterTest, RivalsAndDancersWearTheHatsAndToolsOfTheirLevel) {
    // The levels are picked to show nothing at all (9 and 13), a hat alone (10), a hat with one
    // tool (16 and 18) and a hat with two tools at once (20).
    const DressCase cases[] = {
        {9, {}, {}},  {10, {0}, {}}, {13, {}, {}}, {16, {2}, {0}}, {18, {0}, {3}}, {20, {2}, {0, 3}},
    };
    for (const DressCase& c : cases) {
        // The level has to be set before the characters are built, since they dress for the level
        // they find when they wake or start. Characters of earlier cases stay in the world, which
        // is why the names carry the level.
        StaticChecks::currentLevel = c.level;
        auto& r = rival("Rival" + std::to_string(c.level));
        auto& d = dancer("Dancer" + std::to_string(c.level));
        world.frame(kFrame);  // a dancer dresses when the scene starts
        EXPECT_EQ(shown(r.ai_Hats), c.hats) << "rival, level " << c.level;
        EXPECT_EQ(shown(r.ai_Tools), c.tools) << "rival, level " << c.level;
        EXPECT_EQ(shown(d.ai_Hats), c.hats) << "dancer, level " << c.level;
        EXPECT_EQ(shown(d.ai_Tools), c.tools) << "dancer, level " << c.level;
    }
}

// The first argument is a position counted from one, the second the length of the cycle. With a
// length of 4, position 4 gives 3 and position 5 wraps round to 0. Positions below one and a
// length of zero also give 0, so callers always get a usable index for the first entry.
TEST_F(CharacterTest, TheCyclePositionCountsFromOneAndIsZeroOutsideTheCycle) {
    auto& r = rival("Rival");
    EXPECT_EQ(r.FindSerialwiseNumOfXByRoutineOfX(1, 4), 0);
    EXPECT_EQ(r.FindSerialwiseNumOfXByRoutineOfX(4, 4), 3);
    EXPECT_EQ(r.FindSerialwiseNumOfXByRoutineOfX(5, 4), 0);
    EXPECT_EQ(r.FindSerialwiseNumOfXByRoutineOfX(0, 4), 0);
    EXPECT_EQ(r.FindSerialwiseNumOfXByRoutineOfX(7, 0), 0);
    EXPECT_EQ(dancer("Dancer").FindSerialwiseNumOfXByRoutineOfX(-3, 4), 0);
}

// ---------------------------------------------------------------------------
// Rivals

TEST_F(CharacterTest, ARivalStartsOnPatrolInRedWithEverySharedFlagDown) {
    // Both flags go up before the rival exists and no frame runs afterwards, so it must be the
    // waking itself that lowers them.
    LevelRun::state().enemyHitted = true;
    LevelRun::state().playerRevived = true;
    auto& r = rival("Rival");
    EXPECT_EQ(on(r), Params{"left"});
    EXPECT_FALSE(LevelRun::state().enemyHitted);
    EXPECT_FALSE(LevelRun::state().playerRevived);
    EXPECT_EQ(r.object().find("ai_character_mesh")->getComponent<engine::anim::Figure>()->color(), kRed);
}

TEST_F(CharacterTest, TheResetLeavesOnlyTheLeftLegOfThePatrol) {
    auto& r = rival("Rival");
    auto& d = dancer("Dancer");
    // Every parameter is raised first, so one that the reset forgets would show up in the lists
    // below. The two resets differ: a rival is left walking, a dancer is left with nothing set.
    for (const auto& name : SmartAiEnemyAnimatorHandler::parameterNames()) r.object().getComponent<Animator>()->SetBool(name, true);
    for (const auto& name : DancingEnemyAnimatorHandler::parameterNames()) d.object().getComponent<Animator>()->SetBool(name, true);
    r.AnimationInitSetFunc();
    d.AnimationInitSetFunc();
    EXPECT_EQ(on(r), Params{"left"});
    EXPECT_EQ(on(d), Params{});
}

TEST_F(CharacterTest, MarkersTurnThePatrolUntilTheRivalReacts) {
    auto& r = rival("Rival");
    // A marker is tagged with the side it stands on, so meeting the left one sends the rival to
    // the right. A tag that is neither side, such as the coin below, leaves the leg alone.
    r.onTriggerContact(tagged("left"));
    EXPECT_EQ(on(r), Params{"right"});
    r.onTriggerContact(tagged("right"));
    EXPECT_EQ(on(r), Params{"left"});
    r.onTriggerContact(tagged("coin"));
    EXPECT_EQ(on(r), Params{"left"});
}

TEST_F(CharacterTest, AStrikeSetsBothRivalsDancingHalfASecondLaterAndEndsTheirPatrol) {
    auto& struck = rival("Struck", Vec3(-2, 0, 0));
    auto& other = rival("Other", Vec3(2, 0, 0));
    struck.onTriggerContact(tagged("puck"));
    // The knock-down takes effect within the contact call and replaces the patrol leg; only the
    // dance waits.
    EXPECT_EQ(on(struck), Params{"dead"});
    EXPECT_EQ(sounds.clips(), Params{"jab_ai_hit"});

    // The two runs bracket the half second: at about 0.45 s nothing may have happened, at about
    // 0.55 s the dance must be on. The other rival has no contact of its own, yet it dances in the
    // same window in which the shared flag goes up.
    run(0.45f);
    EXPECT_FALSE(LevelRun::state().enemyHitted);
    EXPECT_EQ(on(other), Params{"left"}) << "nothing yet";
    run(0.1f);
    EXPECT_TRUE(LevelRun::state().enemyHitted);
    EXPECT_TRUE(dancing(struck)) << ::testing::PrintToString(on(struck));
    EXPECT_TRUE(dancing(other)) << ::testing::PrintToString(on(other));

    // The list is taken before the markers are met, so an unchanged list shows that a dancing
    // rival ignores both sides.
    const Params danced = on(other);
    other.onTriggerContact(tagged("left"));
    other.onTriggerContact(tagged("right"));
    EXPECT_EQ(on(other), danced) << "no more patrol turns";
}

TEST_F(CharacterTest, ASecondStrikeKnocksADancerDownAgainWithoutASecondDance) {
    auto& r = rival("Rival");
    engine::Collider& shard = tagged("puck");
    r.onTriggerContact(shard);
    run(0.6f);
    ASSERT_TRUE(dancing(r));
    // The mark is set before the list is copied, so `danced` contains it and the last comparison
    // of this test covers the mark as well.
    markForReset(r);
    const Params danced = on(r);

    r.onTriggerContact(shard);
    EXPECT_TRUE(r.object().getComponent<Animator>()->GetBool("dead"));
    // "dead" is held for about half a second, as after the first strike, and then dropped. The
    // dance parameters stay up underneath, so the rival ends where it was before the hit.
    run(0.45f);
    EXPECT_TRUE(r.object().getComponent<Animator>()->GetBool("dead"));
    run(0.1f);
    EXPECT_FALSE(r.object().getComponent<Animator>()->GetBool("dead"));
    EXPECT_TRUE(stillMarked(r)) << "a second dance would have reset the parameters";
    EXPECT_EQ(on(r), danced);
}

TEST_F(CharacterTest, ALostRunSetsEveryRivalDancingOnceAndBackToRest) {
    auto& a = rival("A");
    auto& b = rival("B");
    // The turn away from the rest pose makes the later check mean something: 40 and 180 degrees
    // lie 140 apart, which gives a dot product of cos 70, about 0.34, far from 1.
    a.object().setEulerAngles(Vec3(0, 40, 0));
    // This flag being down is how the rivals learn that the run is lost. It stays down for the
    // rest of the test, so a reaction that was not limited to one time would start again on later
    // frames.
    LevelRun::state().canCheckForGameOver = false;
    world.frame(kFrame);
    EXPECT_TRUE(dancing(a));
    EXPECT_TRUE(dancing(b));
    markForReset(a);
    run(1.6f);
    EXPECT_TRUE(stillMarked(a)) << "one dance only";
    const engine::Quat rest = engine::quatFromEulerDegrees(Vec3(0, 180, 0));
    // A quaternion and its negative describe the same rotation, so the dot product of two equal
    // rotations may be 1 or -1. Hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(a.object().rotation(), rest)), 1.0f, 1e-5f) << "turned to its rest pose";
    const Params danced = on(b);
    b.onTriggerContact(tagged("left"));
    EXPECT_EQ(on(b), danced);
}

TEST_F(CharacterTest, ALostRunAfterAStrikeStartsNoSecondDance) {
    auto& r = rival("Rival");
    // The strike uses up the rival's one dance. The lost run raised afterwards finds it spent, and
    // the mark survives.
    r.onTriggerContact(tagged("puck"));
    run(0.6f);
    ASSERT_TRUE(dancing(r));
    markForReset(r);
    LevelRun::state().canCheckForGameOver = false;
    run(0.5f);
    EXPECT_TRUE(stillMarked(r));
}

TEST_F(CharacterTest, AWonLevelMakesTheRivalsDiveThenSulkAndAStrikeOnlyKnocksDown) {
    auto& r = rival("Rival");
    r.righthand = true;  // as if the last break stood on its right
    LevelRun::state().isGoalCompleted = true;
    // With no level run there is no break to dive towards.
    world.frame(kFrame);
    // Even the patrol leg is gone, and the stale righthand from above leads to no dive.
    EXPECT_EQ(on(r), Params{});
    // Just over a second after the goal the dive gives way to "talk" and one of the two sulks.
    // Either sulk is accepted.
    run(1.05f);
    const Params p = on(r);
    ASSERT_EQ(p.size(), 2u) << ::testing::PrintToString(p);
    EXPECT_EQ(p[0], "talk");
    EXPECT_TRUE(p[1] == "fail1" || p[1] == "fail2");

    // After the goal a strike still sets "dead" for its half second, but the shared flag that
    // starts the dance stays down.
    r.onTriggerContact(tagged("puck"));
    run(0.6f);
    EXPECT_FALSE(LevelRun::state().enemyHitted) << "the goal is reached: nobody dances";
    EXPECT_FALSE(r.object().getComponent<Animator>()->GetBool("dead"));
}

TEST_F(CharacterTest, ARevivePutsTheRivalsBackOnPatrolWithEveryReactionArmed) {
    auto& r = rival("Rival");
    LevelRun::state().canCheckForGameOver = false;
    world.frame(kFrame);
    ASSERT_TRUE(dancing(r));
    // The lost-run flag must be lifted together with the revive. Otherwise the next frame would
    // show the rival a lost run and a revive at the same time.
    LevelRun::state().canCheckForGameOver = true;  // the run goes on
    LevelRun::state().playerRevived = true;
    world.frame(kFrame);
    EXPECT_EQ(on(r), Params{"left"});
    // The revive flag is not lowered in the frame that reacts to it but about a second later, so
    // the wait is a little longer than that.
    run(1.05f);
    EXPECT_FALSE(LevelRun::state().playerRevived) << "a second later the flag is down";
    r.onTriggerContact(tagged("left"));
    EXPECT_EQ(on(r), Params{"right"}) << "patrolling again";
    r.onTriggerContact(tagged("puck"));
    run(0.6f);
    EXPECT_TRUE(dancing(r)) << "the strike reaction is armed again";
}

// ---------------------------------------------------------------------------
// Dancers

TEST_F(CharacterTest, EveryDancerDancesTheSecondIdleDanceInRed) {
    auto& d = dancer("Dancer");
    world.frame(kFrame);
    EXPECT_EQ(on(d), Params{}) << "nothing until the scene asks";
    // Another dance is set beforehand to show that the call clears the old one and does not merely
    // add its own.
    d.object().getComponent<Animator>()->SetBool("idledance5", true);
    d.SetAiRandomAnimAndColorFunc();
    EXPECT_EQ(on(d), Params{"idledance2"});
    EXPECT_EQ(d.object().find("ai_character_mesh")->getComponent<engine::anim::Figure>()->color(), kRed);

    // The scene binds it by name.
    auto& other = dancer("Other");
    // This goes through the registered name instead of the C++ method, which is why SetUp
    // registers the types. invoke() reports whether the call was made.
    engine::HandlerBinding call{Ref<Object>(&other.object()), "SetAiRandomAnimAndColorFunc"};
    EXPECT_TRUE(call.invoke());
    EXPECT_EQ(on(other), Params{"idledance2"});
}

TEST_F(CharacterTest, ADancerFallsBackOnAShardAndKeepsItHitTwiceMaySetBoth) {
    auto& d = dancer("Dancer");
    d.SetAiRandomAnimAndColorFunc();
    d.onTriggerContact(tagged("Player"));
    EXPECT_EQ(on(d), Params{"idledance2"}) << "only a shard knocks a dancer back";
    EXPECT_TRUE(sounds.clips().empty());

    engine::Collider& shard = tagged("puck");
    // One hit adds exactly one of the two fall-backs to the dance, so two names are expected
    // without saying which fall-back it is.
    d.onTriggerContact(shard);
    Params p = on(d);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "idledance2") << "the dance is not reset";
    run(2.0f);
    EXPECT_EQ(on(d), p) << "nothing clears the fall-back";
    // Each hit picks a fall-back anew and none is ever taken back, so after enough hits both are
    // set. With the fixed seed the picks are the same each time.
    for (int i = 0; i < 20; ++i) d.onTriggerContact(shard);
    EXPECT_EQ(on(d), (Params{"idledance2", "fallback1", "fallback2"}));
    // One sound for each shard: the first hit and the 20 of the loop. The contact with the player
    // made none.
    EXPECT_EQ(sounds.total(), 21u);
}

// ---------------------------------------------------------------------------
// Contacts our physics reports

TEST_F(CharacterTest, AWalkingRivalsTriggerMeetsTheMarkersAndTurns) {
    auto& r = rival("Rival", Vec3(0, 0, 0));
    // The markers span the same height as the rival's box. With half widths of 0.15 and 0.2 the
    // boxes meet when the centres are 0.35 apart, so the rival should turn near x = -1.15, after
    // some 23 steps of 0.05.
    tagged("left", Vec3(-1.5f, 0.5f, 0));
    tagged("right", Vec3(1.5f, 0.5f, 0));
    // Walk it as the controller's root motion would: left, then right.
    for (int i = 0; i < 120 && on(r) == Params{"left"}; ++i) {
        r.object().setPosition(r.object().position() + Vec3(-0.05f, 0, 0));
        world.frame(kFrame);
    }
    EXPECT_EQ(on(r), Params{"right"}) << "the left marker was met";
    // The way back is about 2.3 long, or 46 steps. The limit of 120 ends the loop if the turn
    // never comes, and the check after it then fails.
    for (int i = 0; i < 120 && on(r) == Params{"right"}; ++i) {
        r.object().setPosition(r.object().position() + Vec3(0.05f, 0, 0));
        world.frame(kFrame);
    }
    EXPECT_EQ(on(r), Params{"left"}) << "the right marker was met";
}

TEST_F(CharacterTest, FlyingShardsOfABreakKnockARivalAndADancerDown) {
    Object& board = world.createObject("Board");
    board.setPosition(Vec3(0, -0.5f, 0));
    // The box is 1 high and centred at -0.5, so its top lies at y = 0, where the characters stand.
    board.addComponent<engine::physics::BoxCollider>().size = Vec3(20, 1, 20);
    auto& r = rival("Rival", Vec3(0.7f, 0, 0));
    auto& d = dancer("Dancer", Vec3(-0.7f, 0, 0));

    Object& vase = world.createObject("Vase", nullptr, true);
    vase.setPosition(Vec3(0, 0.6f, 0));
    Object& look = world.createObject("Body", &vase);
    look.setLocalScale(Vec3(0.8f));
    look.addComponent<engine::render::MeshRenderer>().mesh = engine::render::meshes().find("roundedBox");
    auto& f = vase.addComponent<engine::physics::Fracture>();
    // Kept off so that waking the vase prepares the pieces without breaking it. Switching it on
    // later is what makes the break.
    f.setEnabled(false);
    f.look = Ref<Object>(&look);
    f.pieces = 12;
    f.pieceTag = "puck";
    world.wake(vase);
    for (Object* p : f.pieceObjects()) EXPECT_EQ(p->tag, "puck");

    // One frame before the break lets the characters start, so they are ready when the shards
    // come.
    world.frame(kFrame);
    f.setEnabled(true);
    // Shorter than the half second after which "dead" is dropped, so the knock-down can still be
    // seen. A longer run could miss it.
    run(0.3f);
    EXPECT_TRUE(r.object().getComponent<Animator>()->GetBool("dead"));
    const Params p = on(d);
    // Several shards may hit the dancer, so one or both fall-backs are accepted.
    EXPECT_TRUE(std::count(p.begin(), p.end(), "fallback1") + std::count(p.begin(), p.end(), "fallback2") >= 1)
        << ::testing::PrintToString(p);
}

// ---------------------------------------------------------------------------
// What the level run raises for the rivals

class CharacterRunTest : public testsupport::GameTest {
protected:
    static Params on(const engine::Component& c) { return c.object().getComponent<Animator>()->trueParameters(); }
};

TEST_F(CharacterRunTest, TheLevelRunRaisesTheGoalAndTheReviveAndTheLevelStartClearsThem) {
    // Leftovers of an earlier level in this process.
    LevelRun::state().isGoalCompleted = true;
    // Raised before launch(), so the checks after it show that starting the level lowers them.
    LevelRun::state().playerRevived = true;
    app::Session& s = launch();
    EXPECT_FALSE(LevelRun::state().isGoalCompleted);
    EXPECT_FALSE(LevelRun::state().playerRevived);

    // A rival facing the camera, a break standing on its own right hand side.
    engine::World& w = s.world();
    // This rival has only an Animator and the handler, with no body, hats or tools, so the handler
    // has to manage without them.
    Object& o = w.createObject("Rival", nullptr, true);
    o.addComponent<Animator>().declareParameters(SmartAiEnemyAnimatorHandler::parameterNames());
    auto& r = o.addComponent<SmartAiEnemyAnimatorHandler>();
    w.wake(o);
    Object& breaker = w.createObject("Breaker");
    // The place is taken from the rival's own right() and not from a world axis, because left and
    // right are judged from the way the rival faces.
    breaker.setPosition(o.position() + o.right() * 2.0f);
    auto& host = breaker.addComponent<engine::physics::BoxCollider>();

    LevelRun* run = LevelRun::current();
    ASSERT_NE(run, nullptr);
    // There is no position until a target has been reached. TargetReachedFunc() records where the
    // given collider stands and raises the goal flag in the same call.
    EXPECT_FALSE(run->lastBreakPosition());
    run->TargetReachedFunc(host);
    EXPECT_TRUE(LevelRun::state().isGoalCompleted);
    ASSERT_TRUE(run->lastBreakPosition());
    // A single step is enough for the rival to see the goal, compare the break with its own side
    // and set the matching dive.
    s.step();
    EXPECT_TRUE(r.righthand && !r.lefthand);
    EXPECT_EQ(o.getComponent<Animator>()->trueParameters(), Params{"diveright"});

    LevelRun::state().canCheckForGameOver = false;  // the run was lost
    PlayerController* hammer = PlayerController::_instance();
    ASSERT_NE(hammer, nullptr);
    // Raises the revive flag and lets the run be checked again. No step follows, so the rival has
    // no chance to lower the flag before it is read.
    hammer->HammerRestoreFunc();  // the revive's fresh head
    EXPECT_TRUE(LevelRun::state().playerRevived);
    EXPECT_TRUE(LevelRun::state().canCheckForGameOver);
}

TEST_F(CharacterRunTest, OnAMediumLevelTheRivalsWalkToAndFroBetweenTheirMarkers) {
    // The store must be filled before launch(), which takes the level to play from it.
    testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 12}});
    app::Session& s = launch();
    // The launch hands out a skin: its pop-up stands over the menu until closed.
    ASSERT_TRUE(s.press("CloseAutoSkinUnlockedPopUpBtnFunc"));
    ASSERT_TRUE(s.press("PlayBtnFunc"));
    std::vector<SmartAiEnemyAnimatorHandler*> rivals;
    s.world().findInstance<GameplayManager>()->currentLevelGraphics()->getComponentsInChildren(rivals);
    ASSERT_EQ(rivals.size(), 2u);
    for (SmartAiEnemyAnimatorHandler* r : rivals) {
        SCOPED_TRACE(r->object().path());
        // The rival sits on a figure below its body object. The markers are siblings of that body
        // and carry its name plus "Left" or "Right".
        const Object& body = *r->object().parent();
        const Object& set = *body.parent();
        const float left = set.find(body.name + "Left")->position().x;
        const float right = set.find(body.name + "Right")->position().x;
        int turns = 0;
        std::string leg = "left";
        // Eight seconds of play at 60 steps a second. The second rival is watched after the first,
        // in the seconds that follow.
        for (int frame = 0; frame < 60 * 8; ++frame) {
            s.step();
            const float x = r->object().position().x;
            // The marker's centre is never reached, because the trigger boxes touch before the
            // centres meet.
            EXPECT_GT(x, left);
            EXPECT_LT(x, right);
            // Only the first true parameter is compared, and an empty list counts as a leg of its
            // own.
            const std::string now = on(*r).empty() ? "" : on(*r).front();
            if (now != leg) {
                ++turns;
                leg = now;
            }
        }
        EXPECT_GE(turns, 3) << "it turns at both markers, again and again";
    }
}

TEST_F(CharacterRunTest, EveryMediumAndHighBlockSetHasTwoRivalsEachBetweenItsMarkersOnTheBoard) {
    launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    // A copy, so that adding the high sets does not change the board's own list.
    std::vector<engine::TemplateRef> sets = gm->levelBoardRef->MediumLevelsGraphicsPrefabs;
    sets.insert(sets.end(), gm->levelBoardRef->HighLevelsGraphicsPrefabs.begin(), gm->levelBoardRef->HighLevelsGraphicsPrefabs.end());
    ASSERT_FALSE(sets.empty());
    for (const engine::TemplateRef& set : sets) {
        SCOPED_TRACE(set.name);
        ASSERT_TRUE(set.root);
        int rivals = 0;
        // The templates are read as they are, without being placed in the world. Children that
        // carry no rival, the markers among them, are skipped.
        for (std::size_t i = 0; i < set.root->childCount(); ++i) {
            const Object* child = set.root->child(i);
            const Object* figure = child->find("Figure");
            if (!figure || !figure->getComponent<SmartAiEnemyAnimatorHandler>()) continue;
            ++rivals;
            const Object* left = set.root->find(child->name + "Left");
            const Object* right = set.root->find(child->name + "Right");
            ASSERT_TRUE(left && right) << child->name;
            EXPECT_EQ(left->tag, "left");
            EXPECT_EQ(right->tag, "right");
            // Walking "left" takes a rival facing the camera towards -x.
            const Vec3 at = child->localPosition();
            EXPECT_LT(left->localPosition().x, at.x);
            EXPECT_GT(right->localPosition().x, at.x);
            // The rival walks along x only, so a marker at another depth might never touch its
            // box.
            EXPECT_FLOAT_EQ(left->localPosition().z, at.z);
            // The distance from the middle of the set, measured flat over x and z. The rival's z
            // stands in for the marker's, which the check above has shown to be equal. An x of 3
            // with a z of 2 gives about 3.6 and passes; 4 with 1 gives about 4.12 and fails.
            EXPECT_LT(glm::length(glm::vec2(right->localPosition().x, at.z)), 4.1f) << "on the board";
            EXPECT_LT(glm::length(glm::vec2(left->localPosition().x, at.z)), 4.1f) << "on the board";
        }
        EXPECT_EQ(rivals, 2);
    }
}

}  // namespace
