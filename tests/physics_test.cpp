// Physics: trigger contacts, rigid bodies, removal, queries, and fracture
// pieces and shattering.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace {

using engine::Collider;
using engine::Component;
using engine::Object;
using engine::Quat;
using engine::Ref;
using engine::Vec3;
using engine::Vec4;
using engine::World;
using engine::physics::BoxCollider;
using engine::physics::CylinderCollider;
using engine::physics::ForceMode;
using engine::physics::Fracture;
using engine::physics::MeshCollider;
using engine::physics::PhysicsWorld;
using engine::physics::Rigidbody;
using engine::physics::SphereCollider;

// Time in these tests is counted in frames of this length: 50 frames make one second, 100 make
// two. A change here shifts what the frame counts below mean, as well as the expected speeds and
// turn angles computed from it.
constexpr float kStep = 0.02f;  // one physics step per frame

// Every trigger contact its object hears, as "other object name/tag".
struct ContactLog : Component {
    std::vector<std::string> heard;
    // Runs after the entry is added to `heard`, so a callback that switches its own object off
    // still leaves that contact on record. Left empty, it is skipped.
    std::function<void(ContactLog&, Collider&)> onContact;
    void onTriggerContact(Collider& other) override {
        // An object without a tag gives a bare slash: an untagged B is heard as "B/", a Hammer
        // tagged Player as "Hammer/Player".
        heard.push_back(other.object().name + "/" + other.tag());
        if (onContact) onContact(*this, other);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // Runs whole world frames rather than calling physics directly, so the tests go through the
    // same path as a running world. Positions set between two calls are seen by the next step.
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kStep);
    }
    // The size and the trigger flag are plain fields written after the component has joined an
    // active object. The tests therefore depend on physics taking up such writes later, not only
    // the values present when the collider was added. The box gets no Rigidbody; a test that wants
    // a moving one adds it to the returned object.
    Object& box(const std::string& name, Vec3 at, bool trigger, Vec3 size = Vec3(1.0f)) {
        Object& o = world.createObject(name);
        o.setPosition(at);
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    // The box is 1 high and centred at y = -0.5, so its top lies at y = 0 and its underside at y =
    // -1. A body resting on it has its centre at half its own height: 0.5 for a unit crate. It
    // reaches 10 m from the origin along x and z, which is why crates placed at x = 12 miss it.
    Object& board() {
        Object& o = box("Board", Vec3(0, -0.5f, 0), false, Vec3(20, 1, 20));
        return o;
    }
    // Hands back the log already on the object, so calling it twice does not double what is heard.
    // A test that wants a second listener on one object has to call addComponent itself.
    static ContactLog& listen(Object& o) {
        if (auto* l = o.getComponent<ContactLog>()) return *l;
        return o.addComponent<ContactLog>();
    }

    // Declared first so that it exists before the world and physics are made and outlives both.
    // Members go in reverse order, so physics is destroyed before the world it was installed in.
    engine::log::Capture logged;
    World world;
    std::unique_ptr<PhysicsWorld> physics = engine::physics::install(world);
};

// ---------------------------------------------------------------------------
// Trigger contacts

enum class Mover { StaticCollider, KinematicBody, DynamicBody };

// One row of the trigger table: which of the two boxes are triggers, what kind of body B has, and
// how many contacts each side should hear for one entry.
struct ContactCase {
    const char* name;
    bool triggerA;  // A stands still at the origin
    bool triggerB;  // B comes to A
    Mover mover;
    int contacts;   // what each side hears
};

class TriggerContactTable : public PhysicsTest, public ::testing::WithParamInterface<ContactCase> {};

// A is a unit box around x = 0 and B a half-unit box. At x = 0.4, B spans 0.15 to 0.65 and
// overlaps A's -0.5 to 0.5; at x = 10 it is well clear. Holding B inside for ten frames shows that
// a lasting overlap is not reported again, and leaving and returning shows that a new one is.
TEST_P(TriggerContactTable, BeginsOnceAndAgainOnlyAfterLeaving) {
    const ContactCase& tc = GetParam();
    Object& a = box("A", Vec3(0, 5, 0), tc.triggerA);
    Object& b = box("B", Vec3(10, 5, 0), tc.triggerB, Vec3(0.5f));
    // A StaticCollider row leaves B without a Rigidbody, so there B is a plain collider that only
    // setPosition moves.
    if (tc.mover != Mover::StaticCollider) {
        auto& rb = b.addComponent<Rigidbody>();
        rb.isKinematic = tc.mover == Mover::KinematicBody;
        // Without this a dynamic B would drop during the frames in which the test expects it to
        // hold its height.
        rb.useGravity = false;
    }
    ContactLog& la = listen(a);
    ContactLog& lb = listen(b);
    frames(3);
    // Fatal on purpose: a contact heard while the boxes are 10 m apart would make the counts below
    // meaningless.
    ASSERT_TRUE(la.heard.empty());

    // Moved into A by code (a tween does the same), then held there.
    b.setPosition(Vec3(0.4f, 5, 0));
    frames(10);
    // Compared for equality, not as a minimum, so a contact repeated in any of the ten frames
    // fails the row just as a missing one does.
    EXPECT_EQ(la.heard.size(), static_cast<std::size_t>(tc.contacts)) << tc.name;
    EXPECT_EQ(lb.heard.size(), static_cast<std::size_t>(tc.contacts)) << tc.name;
    if (tc.contacts > 0) {
        EXPECT_EQ(la.heard[0], "B/");
        EXPECT_EQ(lb.heard[0], "A/");
    }

    // Out and back in: a second beginning.
    b.setPosition(Vec3(10, 5, 0));
    // Steps must run while the boxes are apart, or the end of the first overlap goes unnoticed and
    // the return is not a new beginning. B comes back from the other side, at x = -0.4.
    frames(2);
    b.setPosition(Vec3(-0.4f, 5, 0));
    frames(5);
    EXPECT_EQ(la.heard.size(), static_cast<std::size_t>(2 * tc.contacts)) << tc.name;
    EXPECT_EQ(lb.heard.size(), static_cast<std::size_t>(2 * tc.contacts)) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TriggerContactTable,
    ::testing::Values(ContactCase{"trigger meets trigger", true, true, Mover::StaticCollider, 1},
                      ContactCase{"trigger meets a kinematic body", true, false, Mover::KinematicBody, 1},
                      ContactCase{"kinematic trigger meets a standing collider", false, true, Mover::KinematicBody, 1},
                      ContactCase{"trigger meets a dynamic body", true, false, Mover::DynamicBody, 1},
                      ContactCase{"trigger meets a collider moved by code", true, false, Mover::StaticCollider, 1},
                      ContactCase{"two solid colliders report nothing", false, false, Mover::KinematicBody, 0}),
    [](const ::testing::TestParamInfo<ContactCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so the
        // spaces are replaced: "trigger meets trigger" becomes "trigger_meets_trigger". Names must
        // also stay distinct after the replacement. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string n = info.param.name;
        std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return n;
    });

// Delivery goes to each enabled listener on both objects, not to one per object. The two unit
// boxes start 5 m apart and then overlap by half a unit; neither has a Rigidbody.
TEST_F(PhysicsTest, EveryComponentOfBothObjectsHearsTheOtherColliderAndItsTag) {
    Object& hammer = box("Hammer", Vec3(0, 5, 0), true);
    hammer.tag = "Player";
    Object& target = box("Target", Vec3(5, 5, 0), true);
    ContactLog& first = listen(target);
    // Added directly because listen() would return the first log again and the test would then
    // count one listener twice.
    ContactLog& second = target.addComponent<ContactLog>();
    ContactLog& off = target.addComponent<ContactLog>();
    off.setEnabled(false);
    Collider* seen = nullptr;
    first.onContact = [&](ContactLog&, Collider& other) { seen = &other; };
    ContactLog& hammerLog = listen(hammer);

    target.setPosition(Vec3(0.5f, 5, 0));
    frames(1);
    EXPECT_EQ(first.heard, std::vector<std::string>{"Hammer/Player"});
    EXPECT_EQ(second.heard, std::vector<std::string>{"Hammer/Player"});
    EXPECT_TRUE(off.heard.empty()) << "a disabled component hears nothing";
    // The argument is the other object's own collider component, so a listener can compare it by
    // address or reach the object through it.
    EXPECT_EQ(seen, hammer.getComponent<BoxCollider>());
    EXPECT_EQ(hammerLog.heard, std::vector<std::string>{"Target/"});
}

// The zone spans y = 0.1 to 2.1. The ball starts with its underside at 3.75, falls through the
// zone's top and comes to rest on the board with its centre at 0.25. There it spans 0 to 0.5 and
// still overlaps the zone, so three seconds of contact must give a single entry.
TEST_F(PhysicsTest, ADynamicBodyFallsThroughATriggerAndIsReportedOnce) {
    board();
    Object& zone = box("Zone", Vec3(0, 1.1f, 0), true, Vec3(2, 2, 2));
    Object& ball = world.createObject("Ball");
    ball.setPosition(Vec3(0, 4, 0));
    ball.addComponent<SphereCollider>().radius = 0.25f;
    ball.addComponent<Rigidbody>();
    ContactLog& log = listen(zone);
    frames(150);
    EXPECT_EQ(log.heard, std::vector<std::string>{"Ball/"}) << "it fell in and came to rest inside";
    EXPECT_NEAR(ball.position().y, 0.25f, 0.05f) << "the trigger held nothing up; the board did";
}

// Both routes to a contact are tried: the ordinary step and reportContactsNow. The box and the
// sphere share a centre and overlap throughout, so only the rule that colliders of one object are
// left out keeps the log empty.
TEST_F(PhysicsTest, CollidersOfOneObjectNeverReportEachOther) {
    Object& o = box("Hammer", Vec3(0, 5, 0), true);
    o.addComponent<SphereCollider>().radius = 0.4f;
    ContactLog& log = listen(o);
    frames(3);
    physics->reportContactsNow(o);
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(PhysicsTest, ContactsSeeWhereAnObjectStandsAtTheStepNotBetween) {
    // A collider that passes through a trigger between two steps is never seen there.
    Object& a = box("A", Vec3(0, 5, 0), true);
    // Ends up on the far side of A after two setPosition calls in one frame. Only the pose
    // standing when the step runs counts; the path between is not swept.
    Object& b = box("B", Vec3(5, 5, 0), false, Vec3(0.2f));
    ContactLog& la = listen(a);
    frames(1);
    b.setPosition(Vec3(0, 5, 0));
    b.setPosition(Vec3(-5, 5, 0));
    frames(2);
    EXPECT_TRUE(la.heard.empty());
}

// reportContactsNow delivers the overlap before any step, and the step that follows must know it
// has been told. The immediate report and the step therefore have to keep one common record of
// which overlaps have begun.
TEST_F(PhysicsTest, AHitPoseIsHeardAtOnceWithoutAStepAndOnlyOnce) {
    Object& hammer = box("Hammer", Vec3(0, 5, 0), true, Vec3(0.5f));
    hammer.tag = "Player";
    Object& target = box("Target", Vec3(3, 5, 0), true);
    ContactLog& log = listen(target);
    frames(1);
    hammer.setPosition(Vec3(3, 5, 0));
    physics->reportContactsNow(hammer);
    EXPECT_EQ(log.heard, std::vector<std::string>{"Hammer/Player"}) << "heard in the same frame, before any step";
    frames(3);
    EXPECT_EQ(log.heard.size(), 1u) << "the step that follows does not report it again";
    hammer.setPosition(Vec3(0, 5, 0));
    // One step with the boxes apart is enough to end the overlap, so the next step with them
    // together reports a second beginning, this time by the ordinary route.
    frames(1);
    hammer.setPosition(Vec3(3, 5, 0));
    frames(1);
    EXPECT_EQ(log.heard.size(), 2u);
}

TEST_F(PhysicsTest, AnOverlapNoOneHearsIsHeardByAListenerThatComesWhileItLasts) {
    // Two triggers that no component listens to overlap (coins flying to the
    // counter together); a listener that comes later hears the overlap once.
    Object& a = box("A", Vec3(0, 5, 0), true);
    Object& b = box("B", Vec3(0.3f, 5, 0), true);
    // Kinematic, so B stays at x = 0.3 inside A instead of falling out of it.
    b.addComponent<Rigidbody>().isKinematic = true;
    frames(3);
    // The overlap is three frames old by now. It counts as begun for a listener only once somebody
    // hears it, so an overlap that nobody heard must not be marked as already reported.
    ContactLog& la = listen(a);
    frames(3);
    EXPECT_EQ(la.heard, std::vector<std::string>{"B/"});
    b.setPosition(Vec3(5, 5, 0));
    frames(1);
    b.setPosition(Vec3(0.3f, 5, 0));
    frames(1);
    EXPECT_EQ(la.heard.size(), 2u) << "out and back in: it begins again";
}

// ---------------------------------------------------------------------------
// Removal

TEST_F(PhysicsTest, RemovingAnObjectMidContactLeavesNoBodyBehind) {
    // Destroys one partner of a lasting contact. The survivor must hear nothing further, and the
    // pair must leave nothing behind that would mute or repeat a later contact in the same place.
    Object& a = box("A", Vec3(0, 5, 0), true);
    Object& b = box("B", Vec3(0.3f, 5, 0), true);
    b.addComponent<Rigidbody>().isKinematic = true;
    ContactLog& la = listen(a);
    frames(2);
    ASSERT_EQ(la.heard.size(), 1u);
    // A Ref reads as empty once its component is destroyed, which lets the test ask about the
    // collider after the object has gone. A raw pointer would dangle here.
    Ref<Collider> gone(b.getComponent<BoxCollider>());
    world.destroy(b);
    frames(3);
    EXPECT_FALSE(gone);
    EXPECT_EQ(physics->colliderCount(), 1u);
    EXPECT_EQ(la.heard.size(), 1u);
    // Checks the query as well as the count: a body left over in the simulation could still turn
    // up in an overlap even if it were no longer counted.
    EXPECT_EQ(engine::physics::overlapping(*a.getComponent<BoxCollider>()).size(), 0u);

    // Something new in the same place is a new contact.
    box("C", Vec3(0.3f, 5, 0), false);
    frames(1);
    EXPECT_EQ(la.heard, (std::vector<std::string>{"B/", "C/"}));
}

TEST_F(PhysicsTest, AContactThatSwitchesOffOneSideStopsTheRestOfItsContacts) {
    // Two colliders meet the same target in one step; the first contact
    // deactivates the target, so the second is not delivered to a collider
    // that has left the world.
    Object& target = box("Target", Vec3(0, 5, 0), true);
    // P spans x = 0.05 to 0.35 and Q x = -0.35 to -0.05, so both lie inside the target without
    // touching each other. That puts exactly two contacts for this log into one step.
    ContactLog& log = listen(target);
    log.onContact = [](ContactLog& self, Collider&) { self.object().setActive(false); };
    box("P", Vec3(0.2f, 5, 0), false, Vec3(0.3f));
    box("Q", Vec3(-0.2f, 5, 0), false, Vec3(0.3f));
    frames(2);
    EXPECT_EQ(log.heard.size(), 1u);
    // P and Q remain; the inactive target is not counted, although the object and its components
    // still exist.
    EXPECT_EQ(physics->colliderCount(), 2u);
    // Cleared before the target returns, or its first contact would switch it off again. The total
    // then reads 1 heard before plus 2 that begin anew, which is 3.
    log.onContact = nullptr;
    target.setActive(true);
    frames(1);
    EXPECT_EQ(log.heard.size(), 3u) << "back in the world: both overlaps begin again";
}

// Covers both orders of destruction, since either side may still hold something of the other when
// it goes.
TEST(PhysicsLifetimeTest, PhysicsAndItsWorldMayGoInEitherOrder) {
    auto fill = [](World& w) {
        Object& board = w.createObject("Board");
        board.addComponent<BoxCollider>().size = Vec3(20, 1, 20);
        for (int i = 0; i < 5; ++i) {
            Object& o = w.createObject("Crate" + std::to_string(i));
            o.setPosition(Vec3(0, 1.0f + static_cast<float>(i), 0));
            o.addComponent<BoxCollider>().size = Vec3(0.5f);
            o.addComponent<Rigidbody>();
        }
        // 0.4 s of simulation before the teardown. The lowest crate starts 0.25 m above the
        // board's top at y = 0.5 and lands within that time, so bodies are moving and touching
        // when one side is destroyed.
        for (int i = 0; i < 20; ++i) w.frame(kStep);
    };
    {
        // Physics first, as the game tears down: the world still runs without it.
        World w;
        auto p = engine::physics::install(w);
        fill(w);
        // The board and five crates make six colliders.
        EXPECT_EQ(p->colliderCount(), 6u);
        p.reset();
        // A world must no longer find physics that has been destroyed, and the frame after it has
        // to run without any.
        EXPECT_EQ(PhysicsWorld::of(w), nullptr);
        w.frame(kStep);
    }
    {
        // The world first: its physics lets go of everything, and the next
        // world (perhaps at the same address) gets physics of its own.
        auto w = std::make_unique<World>();
        auto p = engine::physics::install(*w);
        fill(*w);
        w.reset();
        // Here physics outlives its world, so it has to drop its colliders when the world goes
        // rather than in its own destructor.
        EXPECT_EQ(p->colliderCount(), 0u);
        w = std::make_unique<World>();
        EXPECT_EQ(PhysicsWorld::of(*w), nullptr);
        auto again = engine::physics::install(*w);
        ASSERT_TRUE(again);
        fill(*w);
        EXPECT_EQ(again->colliderCount(), 6u);
        // The old physics is destroyed while the new one serves the new world. Its destructor must
        // not remove the new entry, even if both worlds had the same address; the next line checks
        // that the lookup still gives the new one.
        p.reset();
        EXPECT_EQ(PhysicsWorld::of(*w), again.get());
    }
}

// ---------------------------------------------------------------------------
// Rigid bodies

TEST_F(PhysicsTest, GravityPullsOnlyBodiesThatUseIt) {
    // After one second free fall gives 10 - 4.905 = 5.095 m and -9.81 m/s. An integration that
    // updates speed before position falls about 5.00 m in 50 steps instead of 4.905, which is why
    // the height gets a looser tolerance than the speed.
    Object& falling = box("Falling", Vec3(0, 10, 0), false, Vec3(0.5f));
    falling.addComponent<Rigidbody>();
    Object& floating = box("Floating", Vec3(5, 10, 0), false, Vec3(0.5f));
    floating.addComponent<Rigidbody>().useGravity = false;
    frames(50);  // 1 s
    EXPECT_NEAR(falling.position().y, 10 - 0.5f * 9.81f, 0.15f);
    EXPECT_NEAR(falling.getComponent<Rigidbody>()->velocity().y, -9.81f, 0.05f);
    EXPECT_FLOAT_EQ(floating.position().y, 10);

    // Switches gravity on for a body that has hung still for a second. Ten frames of falling give
    // about 0.2 m, twice what the check asks for.
    floating.getComponent<Rigidbody>()->setUseGravity(true);
    frames(10);
    EXPECT_LT(floating.position().y, 10 - 0.1f);
}

// One force mode with the speed it should give. For the 2 kg body: an impulse of 4 gives 4 / 2 = 2
// m/s, a velocity change of 4 gives 4 m/s whatever the mass, a force of 100 gives 100 / 2 * 0.02 =
// 1 m/s, and an acceleration of 100 gives 100 * 0.02 = 2 m/s.
struct ForceCase {
    ForceMode mode;
    float amount;
    float expectedSpeed;  // for a 2 kg body, after one step
};

class ForceTable : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceTable, AddForceChangesVelocityByItsMode) {
    Object& o = box("Body", Vec3(0, 10, 0), false, Vec3(0.5f));
    auto& rb = o.addComponent<Rigidbody>();
    rb.mass = 2;
    rb.useGravity = false;
    rb.angularDrag = 0;
    // One frame first, so the push meets a body that is already simulated. A push given earlier is
    // a case of its own, tested below.
    frames(1);
    rb.addForce(Vec3(GetParam().amount, 0, 0), GetParam().mode);
    // Exactly one step: Force and Acceleration act over the length of a step, so the expected
    // speeds hold for this count only.
    frames(1);
    EXPECT_NEAR(rb.velocity().x, GetParam().expectedSpeed, 1e-3f);
    EXPECT_GT(o.position().x, 0.0f) << "the body moved";
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceTable,
                         ::testing::Values(ForceCase{ForceMode::Impulse, 4, 2}, ForceCase{ForceMode::VelocityChange, 4, 4},
                                           ForceCase{ForceMode::Force, 100, 100 / 2.0f * kStep},
                                           ForceCase{ForceMode::Acceleration, 100, 100 * kStep}));

TEST_F(PhysicsTest, AnImpulseBeforeTheBodyExistsIsKept) {
    Object& o = world.createObject("Late");
    // While the object is inactive its body takes no part in the simulation, so the push has to be
    // stored. It must be applied once the object is switched on: 3 units of impulse give 3 m/s at
    // the default mass.
    o.setActive(false);
    o.addComponent<BoxCollider>();
    auto& rb = o.addComponent<Rigidbody>();
    rb.useGravity = false;
    rb.addForce(Vec3(0, 0, 3), ForceMode::Impulse);
    o.setActive(true);
    frames(1);
    EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-4f);
}

TEST_F(PhysicsTest, TheKinematicSwitchHandsTheBodyBetweenSimulationAndCode) {
    board();
    Object& o = box("Coin", Vec3(0, 3, 0), false, Vec3(0.4f));
    auto& rb = o.addComponent<Rigidbody>();
    frames(10);
    // Taken after 0.2 s of falling. The body must stop at this height when it turns kinematic,
    // neither falling on nor jumping back to where it began.
    const float fallen = o.position().y;
    EXPECT_LT(fallen, 3.0f);

    rb.setKinematic(true);
    frames(10);
    EXPECT_FLOAT_EQ(o.position().y, fallen) << "kinematic: gravity no longer moves it";
    o.setPosition(Vec3(2, 4, 0));
    frames(3);
    // Compared exactly: for a kinematic body the pose set by code stands as given and must not
    // come back from the simulation with rounding in it.
    EXPECT_EQ(o.position(), Vec3(2, 4, 0)) << "code moves it and it stays there";

    // A plain field flip works too, at the next step.
    rb.isKinematic = false;
    frames(5);
    EXPECT_LT(o.position().y, 4.0f);
}

// The boxes start with a gap of 1 m between their faces. The pusher goes 0.05 m a frame for 40
// frames, 2 m in all, so its front face ends at x = 0.5 and the crate has to make way.
TEST_F(PhysicsTest, AKinematicBodyPushesADynamicOne) {
    board();
    Object& pusher = box("Pusher", Vec3(-2, 0.5f, 0), false);
    pusher.addComponent<Rigidbody>().isKinematic = true;
    Object& crate = box("Crate", Vec3(0, 0.5f, 0), false);
    crate.addComponent<Rigidbody>();
    frames(30);
    for (int i = 0; i < 40; ++i) {
        pusher.setPosition(pusher.position() + Vec3(0.05f, 0, 0));
        frames(1);
    }
    EXPECT_GT(crate.position().x, 0.5f);
    // Two unit boxes face to face have centres 1 m apart; the 0.8 leaves room for a slight overlap
    // while pushing but not for the pusher sinking in.
    EXPECT_GT(crate.position().x, pusher.position().x + 0.8f) << "pushed ahead, not passed through";
}

TEST_F(PhysicsTest, ABodyAtRestSleepsAndWakesWhenStruck) {
    board();
    Object& o = box("Crate", Vec3(0, 0.6f, 0), false, Vec3(1.0f));
    auto& rb = o.addComponent<Rigidbody>();
    // The crate drops 0.1 m and then has the rest of two seconds to settle and fall asleep.
    frames(100);
    EXPECT_TRUE(rb.isSleeping());
    EXPECT_EQ(physics->awakeBodyCount(), 0u);
    const Vec3 rest = o.position();
    EXPECT_NEAR(rest.y, 0.5f, 0.02f);
    frames(20);
    EXPECT_EQ(o.position(), rest) << "asleep, nothing changes";

    rb.addForce(Vec3(0, 5, 0), ForceMode::VelocityChange);
    // Asked before any frame runs: the push itself must wake the body, not the next step.
    EXPECT_FALSE(rb.isSleeping());
    frames(5);
    // At 5 m/s for 0.1 s the crate rises about 0.45 m after gravity's share, comfortably above the
    // 0.2 asked for.
    EXPECT_GT(o.position().y, rest.y + 0.2f);
}

// A solid collider that code moves (a dancer, a sliding obstacle) wakes a
// sleeping crate it reaches, which it then pushes, and leaves asleep one it
// only passes near, though their boxes overlap.
TEST_F(PhysicsTest, ACodeMovedColliderWakesOnlyTheSleeperItReaches) {
    // The sliding wall's face starts at x = -1.1 and ends at -0.2, which is 0.3 m past the crate's
    // side at -0.5, so the crate cannot stay where it is. The turning bar's bounding box reaches
    // beyond x = 0 and z = 0 and so covers a corner of the crate, which makes a test by bounding
    // boxes alone give the wrong answer.
    struct Case {
        const char* name;
        Vec3 at;               // the wall's middle
        Vec3 size;
        float turnFrom, turnTo;  // about the vertical, degrees
        Vec3 to;               // where it slides, turning
        bool wakes;
    };
    // A long bar turning about its middle, diagonal to the crate: its box
    // reaches over the crate's corner, the bar itself stays 1 m off it.
    for (const Case c : {Case{"slides into it", Vec3(-1.2f, 1, 0), Vec3(0.2f, 2, 2), 0, 0, Vec3(-0.3f, 1, 0), true},
                         Case{"turns beside it", Vec3(1.3f, 0.5f, 1.3f), Vec3(4, 0.3f, 0.1f), 40, 50, Vec3(1.3f, 0.5f, 1.3f), false}}) {
        SCOPED_TRACE(c.name);
        // Each case has a world and physics of its own, so no body or sleep state is carried from
        // one case to the next.
        World w;
        auto p = engine::physics::install(w);
        Object& floor = w.createObject("Board");
        floor.setPosition(Vec3(0, -0.5f, 0));
        floor.addComponent<BoxCollider>().size = Vec3(20, 1, 20);
        Object& crate = w.createObject("Crate");
        crate.setPosition(Vec3(0, 0.5f, 0));
        crate.addComponent<BoxCollider>().size = Vec3(1.0f);
        auto& rb = crate.addComponent<Rigidbody>();
        Object& wall = w.createObject("Wall");
        wall.setPosition(c.at);
        wall.setRotation(glm::angleAxis(glm::radians(c.turnFrom), Vec3(0, 1, 0)));
        wall.addComponent<BoxCollider>().size = c.size;
        for (int i = 0; i < 100; ++i) w.frame(kStep);
        ASSERT_TRUE(rb.isSleeping());
        const Vec3 rest = crate.position();
        for (int i = 1; i <= 20; ++i) {
            // Runs from 1/20 to exactly 1, so the wall finishes at its target. The first case
            // moves 0.045 m a frame, the second turns half a degree.
            const float k = static_cast<float>(i) / 20.0f;
            wall.setPosition(c.at + (c.to - c.at) * k);
            wall.setRotation(glm::angleAxis(glm::radians(c.turnFrom + (c.turnTo - c.turnFrom) * k), Vec3(0, 1, 0)));
            w.frame(kStep);
            if (!c.wakes) {
                // Checked in each frame, because a crate that woke for a moment and slept again
                // could pass a check made only at the end.
                EXPECT_TRUE(rb.isSleeping()) << "frame " << i;
            }
        }
        for (int i = 0; i < 5; ++i) w.frame(kStep);
        if (c.wakes) {
            EXPECT_GT(crate.position().x, 0.05f) << "pushed out of the wall's way";
        } else {
            // Exact equality: a sleeper that was left alone has not been simulated, so not even
            // rounding may change its position.
            EXPECT_EQ(crate.position(), rest);
        }
    }
}

TEST_F(PhysicsTest, ARestlessBodyKeepsOnlyItselfAwakeNotTheRowItTouches) {
    // Three crates side by side on the board; code keeps the last one awake
    // every frame (a shard that never settles). The others rest and sleep.
    board();
    // The unit crates stand 1 m apart, so neighbours touch face to face. If wakefulness spread
    // through touching bodies, the last one would keep the whole row awake.
    std::vector<Rigidbody*> row;
    for (int i = 0; i < 3; ++i) row.push_back(&box("Crate" + std::to_string(i), Vec3(1.0f * i, 0.5f, 0), false).addComponent<Rigidbody>());
    for (int i = 0; i < 100; ++i) {
        // Called before each frame, so the last crate never gathers the quiet time it needs to
        // fall asleep while the others do.
        row[2]->wakeUp();
        frames(1);
    }
    EXPECT_TRUE(row[0]->isSleeping());
    EXPECT_TRUE(row[1]->isSleeping()) << "touching the restless one does not keep it awake";
    EXPECT_EQ(physics->awakeBodyCount(), 1u);
    const Vec3 rest = row[0]->object().position();
    EXPECT_NEAR(rest.y, 0.5f, 0.02f);

    // A resting one still wakes when struck and falls when what it lies on goes.
    row[0]->addForce(Vec3(0, 4, 0), ForceMode::VelocityChange);
    // A push of 4 m/s upward lifts the crate by roughly 0.35 m in these five frames.
    frames(5);
    EXPECT_GT(row[0]->object().position().y, rest.y + 0.1f) << "a push moves it";
    frames(100);
    EXPECT_NEAR(row[0]->object().position().y, 0.5f, 0.02f) << "back on the board";
}

TEST_F(PhysicsTest, ABodyThatFallsOffTheBoardStopsFarBelowItUntilCodeMovesIt) {
    board();  // its underside at y = -1
    Object& edge = box("Crate", Vec3(12, 0.5f, 0), false);  // beside the board: it falls
    auto& rb = edge.addComponent<Rigidbody>();
    Object& onBoard = box("Resting", Vec3(0, 0.5f, 0), false);
    onBoard.addComponent<Rigidbody>();
    frames(100);  // 2 s: 20 m of fall, were nothing to stop it
    // The depth counts from the underside of the board, y = -1, and is read from the settings so
    // the test follows a change to them.
    const float stopAt = -1.0f - physics->settings().fallDepth;
    EXPECT_LT(edge.position().y, stopAt);
    // The check happens once a step, so a body overshoots the depth by as much as it falls between
    // steps. After two seconds of fall that is about 0.4 m a frame; 2 m leaves ample room.
    EXPECT_GT(edge.position().y, stopAt - 2.0f) << "stopped soon after it passed the depth";
    EXPECT_TRUE(rb.isSleeping());
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "the fallen one costs nothing";
    const Vec3 stopped = edge.position();
    frames(50);
    EXPECT_EQ(edge.position(), stopped);
    // Another that falls the same way passes it: the stopped one meets nothing.
    Object& next = box("Next", Vec3(12, 0.5f, 0), false);
    next.addComponent<Rigidbody>();
    // The second crate falls down the same column. Had it landed on the first, its centre would be
    // about 1 m higher, so the 0.5 m limit below tells passing from landing.
    frames(100);
    EXPECT_LT(next.position().y, stopped.y + 0.5f) << "it did not land on the stopped one";

    // Code puts it back on the board: it simulates again and lands.
    edge.setPosition(Vec3(3, 2, 0));
    // Being moved by code must bring a stopped body back into the simulation. It is placed 2 m up
    // over the board, so it has to fall and settle like any other.
    frames(100);
    EXPECT_NEAR(edge.position().y, 0.5f, 0.02f) << "back on the board";
    EXPECT_NEAR(edge.position().x, 3.0f, 0.05f);
    EXPECT_NEAR(onBoard.position().y, 0.5f, 1e-3f) << "what rested on the board never moved";
}

// A body stopped below the board is asleep but not shut off. A push upward wakes it at once, moves
// it about 0.19 m in two frames, and when it sinks again the same rule stops it a second time.
TEST_F(PhysicsTest, AFallenBodyThatCodePushesMovesWithThePushAndStopsAgain) {
    board();
    Object& o = box("Crate", Vec3(12, 0.5f, 0), false);
    auto& rb = o.addComponent<Rigidbody>();
    frames(100);
    ASSERT_TRUE(rb.isSleeping());
    const float stopped = o.position().y;
    rb.addForce(Vec3(0, 5, 0), ForceMode::VelocityChange);
    EXPECT_FALSE(rb.isSleeping());
    frames(2);
    EXPECT_GT(o.position().y, stopped + 0.1f) << "a push moves it again";
    frames(100);
    EXPECT_TRUE(rb.isSleeping()) << "fallen back, it stops again";
}

// The crate has had two seconds to settle before code moves it. If only the object were moved and
// not its body, the simulation would put it back at the origin on a later step; the two frames
// give it the chance to.
TEST_F(PhysicsTest, CodeThatMovesADynamicBodyMovesItsBody) {
    board();
    Object& o = box("Crate", Vec3(0, 0.5f, 0), false);
    o.addComponent<Rigidbody>();
    frames(100);
    o.setPosition(Vec3(5, 0.5f, 5));
    frames(2);
    EXPECT_NEAR(o.position().x, 5, 1e-3f);
    EXPECT_NEAR(o.position().z, 5, 1e-3f);
}

TEST_F(PhysicsTest, AChildBodyKeepsItsWorldPoseUnderAParentThatStandsStill) {
    board();
    Object& parent = world.createObject("Parent");
    parent.setPosition(Vec3(3, 0, 0));
    // The parent's scale applies to the child's collider too: the box becomes 2 units high and its
    // centre rests at y = 1. Physics works in world space, so the pose it writes back must be
    // converted into the parent's frame, or x would not stay at 3.
    parent.setLocalScale(Vec3(2.0f));
    Object& child = world.createObject("Child", &parent);
    child.setLocalPosition(Vec3(0, 1, 0));  // world (3, 2, 0), a 1-unit box scaled to 2
    child.addComponent<BoxCollider>();
    child.addComponent<Rigidbody>();
    frames(100);
    EXPECT_NEAR(child.position().y, 1.0f, 0.03f) << "the scaled box rests on the board";
    EXPECT_NEAR(child.position().x, 3.0f, 0.01f);
}

// A crate on the board under a parent that turns about the vertical through
// the origin (a ring with a heap of coins on it).
class TurningParentTest : public PhysicsTest {
protected:
    // Here the body is added before its collider: the Rigidbody comes with the member
    // initialisers, the box only now. The members in turn depend on their order, since the crate
    // needs the ring as its parent.
    void SetUp() override {
        board();
        crate.setLocalPosition(Vec3(2, 0.5f, 0));
        crate.addComponent<BoxCollider>();
    }
    void turn(float degreesPerFrame, int n) {
        for (int i = 0; i < n; ++i) {
            // The new turn is multiplied on the left, so it is about the world's vertical through
            // the ring's origin. One frame follows each turn, so physics sees the parent move in
            // small steps.
            ring.setRotation(glm::angleAxis(glm::radians(degreesPerFrame), Vec3(0, 1, 0)) * ring.rotation());
            frames(1);
        }
    }
    Object& ring = world.createObject("Ring");
    Object& crate = world.createObject("Crate", &ring);
    Rigidbody& rb = crate.addComponent<Rigidbody>();
};

TEST_F(TurningParentTest, ASimulatedBodyStaysWhereItIsAndAsleep) {
    frames(100);
    ASSERT_TRUE(rb.isSleeping());
    const Vec3 rest = crate.position();
    // 45 frames of 2 degrees make a quarter turn. If the ring carried the crate along, it would go
    // from (2, 0.5, 0) to (0, 0.5, -2), far outside the tolerance.
    turn(2.0f, 45);
    EXPECT_TRUE(rb.isSleeping());
    EXPECT_NEAR(glm::distance(crate.position(), rest), 0.0f, 1e-3f) << "not swept round by the ring";
    // The crate keeps its world place only because its local position is rewritten against the
    // ring's turn. Taking that local position through the ring's matrix must give the resting
    // place again.
    const Vec3 local = crate.localPosition();
    EXPECT_NEAR(glm::distance(Vec3(ring.worldMatrix() * Vec4(local, 1.0f)), rest), 0.0f, 1e-3f)
        << "its place in the ring follows, so the object shows where the body is";
}

TEST_F(TurningParentTest, AFallingBodyFallsStraightWhileItsParentTurns) {
    crate.setLocalPosition(Vec3(2, 3, 0));
    // One frame lets physics take up the new starting height before the ring begins to turn. The
    // fall of 2.5 m takes about 0.7 s of the 1.2 s of turning, in which the ring goes half way
    // round.
    frames(1);
    turn(3.0f, 60);
    EXPECT_NEAR(crate.position().x, 2.0f, 0.01f);
    EXPECT_NEAR(crate.position().z, 0.0f, 0.01f);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.05f) << "landed on the board";
}

TEST_F(TurningParentTest, CodeThatPlacesTheBodyInItsParentStillMovesAndWakesIt) {
    frames(100);
    ASSERT_TRUE(rb.isSleeping());
    // After the turn the crate's stored local position differs from (2, 0.5, 0), since its body
    // stayed behind. Writing that value again is therefore a real move, and physics must tell it
    // from the change that the parent's turn alone brought about.
    turn(90.0f, 1);
    crate.setLocalPosition(Vec3(2, 0.5f, 0));
    frames(1);
    EXPECT_FALSE(rb.isSleeping());
    EXPECT_NEAR(crate.position().x, 0.0f, 1e-3f) << "the ring turned a quarter: local (2, 0, 0) is world (0, 0, -2)";
    EXPECT_NEAR(crate.position().z, -2.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Queries

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderWhereItStandsNow) {
    // Front faces along the ray lie at z = 1.5 for the trigger zone, 4.5 for Near and 9.5 for Far.
    // None of these queries is preceded by a frame, so they have to see colliders that no step has
    // processed yet.
    Object& near = box("Near", Vec3(0, 0, 5), false);
    box("Far", Vec3(0, 0, 10), false);
    Object& zone = box("Zone", Vec3(0, 0, 2), true);

    EXPECT_EQ(engine::physics::raycast(Vec3(0), Vec3(0, 0, 1), 100), &zone) << "triggers count by default";
    // The direction has length 3, yet the distance must come out as 4.5 in world units and not as
    // a multiple of the direction. The last argument leaves triggers out, so the zone in front is
    // passed over.
    auto hit = physics->raycastHit(Vec3(0), Vec3(0, 0, 3), 100, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->object(), &near);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
    // A reach of 1 ends before the zone's face at 1.5.
    EXPECT_EQ(physics->raycast(Vec3(0), Vec3(0, 0, 1), 1.0f), nullptr) << "out of reach";
    EXPECT_EQ(physics->raycast(Vec3(0), Vec3(0, 1, 0), 100), nullptr);

    // Moved in this frame, with no step since.
    near.setPosition(Vec3(0, 5, 0));
    // Near now stands above the origin. The query must use the object's current position, not the
    // one from the last time physics looked.
    EXPECT_EQ(physics->raycast(Vec3(0), Vec3(0, 1, 0), 100), &near);
}

TEST_F(PhysicsTest, OverlapAtTellsWhatLiesUnderAPoseWithoutMovingAnything) {
    // A hammer on a pivot: its head at (0, 2, 2) at rest; turned 90° about x
    // the head comes down to (0, 0, ...).
    Object& hammer = world.createObject("Hammer");
    hammer.setPosition(Vec3(0, 0, 0));
    Object& head = box("Head", Vec3(0), true, Vec3(0.6f));
    // Parented first and placed afterwards, because the local position has to be read in the
    // hammer's frame.
    head.setParent(&hammer);
    head.setLocalPosition(Vec3(0, 2, 0));
    head.tag = "Player";
    Object& breakable = box("Breakable", Vec3(0, 0, 2), true);
    ContactLog& log = listen(breakable);
    frames(2);

    std::vector<Collider*> colliders{head.getComponent<BoxCollider>()};
    // A quarter turn about x takes the head's local (0, 2, 0) to (0, 0, 2), which is where the
    // breakable stands. In the unturned pose the head stays 2 m up and meets nothing.
    const Quat hit = engine::quatFromEulerDegrees(Vec3(90, 0, 0));
    EXPECT_TRUE(engine::physics::overlapAt(colliders, hammer, hammer.position(), hammer.rotation()).empty());
    // Takes a pose for the hammer and carries the listed colliders with it as they sit relative to
    // that object, so one call can test a swing before it is made.
    const auto under = engine::physics::overlapAt(colliders, hammer, hammer.position(), hit);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(&under[0]->object(), &breakable);
    EXPECT_EQ(hammer.rotation(), Quat(1, 0, 0, 0)) << "the query moves nothing";
    EXPECT_TRUE(log.heard.empty()) << "and reports nothing";

    // The sphere reaches down to z = 2.4 and the breakable's face is at 2.5, so they overlap by
    // 0.1.
    EXPECT_EQ(physics->overlapSphere(Vec3(0, 0, 2.6f), 0.2f).size(), 1u);
    EXPECT_TRUE(physics->overlapSphere(Vec3(0, 0, 2.6f), 0.2f, false).empty()) << "triggers left out when asked";
}

TEST_F(PhysicsTest, CollidersFollowTheirObjectsScaleAndSwitches) {
    // No frame runs in this test. Scale, the trigger flag and the enabled switch must each take
    // effect for the next query. With a scale of 3 the half size is 1.5, so the near face moves
    // from 4.5 to 3.5.
    Object& o = box("Box", Vec3(0, 0, 5), false);
    EXPECT_NEAR(physics->raycastHit(Vec3(0), Vec3(0, 0, 1), 100)->distance, 4.5f, 1e-3f);
    o.setLocalScale(Vec3(3.0f));
    EXPECT_NEAR(physics->raycastHit(Vec3(0), Vec3(0, 0, 1), 100)->distance, 3.5f, 1e-3f);
    o.getComponent<BoxCollider>()->isTrigger = true;
    EXPECT_FALSE(physics->raycastHit(Vec3(0), Vec3(0, 0, 1), 100, false));
    o.getComponent<BoxCollider>()->setEnabled(false);
    // Triggers count in this call, so an empty answer can only come from the collider being
    // switched off.
    EXPECT_FALSE(physics->raycastHit(Vec3(0), Vec3(0, 0, 1), 100));
}

// A cylinder lies along its direction: a ray along that axis meets it at
// half its height, a ray across it at its radius (the object's scale applied).
struct CylinderCase {
    const char* name;
    // The local axis the cylinder lies along: 0 for x, 1 for y, 2 for z.
    int direction;
    Vec3 scale;
    Vec3 along;      // a unit ray towards the middle along the axis
    float alongHit;  // where it meets the flat end
    Vec3 across;
    float acrossHit;
};

class CylinderAxes : public PhysicsTest, public ::testing::WithParamInterface<CylinderCase> {};

// Each ray starts 10 m out and aims at the centre, so the distance is 10 less the extent on that
// side. For the flat coin, the half height is 0.5 * 0.1 = 0.05. The radius is 0.5 * 2 = 1.0, from
// the larger of the scales across, although the ray runs along z where the scale is 1.
TEST_P(CylinderAxes, FlatEndsAcrossItsDirectionAndItsRoundSideAround) {
    const CylinderCase& c = GetParam();
    Object& o = world.createObject("Drum");
    o.setLocalScale(c.scale);
    auto& cyl = o.addComponent<CylinderCollider>();
    cyl.radius = 0.5f;
    cyl.height = 1.0f;
    cyl.direction = c.direction;
    const float far = 10.0f;
    EXPECT_NEAR(physics->raycastHit(-c.along * far, c.along, 100)->distance, far - c.alongHit, 2e-3f);
    EXPECT_NEAR(physics->raycastHit(-c.across * far, c.across, 100)->distance, far - c.acrossHit, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, CylinderAxes,
    ::testing::Values(CylinderCase{"UpRight", 1, Vec3(1), Vec3(0, 1, 0), 0.5f, Vec3(1, 0, 0), 0.5f},
                      CylinderCase{"AlongX", 0, Vec3(1), Vec3(1, 0, 0), 0.5f, Vec3(0, 0, 1), 0.5f},
                      CylinderCase{"AlongZ", 2, Vec3(1), Vec3(0, 0, 1), 0.5f, Vec3(0, 1, 0), 0.5f},
                      // A coin: scaled flat; the radius takes the wider of the scales across.
                      CylinderCase{"FlatCoin", 1, Vec3(2, 0.1f, 1), Vec3(0, 1, 0), 0.05f, Vec3(0, 0, 1), 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Half the coin's thickness is 0.016, its centre's height when it lies flat; on its rim the centre
// would be near 0.16. The slight tilt makes one side land first, so the coin has to rock down onto
// its face before it can sleep.
TEST_F(PhysicsTest, AThinCylinderFallsFlatRestsOnItsFaceAndSleeps) {
    board();
    Object& coin = world.createObject("Coin");
    coin.setPosition(Vec3(0, 1, 0));
    coin.setRotation(engine::quatFromEulerDegrees(Vec3(8, 0, 5)));
    auto& cyl = coin.addComponent<CylinderCollider>();
    cyl.radius = 0.16f;
    cyl.height = 0.032f;
    auto& rb = coin.addComponent<Rigidbody>();
    rb.mass = 0.05f;
    frames(200);
    EXPECT_NEAR(coin.position().y, 0.016f, 0.004f) << "on its face, not sunk into the board nor standing on its rim";
    EXPECT_TRUE(rb.isSleeping());
}

// ---------------------------------------------------------------------------
// Coins: thin discs that lie on the board, the turntable and each other.

class CoinPhysicsTest : public PhysicsTest {
protected:
    static constexpr float kRadius = 0.16f, kThickness = 0.032f;
    // Each coin is a dynamic body of 50 g. The tilt is given in degrees and applied to a cylinder
    // that lies along its object's y axis, so a zero tilt means flat.
    Object& coin(const std::string& name, Vec3 at, Vec3 tiltDegrees = Vec3(0.0f)) {
        Object& o = world.createObject(name);
        o.setPosition(at);
        o.setRotation(engine::quatFromEulerDegrees(tiltDegrees));
        auto& c = o.addComponent<CylinderCollider>();
        c.radius = kRadius;
        c.height = kThickness;
        o.addComponent<Rigidbody>().mass = 0.05f;
        return o;
    }
    // The turntable: a wide flat cylinder that stands still, its top at y = 0.
    void turntable() {
        // Centred at y = -0.12 and 0.24 high, so its top is at y = 0 like the board's. The coin
        // tests can then expect the same resting heights on both floors. Its side is round, with a
        // radius of 2.6.
        Object& o = world.createObject("Turntable");
        o.setPosition(Vec3(0, -0.12f, 0));
        auto& c = o.addComponent<CylinderCollider>();
        c.radius = 2.6f;
        c.height = 0.24f;
    }
    // The angle between the coin's axis and the vertical, from 0 to 90. The absolute value makes a
    // coin lying on its other face count as flat. The minimum keeps rounding from passing a value
    // just above 1 to acos, which would return NaN.
    static float tiltDegrees(const Object& o) {
        const Vec3 up = o.rotation() * Vec3(0, 1, 0);
        return glm::degrees(std::acos(std::min(1.0f, std::abs(up.y))));
    }
    // Only for objects with a Rigidbody, since the component is used without a check.
    static bool asleep(const Object& o) { return o.getComponent<Rigidbody>()->isSleeping(); }
};

struct RestCase {
    const char* name;
    bool onTurntable;
    int layers;  // coins dropped one onto the other, each a little further out
};

class CoinRest : public CoinPhysicsTest, public ::testing::WithParamInterface<RestCase> {};

// Runs a lone coin and a stack of four on either floor. Sinking and sleep are checked for each
// coin. The exact height and tilt are checked only for a lone coin, because those of a stack
// depend on how it slid.
TEST_P(CoinRest, ComesToRestOnItsFloorAndSleeps) {
    const RestCase& c = GetParam();
    if (c.onTurntable) turntable();
    else board();
    std::vector<Object*> coins;
    // Each coin starts 0.08 higher than the last, more than its thickness of 0.032, so there is
    // air between them at the start. The sideways shift is 0.05 a layer, well under the radius of
    // 0.16, so each one falls onto the coin below it.
    for (int i = 0; i < c.layers; ++i)
        coins.push_back(&coin("Coin" + std::to_string(i), Vec3(0.04f * i, 0.1f + 0.08f * i, -0.03f * i), Vec3(8.0f, 0, 5.0f - 3.0f * i)));
    frames(100);
    for (const Object* o : coins) {
        EXPECT_GT(o->position().y, kThickness / 2 - 0.003f) << o->name << " sank into the floor";
        EXPECT_TRUE(asleep(*o)) << o->name << " still rocks after 2 s";
    }
    if (c.layers == 1) {
        EXPECT_NEAR(coins[0]->position().y, kThickness / 2, 0.003f) << "on its face, not on its rim";
        EXPECT_LT(tiltDegrees(*coins[0]), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Floors, CoinRest,
                         ::testing::Values(RestCase{"OnTheBoard", false, 1}, RestCase{"OnTheTurntable", true, 1},
                                           RestCase{"StackOfFourOnTheBoard", false, 4}, RestCase{"StackOfFourOnTheTurntable", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

class CoinHeap : public CoinPhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CoinHeap, FromABreakSettlesAndSleepsWithinTwoSeconds) {
    // The 28 coins of a pot, in four stacks of seven, a little tilted and
    // each turned its own way, fall together on the board or the turntable.
    if (GetParam()) turntable();
    else board();
    std::vector<Object*> coins;
    // The index gives the place: i % 2 picks the side in x, i % 4 the side in z and i / 4 the
    // layer. Coin 5 stands at x = 0.17, z = -0.17 in layer 1, at a height of 0.67. Neighbouring
    // stacks are 0.34 apart, just more than a coin's diameter of 0.32.
    for (int i = 0; i < 28; ++i)
        coins.push_back(&coin("Coin" + std::to_string(i), Vec3(i % 2 ? 0.17f : -0.17f, 0.6f + 0.07f * static_cast<float>(i / 4), i % 4 < 2 ? -0.17f : 0.17f),
                              Vec3(i % 2 ? 4.0f : -4.0f, 37.0f * static_cast<float>(i), 4.0f)));
    frames(100);
    int awake = 0;
    for (const Object* o : coins) {
        EXPECT_GT(o->position().y, 0.0f) << o->name << " sank into the floor";
        // Seven coins lying flat on each other are 0.224 high, so this limit is met only by coins
        // that have come down; the top layer starts at 1.02.
        EXPECT_LT(o->position().y, 0.3f) << o->name;
        if (!asleep(*o)) ++awake;
    }
    EXPECT_EQ(awake, 0) << "coins of the heap still rock";
}

INSTANTIATE_TEST_SUITE_P(Floors, CoinHeap, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "OnTheTurntable" : "OnTheBoard"); });

// A turning mount: a static box on the board that code turns about the
// vertical every frame (as a tween turns a level's mount), with coins
// dropped on it from a break.
class TurningMountTest : public CoinPhysicsTest {
protected:
    static constexpr float kTurnRate = 2.5f;  // rad/s, as a level's mount turns
    // The mount stands on the board from y = 0 to 0.24 and reaches 1.85 from its axis. A coin's
    // height above or below 0.24 therefore tells whether it lies on the mount or on the board.
    void SetUp() override {
        board();
        mount.setPosition(Vec3(0, 0.12f, 0));
        mount.addComponent<BoxCollider>().size = Vec3(3.7f, 0.24f, 3.7f);
    }
    // Frames in which the mount turns `rate` rad/s.
    void turn(int n, float rate = kTurnRate) {
        // At the usual rate the mount turns 2.5 * 0.02 = 0.05 rad a frame. It has no Rigidbody, so
        // physics can learn of its motion only from the change in its pose between steps. A rate
        // of zero still runs frames, but with the mount at rest.
        for (int i = 0; i < n; ++i) {
            mount.setRotation(glm::angleAxis(rate * kStep, Vec3(0, 1, 0)) * mount.rotation());
            frames(1);
        }
    }
    // Where `o` stands in the mount's frame.
    Vec3 onMount(const Object& o) const { return Vec3(glm::inverse(mount.worldMatrix()) * Vec4(o.position(), 1.0f)); }
    // The same stacking as in the heap test, but centred 1.2 m from the axis, so the coins have to
    // travel a circle to keep their place on the mount. Names start at Coin0 again on each call.
    std::vector<Object*> dropHeap(int n) {
        std::vector<Object*> coins;
        for (int i = 0; i < n; ++i)
            coins.push_back(&coin("Coin" + std::to_string(i), Vec3(1.2f + (i % 2 ? 0.17f : -0.17f), 0.6f + 0.07f * static_cast<float>(i / 4), i % 4 < 2 ? -0.17f : 0.17f),
                                  Vec3(i % 2 ? 4.0f : -4.0f, 37.0f * static_cast<float>(i), 4.0f)));
        return coins;
    }
    Object& mount = world.createObject("Mount");
};

// Sleeping riders must follow the mount without being simulated. Their place is compared in the
// mount's own frame, where it should hold still to a millimetre however far the mount has turned.
TEST_F(TurningMountTest, AHeapThatLandsOnItRidesItAsleepKeepingItsPlace) {
    std::vector<Object*> coins = dropHeap(8);
    turn(75);
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "the heap sleeps 1.5 s after it landed, while the mount turns";
    std::vector<Vec3> place;
    for (const Object* c : coins) place.push_back(onMount(*c));
    const Vec3 before = coins[0]->position();
    // The first coin was dropped about 1.04 m from the axis; 5 rad at that radius is a straight
    // distance of about 1.2 m. The last check of the test asks for more than 0.5.
    turn(100);  // two more seconds: 5 rad, most of a turn
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "riding costs no simulation";
    for (std::size_t i = 0; i < coins.size(); ++i) {
        EXPECT_GT(coins[i]->position().y, 0.24f) << coins[i]->name << " is on the mount, not on the board";
        EXPECT_LT(glm::distance(onMount(*coins[i]), place[i]), 1e-3f) << coins[i]->name << " keeps its place on the mount";
    }
    EXPECT_GT(glm::distance(coins[0]->position(), before), 0.5f) << "and turns with it";
}

TEST_F(TurningMountTest, ARiderWakesWhenStruckAndWhenTheMountStops) {
    std::vector<Object*> coins = dropHeap(4);
    turn(75);
    ASSERT_EQ(physics->awakeBodyCount(), 0u);
    // A crate dropped on the heap knocks it about, and it settles again on the turning mount.
    const Vec3 at = coins[0]->position();
    Object& crate = box("Crate", at + Vec3(0, 0.3f, 0), false, Vec3(0.3f));
    // Thrown down at 6 m/s from 0.3 m above the first coin, so the blow falls within the first few
    // frames.
    crate.addComponent<Rigidbody>().addForce(Vec3(0, -6, 0), ForceMode::VelocityChange);
    const Vec3 placeBefore = onMount(*coins[0]);
    turn(20);
    // The crate itself may be awake, so a single awake body would prove nothing about the coins.
    EXPECT_GT(physics->awakeBodyCount(), 1u) << "the struck heap wakes";
    EXPECT_GT(glm::distance(onMount(*coins[0]), placeBefore), 0.001f) << "and is knocked about";
    turn(100);
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "then rides asleep again";
    // The mount stops dead: the riders keep their speed and slide on it, then sleep.
    const Vec3 placeAtStop = onMount(*coins[0]);
    // Setting the rate to zero stops the mount from one frame to the next. Riders about 1 m out
    // were going round at about 2.5 m/s, so they cannot simply be left asleep: they need to wake
    // with that speed and slide until friction stops them.
    turn(1, 0.0f);
    turn(5, 0.0f);
    EXPECT_GT(physics->awakeBodyCount(), 0u) << "a sharp change wakes them";
    turn(150, 0.0f);
    EXPECT_EQ(physics->awakeBodyCount(), 0u);
    EXPECT_GT(glm::distance(onMount(*coins[0]), placeAtStop), 0.01f) << "they slid on when it stopped";
}

TEST_F(TurningMountTest, CodeThatPlacesARiderMovesItAndAMountThatGoesLetsItFall) {
    std::vector<Object*> coins = dropHeap(1);
    turn(75);
    ASSERT_TRUE(asleep(*coins[0]));
    // This point is over 4 m from the axis, beyond the 2.6 m that the mount's corners sweep, so
    // the turning mount cannot touch the coin there. Placing a sleeping rider must also end its
    // ride, or the next turn would carry it off again.
    coins[0]->setPosition(Vec3(-3, 0.5f, -3));  // off the mount, over the board
    turn(75);
    EXPECT_NEAR(coins[0]->position().x, -3.0f, 0.01f) << "it went where code put it and stays there";
    EXPECT_NEAR(coins[0]->position().y, kThickness / 2, 0.005f) << "on the board";

    std::vector<Object*> more = dropHeap(2);
    turn(75);
    ASSERT_TRUE(asleep(*more[0]));
    // The `mount` reference is dead after this, so the helpers turn() and onMount() must not be
    // called any more; plain frames follow. The sleeping riders have to notice that what carried
    // them is gone.
    world.destroy(mount);
    frames(1);
    frames(60);
    EXPECT_NEAR(more[0]->position().y, kThickness / 2, 0.02f) << "with its support gone it falls to the board";
}

TEST_F(CoinPhysicsTest, ACoinDeepInsideAHullIsNotShotOutButOneOnItRestsOnIt) {
    // A big static ball (a convex mesh hull); one coin deep inside it, as a
    // pot's coins lie inside its shards at the break, one dropped on top.
    Object& ball = world.createObject("Ball", nullptr, true);
    // The sphere mesh has diameter 1, so the scale makes a ball of radius 1 with its top at y = 1.
    // The coin inside starts about 0.22 from the middle, deep within it.
    ball.setLocalScale(Vec3(2.0f));
    auto& mc = ball.addComponent<MeshCollider>();
    mc.mesh = engine::render::meshes().find("sphere");
    mc.convex = true;
    world.wake(ball);
    Object& inside = coin("Inside", Vec3(0.1f, 0.2f, 0), Vec3(20, 0, 10));
    Object& onTop = coin("OnTop", Vec3(0, 1.3f, 0));
    // Only 0.16 s, in which the coin falls about 0.14 m and is still deep inside. Its speed must
    // be that of free fall, 9.81 * 0.16 = 1.57 m/s; a push from the hull would show as any other
    // value.
    frames(8);
    EXPECT_LT(inside.position().y, 0.2f) << "deep inside, the hull does not push it out";
    EXPECT_NEAR(inside.getComponent<Rigidbody>()->velocity().y, -9.81f * 8 * kStep, 0.1f) << "it falls as in the open";
    frames(100);
    EXPECT_NEAR(onTop.position().y, 1.0f, 0.015f) << "on the ball's top, not sunk into it";
    EXPECT_TRUE(asleep(onTop));
}

TEST_F(CoinPhysicsTest, ACoinOnItsRimTipsOverAndLiesFlat) {
    board();
    // The coin stands 10 degrees off upright just above the board. Its centre has to come down
    // from about 0.17 to half its thickness, 0.016.
    Object& c = coin("Coin", Vec3(0, kRadius + 0.01f, 0), Vec3(80.0f, 0, 0));
    frames(150);
    EXPECT_NEAR(c.position().y, kThickness / 2, 0.003f);
    EXPECT_LT(tiltDegrees(c), 1.0f);
}

TEST_F(CoinPhysicsTest, ACoinOverTheEdgeOfAStepStaysWhileItsMiddleIsOnItAndTipsOffWhenNot) {
    // A step one metre wide, its top at y = 0 and its edge at x = 0.5.
    Object& step = box("Step", Vec3(0, -0.1f, 0), false, Vec3(1, 0.2f, 1));
    (void)step;
    // The two middles lie 0.05 m to either side of the edge. In z they are 0.6 m apart, more than
    // a coin's diameter, so neither can hold or push the other. There is no board in this test, so
    // the one that tips off keeps falling.
    Object& on = coin("On", Vec3(0.45f, kThickness / 2 + 0.001f, -0.3f));
    Object& off = coin("Off", Vec3(0.55f, kThickness / 2 + 0.001f, 0.3f));
    frames(100);
    EXPECT_NEAR(on.position().y, kThickness / 2, 0.003f);
    EXPECT_LT(tiltDegrees(on), 1.0f);
    EXPECT_LT(off.position().y, -0.2f) << "tipped over the edge and fell";
}

TEST_F(PhysicsTest, OverlapAtCanLeaveOutWhatTheSimulationMoves) {
    // The hammer's head above a breakable's trigger with a shard lying in it.
    Object& hammer = world.createObject("Hammer");
    Object& head = box("Head", Vec3(0, 0, 0), true, Vec3(0.6f));
    head.setParent(&hammer);
    Object& breakable = box("Breakable", Vec3(0, 0, 0), true);
    Object& shard = box("Shard", Vec3(0.1f, 0, 0), false, Vec3(0.2f));
    // Without gravity the shard stays in the trigger while being a dynamic body, which is the
    // property the second query filters on.
    shard.addComponent<Rigidbody>().setUseGravity(false);
    frames(1);
    std::vector<Collider*> colliders{head.getComponent<BoxCollider>()};
    // The breakable and the shard. The head is among the colliders being asked about and does not
    // count itself.
    EXPECT_EQ(engine::physics::overlapAt(colliders, hammer, hammer.position(), hammer.rotation()).size(), 2u);
    // The last argument leaves out bodies that the simulation moves, so the loose shard goes and
    // the standing trigger remains.
    const auto still = physics->overlapAt(colliders, hammer, hammer.position(), hammer.rotation(), false);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(&still[0]->object(), &breakable);
}

// ---------------------------------------------------------------------------
// Mesh colliders

TEST_F(PhysicsTest, AConvexMeshColliderRestsOnItsMeshsSurface) {
    board();
    // The last argument creates the object not yet awake, so the mesh and the convex flag are in
    // place before world.wake brings the collider up. A MeshCollider that starts without a mesh
    // logs a complaint.
    Object& ball = world.createObject("Ball", nullptr, true);
    ball.setPosition(Vec3(0, 2, 0));
    auto& mc = ball.addComponent<MeshCollider>();
    mc.mesh = engine::render::meshes().find("sphere");  // diameter 1
    mc.convex = true;
    ball.addComponent<Rigidbody>();
    world.wake(ball);
    frames(150);
    EXPECT_NEAR(ball.position().y, 0.5f, 0.02f);
}

// A convex mesh collider keeps only the corners that matter: it never
// reaches out of its mesh's hull, and it fills the hull up to a little
// inside its faces (the hull tolerance and the margin's rounding).
struct OutlineCase {
    const char* name;
    const char* mesh;
    Vec3 scale;
    int piece;  // -1: the mesh itself; else this piece of the mesh cut in 8
    int filled;  // rays along which the inside is checked, at least (a thin shape has little inside)
};

class ConvexOutline : public PhysicsTest, public ::testing::WithParamInterface<OutlineCase> {};

// Compares the collider that physics really uses with a hull computed separately by
// makeFractureSet. Small spheres are probed along 80 rays from the hull's centroid: just outside
// nothing may be hit, and far enough inside something must be.
TEST_P(ConvexOutline, StaysOnOrJustInsideTheMeshsHull) {
    const OutlineCase& oc = GetParam();
    engine::render::MeshPtr mesh = engine::render::meshes().find(oc.mesh);
    ASSERT_TRUE(mesh);
    if (oc.piece >= 0) {
        const auto set = engine::physics::makeFractureSet(mesh->data(), engine::Mat4(1.0f), 8, 2);
        ASSERT_GT(set.pieces.size(), static_cast<std::size_t>(oc.piece));
        // The scale of the case applies to the piece after it is cut; the cut itself is made from
        // the unscaled mesh.
        mesh = set.pieces[static_cast<std::size_t>(oc.piece)].mesh;
    }
    // The hull of the mesh as the collider sees it (scaled), as planes.
    const auto hull = engine::physics::makeFractureSet(mesh->data(), glm::scale(engine::Mat4(1.0f), oc.scale), 1, 1);
    ASSERT_FALSE(hull.hullPlanes.empty());
    // Each plane holds an outward normal and its offset in w, and the smallest distance over the
    // planes decides. For a unit cube around the origin, a point at x = 0.4 has depth 0.1 and one
    // at x = 0.6 has depth -0.1.
    auto depth = [&](const Vec3& p) {  // how far inside every face of the hull (negative: outside)
        float d = 1e30f;
        for (const Vec4& pl : hull.hullPlanes) d = std::min(d, pl.w - glm::dot(Vec3(pl), p));
        return d;
    };
    Object& o = world.createObject("Shape", nullptr, true);
    o.setLocalScale(oc.scale);
    auto& mc = o.addComponent<MeshCollider>();
    mc.mesh = mesh;
    mc.convex = true;
    world.wake(o);

    // Points along rays from the middle: just out of the hull, and just
    // deeper inside it than the collider may fall short.
    const auto& settings = physics->settings();
    // The collider may lie this far inside the true hull: the tolerance used to thin out its
    // corners, plus the rounding margin, plus 2 mm for the measurement. Read from the settings, so
    // the test follows them.
    const float shortBy = settings.hullTolerance + settings.convexMargin + 2e-3f;
    const float probe = 5e-4f;
    // The golden angle, about 2.4 rad. Turning by it from one ray to the next, while y steps
    // evenly from 0.9875 to -0.9875, spreads the 80 directions nearly evenly over the sphere.
    const float golden = 3.14159265f * (3.0f - std::sqrt(5.0f));
    int inner = 0;
    for (int i = 0; i < 80; ++i) {
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 80.0f, r = std::sqrt(1.0f - y * y);
        const Vec3 dir(r * std::cos(golden * static_cast<float>(i)), y, r * std::sin(golden * static_cast<float>(i)));
        float lo = 0, hi = 10;  // the hull's surface along the ray
        // Bisection: if the midpoint is inside the hull the lower end moves up to it, otherwise
        // the upper end moves down. It starts from the centroid, which is inside, and from 10 m
        // out, beyond these shapes. Forty halvings narrow the range to the limit of float
        // precision.
        for (int k = 0; k < 40; ++k) (depth(hull.hullCentroid + dir * ((lo + hi) / 2)) > 0 ? lo : hi) = (lo + hi) / 2;
        // Walks outward because depth is measured square to the faces and grows more slowly than
        // the distance along a slanting ray. The first point whose whole probe sphere is more than
        // 2 mm outside is tested, then the ray is done.
        for (float s = lo; s < lo + 0.1f; s += 1e-3f) {
            const Vec3 p = hull.hullCentroid + dir * s;
            if (depth(p) < -(2e-3f + probe)) {
                EXPECT_TRUE(physics->overlapSphere(p, probe).empty()) << oc.name << " ray " << i << ": the collider reaches out of the hull";
                break;
            }
        }
        // The same walk inward, to the first point deep enough that the collider must cover it. In
        // a thin shape a ray may reach the middle without getting that deep; it is then not
        // counted in `inner`.
        for (float s = lo; s > 0; s -= 1e-3f) {
            const Vec3 p = hull.hullCentroid + dir * s;
            if (depth(p) > shortBy + probe) {
                EXPECT_FALSE(physics->overlapSphere(p, probe).empty()) << oc.name << " ray " << i << ": the collider falls short";
                ++inner;
                break;
            }
        }
    }
    // Guards against a pass without evidence: if few rays found a point deep enough, the inner
    // check above would have tested almost nothing. The thin small coin asks for none.
    EXPECT_GE(inner, oc.filled) << oc.name;
}

INSTANTIATE_TEST_SUITE_P(Meshes, ConvexOutline,
                         ::testing::Values(OutlineCase{"coin", "coin", Vec3(0.32f), -1, 0},
                                           OutlineCase{"big_coin", "coin", Vec3(1.0f), -1, 60},
                                           OutlineCase{"sphere", "sphere", Vec3(1.0f), -1, 80},
                                           OutlineCase{"block", "roundedBox", Vec3(0.8f, 1.2f, 0.8f), -1, 80},
                                           OutlineCase{"sphere_piece", "sphere", Vec3(0.9f), 3, 60},
                                           OutlineCase{"capsule_piece", "capsule", Vec3(0.96f, 0.72f, 0.96f), 5, 60}),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ANonConvexMeshColliderIsItsTrianglesAndAMovingOneUsesItsHull) {
    // A torus lying flat: a ray down through its hole meets nothing.
    Object& ring = world.createObject("Ring", nullptr, true);
    auto& mc = ring.addComponent<MeshCollider>();
    mc.mesh = engine::render::meshes().find("torus");
    world.wake(ring);
    // Without convexity the collider is the surface itself, so the hole along the axis is open,
    // while 0.35 out the ray meets the ring.
    EXPECT_FALSE(physics->raycastHit(Vec3(0, 2, 0), Vec3(0, -1, 0), 10));
    EXPECT_TRUE(physics->raycastHit(Vec3(0.35f, 2, 0), Vec3(0, -1, 0), 10));
    // Changing the flag on a collider already in physics must rebuild its shape for the very next
    // query, with no frame between.
    mc.convex = true;
    EXPECT_TRUE(physics->raycastHit(Vec3(0, 2, 0), Vec3(0, -1, 0), 10)) << "convex: the hole is filled";

    mc.convex = false;
    // The flag says not convex, yet a simulated body takes the hull anyway: the ray that passed
    // through the hole now hits. The message in the log tells the author of the content about the
    // substitution.
    ring.addComponent<Rigidbody>();
    frames(1);
    EXPECT_TRUE(physics->raycastHit(Vec3(0, 2, 0), Vec3(0, -1, 0), 10));
    EXPECT_TRUE(logged.contains("uses its mesh's convex hull"));

    Object& empty = world.createObject("Empty");
    // The object is active, so the collider starts inside addComponent, before any mesh could be
    // assigned. The message must be there at once and name the object.
    empty.addComponent<MeshCollider>();
    EXPECT_TRUE(logged.contains("Empty: a MeshCollider without a mesh"));
}

// ---------------------------------------------------------------------------
// Content

class PhysicsContentTest : public PhysicsTest {
protected:
    // The component types have to be registered before a template that names them in its JSON is
    // loaded. The process id in the directory's name keeps test processes running at the same time
    // out of each other's files.
    void SetUp() override {
        engine::physics::registerTypes();
        root = std::filesystem::temp_directory_path() / ("crumblo-physics-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "templates");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The stream is a temporary, so the file is closed and complete when this statement ends and
    // can be loaded straight away. A second call replaces the earlier content.
    void write(const std::string& templates) { std::ofstream(root / "templates" / "things.json") << templates; }
    std::filesystem::path root;
};

// Follows one template from JSON to a live object: the fields reach the components, the look
// refers to the copy's own child rather than the template's, and one frame later the pieces exist
// although the Fracture is disabled.
TEST_F(PhysicsContentTest, ABreakableTemplateLoadsWithItsColliderBodyAndFracture) {
    write(R"({"templates": [{"name": "Vase", "tag": "Breakable", "components": [
        {"type": "MeshCollider", "mesh": "cylinder", "convex": true, "isTrigger": true, "center": [0, 0.5, 0]},
        {"type": "Rigidbody", "mass": 2, "isKinematic": true, "useGravity": false},
        {"type": "Fracture", "enabled": false, "look": "Vase/Body", "pieces": 5, "seed": 2, "force": 1}],
      "children": [{"name": "Body", "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]}]}]})");
    engine::content::Library lib;
    lib.loadDirectory(root);
    lib.install(world);
    Object& vase = world.instantiate(*world.findTemplate("Vase"));
    auto* mc = vase.getComponent<MeshCollider>();
    ASSERT_TRUE(mc);
    EXPECT_TRUE(mc->convex && mc->isTrigger);
    EXPECT_EQ(mc->mesh->name(), "cylinder");
    EXPECT_EQ(mc->center, Vec3(0, 0.5f, 0));
    EXPECT_TRUE(vase.getComponent<Rigidbody>()->isKinematic);
    auto* f = vase.getComponent<Fracture>();
    EXPECT_EQ(f->look.get(), vase.find("Body")) << "the look points into the copy";
    frames(1);
    EXPECT_EQ(f->pieceObjects().size(), 5u);
    EXPECT_TRUE(mc->inPhysics());
}

TEST_F(PhysicsContentTest, ABreakableOnATurningMountSharesThePiecesOfOneStandingStill) {
    // The look is a scaled child, as in the shipped breakables.
    write(R"({"templates": [{"name": "Pot", "components": [
        {"type": "Fracture", "enabled": false, "look": "Pot/Body", "pieces": 6, "seed": 5}],
      "children": [{"name": "Body", "position": [0, 0.3, 0], "scale": [0.8, 1.2, 0.8],
                    "components": [{"type": "MeshRenderer", "mesh": "roundedBox"}]}]}]})");
    engine::content::Library lib;
    lib.loadDirectory(root);
    lib.install(world);
    // The cache outlives single tests, so it is emptied here for the count at the end to speak of
    // these pots alone.
    engine::physics::clearFractureCache();
    world.instantiate(*world.findTemplate("Pot"));
    for (int i = 0; i < 8; ++i) {
        // Mounts turned their own way, each with a pot standing off its middle.
        Object& mount = world.createObject("Mount" + std::to_string(i));
        mount.setPosition(Vec3(1.3f * i, 0.13f, -1.2f));
        mount.setRotation(glm::angleAxis(0.37f + 0.71f * i, Vec3(0, 1, 0)));
        // Each pot differs in its mount's turn and in its offset. If the world pose entered into
        // the cut or into the cache's key, even by rounding, the nine pots would leave more than
        // one set in the cache.
        world.instantiate(*world.findTemplate("Pot"), Vec3(0.7f, 0.5f, 0.2f * i), Quat(1, 0, 0, 0), &mount);
    }
    // Nine breakables, and pieces are made for one breakable a step.
    frames(9);
    EXPECT_EQ(engine::physics::fractureCacheSize(), 1u) << "where a breakable stands makes no new cut";
}

TEST_F(PhysicsContentTest, AnUnknownMeshNamesTheFileObjectAndField) {
    write(R"({"templates": [{"name": "Coin", "components": [{"type": "MeshCollider", "mesh": "coyn"}]}]})");
    engine::content::Library lib;
    try {
        lib.loadDirectory(root);
        // Reached only if the misspelt mesh was accepted. The message has to lead an author to the
        // mistake: the file, the object, the field and the value as written.
        FAIL() << "loaded";
    } catch (const engine::content::ContentError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("things.json"), std::string::npos) << what;
        EXPECT_NE(what.find("\"Coin\""), std::string::npos) << what;
        EXPECT_NE(what.find("\"mesh\""), std::string::npos) << what;
        EXPECT_NE(what.find("coyn"), std::string::npos) << what;
    }
}

// ---------------------------------------------------------------------------
// Fracture pieces

struct PieceCase {
    const char* mesh;
    int count;
    std::uint32_t seed;
};

class FracturePieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(FracturePieces, AreConvexCellsInsideTheHullThatFillIt) {
    const PieceCase& pc = GetParam();
    auto mesh = engine::render::meshes().find(pc.mesh);
    ASSERT_TRUE(mesh);
    // An uneven scale, so the cut is tested on a shape that is stretched before it is divided
    // rather than on the plain mesh.
    const engine::Mat4 place = glm::scale(engine::Mat4(1.0f), Vec3(1.5f, 1.0f, 0.8f));
    const auto set = engine::physics::makeFractureSet(mesh->data(), place, pc.count, pc.seed);
    ASSERT_EQ(set.pieces.size(), static_cast<std::size_t>(pc.count)) << pc.mesh;

    float total = 0;
    // The largest of the three scales; the tolerances below grow with it, to 0.15 mm.
    const float size = 1.5f;
    // A piece's vertices are stored relative to its own centroid, so the centroid is added before
    // they are compared with the planes of the whole hull.
    for (const auto& piece : set.pieces) {
        const auto& d = piece.mesh->data();
        // A closed solid has at least four triangles, those of a tetrahedron.
        ASSERT_GE(d.triangleCount(), 4u);
        total += piece.volume;
        // Convex: no vertex stands in front of any of its own faces (each
        // face's vertices carry its normal).
        for (std::size_t i = 0; i < d.positions.size(); ++i)
            for (const Vec3& p : d.positions) ASSERT_LE(glm::dot(d.normals[i], p - d.positions[i]), 1e-4f * size) << pc.mesh;
        // Inside the intact shape's hull.
        for (const Vec3& p : d.positions)
            for (const Vec4& plane : set.hullPlanes)
                ASSERT_LE(glm::dot(Vec3(plane), p + piece.centroid) - plane.w, 1e-4f * size) << pc.mesh;
    }
    // Volume closes the argument: convex cells that stay inside the hull could still leave gaps or
    // overlap, and either would usually move the sum away from the hull's volume.
    EXPECT_NEAR(total, set.hullVolume, set.hullVolume * 1e-3f) << "the pieces fill the hull";
}

INSTANTIATE_TEST_SUITE_P(Shapes, FracturePieces,
                         ::testing::Values(PieceCase{"box", 1, 1}, PieceCase{"box", 8, 1}, PieceCase{"box", 20, 7},
                                           PieceCase{"sphere", 12, 3}, PieceCase{"cylinder", 16, 2},
                                           PieceCase{"hammerHead", 10, 5}, PieceCase{"coin", 6, 9},
                                           PieceCase{"roundedBox", 40, 11}));

TEST(FractureSetTest, TheSameShapeCountAndSeedGiveTheSamePiecesMadeOnce) {
    auto box = engine::render::meshes().find("box");
    // makeFractureSet computes a fresh set on each call, so equality here shows that the cut is
    // repeatable. Positions are compared exactly, not within a tolerance.
    const auto one = engine::physics::makeFractureSet(box->data(), engine::Mat4(1.0f), 10, 4);
    const auto two = engine::physics::makeFractureSet(box->data(), engine::Mat4(1.0f), 10, 4);
    const auto other = engine::physics::makeFractureSet(box->data(), engine::Mat4(1.0f), 10, 5);
    ASSERT_EQ(one.pieces.size(), two.pieces.size());
    for (std::size_t i = 0; i < one.pieces.size(); ++i) {
        EXPECT_EQ(one.pieces[i].centroid, two.pieces[i].centroid);
        EXPECT_EQ(one.pieces[i].mesh->data().positions, two.pieces[i].mesh->data().positions);
    }
    EXPECT_NE(one.pieces[0].centroid, other.pieces[0].centroid) << "another seed, other pieces";
    EXPECT_NEAR(one.hullVolume, 1.0f, 1e-5f);

    engine::physics::clearFractureCache();
    // fractureSet goes through the cache: the second call must return the very same set, not an
    // equal one, and leave a single entry.
    const auto a = engine::physics::fractureSet(box, engine::Mat4(1.0f), 10, 4);
    const auto b = engine::physics::fractureSet(box, engine::Mat4(1.0f), 10, 4);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(engine::physics::fractureCacheSize(), 1u);
}

TEST(FractureSetTest, AShapeWithoutVolumeGivesNoPieces) {
    auto plane = engine::render::meshes().find("plane");
    // A flat mesh and an empty one both enclose nothing. The answer is an empty list of pieces
    // rather than an error, so callers have to check for it.
    EXPECT_TRUE(engine::physics::makeFractureSet(plane->data(), engine::Mat4(1.0f), 8, 1).pieces.empty());
    EXPECT_TRUE(engine::physics::makeFractureSet({}, engine::Mat4(1.0f), 8, 1).pieces.empty());
}

// ---------------------------------------------------------------------------
// Shattering

class ShatterTest : public PhysicsTest {
protected:
    // A breakable as a template would give it: a trigger, an intact look on a
    // child, and a disabled fracture that cuts that look.
    Object& breakable(Vec3 at, int pieces) {
        Object& o = world.createObject("Vase", nullptr, true);  // filled in, then woken, as content is
        o.setPosition(at);
        o.addComponent<BoxCollider>().isTrigger = true;
        Object& look = world.createObject("Body", &o);
        look.setLocalScale(Vec3(0.8f, 1.2f, 0.8f));
        auto& r = look.addComponent<engine::render::MeshRenderer>();
        r.mesh = engine::render::meshes().find("roundedBox");
        r.colorOverride = engine::Color(1, 0.2f, 0.3f, 1);
        auto& f = o.addComponent<Fracture>();
        // Enabling the component is what breaks the object, so it must be off before the object is
        // woken.
        f.setEnabled(false);
        f.look = Ref<Object>(&look);
        f.pieces = pieces;
        // Fixed, so that each run cuts the same pieces and the motion tests start from the same
        // state.
        f.seed = 3;
        world.wake(o);
        return o;
    }
};

TEST_F(ShatterTest, PiecesWaitHiddenThenFlyOutwardAndComeToRestOnTheBoard) {
    board();
    Object& vase = breakable(Vec3(0, 0.6f, 0), 12);
    auto& fracture = *vase.getComponent<Fracture>();
    frames(1);
    // The pointers are taken before the break and used after it: shattering wakes these same
    // objects instead of making new ones.
    const auto pieces = fracture.pieceObjects();
    ASSERT_EQ(pieces.size(), 12u);
    frames(5);
    for (Object* p : pieces) {
        EXPECT_FALSE(p->activeSelf());
        EXPECT_EQ(p->parent(), &vase);
    }
    // The twelve hidden pieces are inactive and must not count, or they would press against each
    // other inside the vase.
    EXPECT_EQ(physics->colliderCount(), 2u) << "board and the vase's trigger";

    fracture.setEnabled(true);
    // No frame has run since the switch: breaking, hiding the intact look and starting the pieces
    // all happen inside setEnabled.
    EXPECT_TRUE(fracture.shattered());
    EXPECT_FALSE(vase.getComponent<BoxCollider>()->enabled()) << "the intact shape's collider goes";
    EXPECT_FALSE(vase.find("Body")->getComponent<engine::render::MeshRenderer>()->enabled());
    const Vec3 middle = vase.position();
    // Holds one distance per piece in the order of `pieces`, so the loop after the next frames can
    // compare them by index.
    std::vector<float> startDistance;
    for (Object* p : pieces) {
        ASSERT_TRUE(p->activeInHierarchy());
        auto* r = p->getComponent<engine::render::MeshRenderer>();
        EXPECT_EQ(r->drawColor(), engine::Color(1, 0.2f, 0.3f, 1)) << "the pieces wear the look's colour";
        startDistance.push_back(glm::length(p->position() - middle));
        const Vec3 v = p->getComponent<Rigidbody>()->velocity();
        // A positive product means that the speed has a part pointing away from the middle; the
        // piece need not fly exactly along that line.
        EXPECT_GT(glm::dot(v, p->position() - middle), 0.0f) << "outward";
    }

    frames(5);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_GT(glm::length(pieces[i]->position() - middle), startDistance[i]) << "flying apart";

    frames(400);  // 8 s
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "settled and asleep";
    for (Object* p : pieces) {
        EXPECT_TRUE(p->getComponent<Rigidbody>()->isSleeping());
        EXPECT_GT(p->position().y, -0.01f) << "on the board, not through it";
        EXPECT_LT(p->position().y, 0.6f) << "down on the board";
    }
}

TEST_F(ShatterTest, RoundPiecesStopRockingAndSleepSoonAfterTheyLand) {
    // A pot's pieces have round backs: on the board they rock, and without
    // settling some rock on for many seconds.
    board();
    Object& pot = world.createObject("Pot", nullptr, true);
    pot.setPosition(Vec3(0, 0.5f, 0));
    pot.addComponent<BoxCollider>().isTrigger = true;
    Object& look = world.createObject("Body", &pot);
    look.setLocalScale(Vec3(0.86f, 0.8f, 0.86f));
    look.addComponent<engine::render::MeshRenderer>().mesh = engine::render::meshes().find("sphere");
    auto& f = pot.addComponent<Fracture>();
    f.setEnabled(false);
    f.look = Ref<Object>(&look);
    f.pieces = 8;
    f.seed = 11;
    world.wake(pot);
    frames(2);
    f.setEnabled(true);
    // The index of the last frame that was needed. The loop ends as soon as nothing is awake, or
    // after 250 frames, which is 5 s; 175 frames are 3.5 s. It stays at -1 if no piece was awake
    // to begin with.
    int landedBy = -1;
    for (int i = 0; i < 250 && physics->awakeBodyCount() > 0; ++i) {
        frames(1);
        landedBy = i;
    }
    EXPECT_EQ(physics->awakeBodyCount(), 0u) << "pieces still rock 5 s after the break";
    EXPECT_LT(landedBy, 175) << "asleep within 3.5 s of the break";
    for (Object* p : f.pieceObjects()) EXPECT_GT(p->position().y, -0.01f) << p->name << " sank into the board";
}

TEST_F(ShatterTest, PiecesTakeTheirShadeOfTheLooksOrTheirOwnMaterialsColour) {
    auto gold = std::make_shared<engine::render::Material>("Gold");
    gold->setColor("_Color", engine::Color(1.0f, 0.8f, 0.2f, 1));
    struct Case {
        const char* what;
        float shade;
        bool ownMaterial;
        engine::Color want;
    };
    for (const Case c : {Case{"the same colour by default", 1.0f, false, engine::Color(1, 0.2f, 0.3f, 1)},
                         Case{"a quarter darker, alpha kept", 0.75f, false, engine::Color(0.75f, 0.15f, 0.225f, 1)},
                         Case{"never lighter than the look", 1.5f, false, engine::Color(1, 0.2f, 0.3f, 1)},
                         Case{"a shade of the pieces' own material", 0.5f, true, engine::Color(0.5f, 0.4f, 0.1f, 1)}}) {
        Object& vase = breakable(Vec3(0, 0.6f, 0), 4);
        auto& fracture = *vase.getComponent<Fracture>();
        // Shade and material are set before the fracture is enabled. The shade multiplies red,
        // green and blue and leaves alpha alone: 0.75 of (1, 0.2, 0.3) is (0.75, 0.15, 0.225). A
        // shade of 1.5 gives the look's own colour, so it acts as 1.
        fracture.shade = c.shade;
        if (c.ownMaterial) fracture.material = gold;
        fracture.setEnabled(true);
        for (Object* p : fracture.pieceObjects()) {
            const engine::Color got = p->getComponent<engine::render::MeshRenderer>()->drawColor();
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-5f) << c.what;
        }
        // The next case puts its vase in the same spot, so this one and its pieces are removed
        // first, with a frame to let physics follow.
        world.destroy(vase);
        frames(1);
    }
}

TEST_F(ShatterTest, CopiesOfATemplateShareOnePieceSetAndEachGetsItsOwnPieces) {
    // The look is left unset here, and the template carries its own MeshRenderer, which then
    // supplies the shape to cut.
    Object& tpl = world.createTemplate("Vase");
    auto& r = tpl.addComponent<engine::render::MeshRenderer>();
    r.mesh = engine::render::meshes().find("cylinder");
    auto& f = tpl.addComponent<Fracture>();
    f.setEnabled(false);
    f.pieces = 6;
    f.seed = 21;
    engine::physics::clearFractureCache();

    Object& a = world.instantiate(tpl);
    Object& b = world.instantiate(tpl);
    EXPECT_TRUE(a.getComponent<Fracture>()->pieceObjects().empty()) << "not in the frame that builds them";
    // Building is spread out: a is served in the first step, b in the second. The cut is shared,
    // so the cache holds one set, but each copy gets its own piece objects to move.
    frames(1);
    EXPECT_EQ(a.getComponent<Fracture>()->pieceObjects().size(), 6u) << "one breakable's pieces a step";
    EXPECT_TRUE(b.getComponent<Fracture>()->pieceObjects().empty());
    frames(1);
    EXPECT_EQ(engine::physics::fractureCacheSize(), 1u);
    EXPECT_EQ(b.getComponent<Fracture>()->pieceObjects().size(), 6u);
    EXPECT_EQ(tpl.childCount(), 0u) << "the template itself stays whole";
    EXPECT_NE(a.getComponent<Fracture>()->pieceObjects()[0], b.getComponent<Fracture>()->pieceObjects()[0]);
}

TEST_F(ShatterTest, AFractureWithNothingToCutSaysSoAndShattersNothing) {
    Object& o = world.createObject("Nothing");
    // The new component is active and has neither a look nor a mesh. It must report that once,
    // naming the object, and then neither count as shattered nor create children.
    auto& f = o.addComponent<Fracture>();
    EXPECT_EQ(logged.count("Nothing: the Fracture has no shape to cut"), 1u);
    EXPECT_FALSE(f.shattered());
    EXPECT_EQ(o.childCount(), 0u);
}

}  // namespace
