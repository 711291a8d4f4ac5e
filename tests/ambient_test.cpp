// The scene's ambient behaviours: the camera that follows the hammer down,
// the background looper and the 2D boxes it works with, timed removal, and
// the sun's two directions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/box_collider_2d.hpp"
#include "engine/physics/physics.hpp"
#include "objects/BGLooper.hpp"
#include "objects/CameraFollow.hpp"
#include "objects/Destroy.hpp"
#include "objects/Random_Light_Direction.hpp"

namespace {

using engine::Collider;
using engine::Component;
using engine::Object;
using engine::Ref;
using engine::Vec2;
using engine::Vec3;
using engine::World;
using engine::physics::BoxCollider2D;

constexpr float kStep = 0.02f;  // one physics step per frame

// The names of the objects whose 2D boxes its object met.
struct ContactLog : Component {
    std::vector<std::string> heard;
    void onTriggerContact(Collider& other) override { heard.push_back(other.object().name); }
};

class AmbientTest : public ::testing::Test {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kStep);
    }
    Object& box2d(const std::string& name, Vec3 at, bool trigger, Vec2 size = Vec2(1.0f)) {
        Object& o = world.createObject(name);
        o.setPosition(at);
        auto& c = o.addComponent<BoxCollider2D>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    // A camera at `at` that follows `target`, woken once it knows its target.
    CameraFollow& camera(Vec3 at, Object& target) {
        Object& o = world.createObject("Camera", nullptr, true);
        o.setPosition(at);
        auto& f = o.addComponent<CameraFollow>();
        f.player = Ref<Object>(&target);
        world.wake(o);
        return f;
    }

    engine::log::Capture logged;
    World world;
    std::unique_ptr<engine::physics::PhysicsWorld> physics = engine::physics::install(world);
};

// ---------------------------------------------------------------------------
// The camera.

TEST_F(AmbientTest, CameraKeepsItsHeightAboveTheTargetAndStopsForGoodBelowTheFloor) {
    Object& hammer = world.createObject("Hammer");
    hammer.setPosition({1, 0, 0});
    CameraFollow& cam = camera({5, 6, -8}, hammer);
    EXPECT_EQ(cam.offset, Vec3(4, 6, -8));

    // Only the height follows: x and z stay where the scene put the camera.
    hammer.setPosition({3, -10, 2});
    frames(1);
    EXPECT_EQ(cam.object().position(), Vec3(5, -4, -8));
    EXPECT_EQ(cam.NewPosition, Vec3(5, -4, -8));

    // The frame that takes it below the floor is the last it follows.
    hammer.setPosition({1, -50, 0});
    frames(1);
    EXPECT_FLOAT_EQ(cam.object().position().y, -44.0f);
    hammer.setPosition({1, -80, 0});
    frames(1);
    EXPECT_FLOAT_EQ(cam.object().position().y, -44.0f);

    // A target that rises again is no longer followed.
    hammer.setPosition({1, 0, 0});
    frames(3);
    EXPECT_FLOAT_EQ(cam.object().position().y, -44.0f);
}

TEST_F(AmbientTest, CameraMadeBelowTheFloorNeverMoves) {
    Object& hammer = world.createObject("Hammer");
    hammer.setPosition({0, -30, 0});
    CameraFollow& cam = camera({0, -40.7f, -8}, hammer);
    hammer.setPosition({0, 10, 0});
    frames(3);
    EXPECT_EQ(cam.object().position(), Vec3(0, -40.7f, -8));
}

TEST_F(AmbientTest, CameraAtTheFloorItselfStillFollows) {
    Object& hammer = world.createObject("Hammer");
    CameraFollow& cam = camera({0, CameraFollow::kFloorY, 0}, hammer);
    hammer.setPosition({0, 2, 0});
    frames(1);
    EXPECT_FLOAT_EQ(cam.object().position().y, CameraFollow::kFloorY + 2);
}

// ---------------------------------------------------------------------------
// The background looper.

TEST_F(AmbientTest, LooperSendsAPanelAheadByTheSameAmountAtEveryContact) {
    struct Case {
        int panels;
        float width;
        float shift;
    };
    for (const Case& k : {Case{10, 1.0f, 9.9f}, Case{10, 4.0f, 39.6f}, Case{4, 2.0f, 7.5f}, Case{1, 3.0f, 0.0f}}) {
        SCOPED_TRACE("panels " + std::to_string(k.panels) + ", width " + std::to_string(k.width));
        World w;
        auto p = engine::physics::install(w);
        Object& looper = w.createObject("Looper");
        looper.addComponent<BoxCollider2D>().isTrigger = true;
        looper.addComponent<BGLooper>().numBGPanels = k.panels;
        Object& panel = w.createObject("Panel");
        panel.setPosition({0, 0, 3});
        panel.addComponent<BoxCollider2D>().size = Vec2(k.width, 1);

        w.frame(kStep);
        EXPECT_NEAR(panel.position().x, k.shift, 1e-4f);
        // The looper catches up with it: a second contact, a second jump.
        w.frame(kStep);
        looper.setPosition({k.shift, 0, 0});
        w.frame(kStep);
        EXPECT_NEAR(panel.position().x, 2 * k.shift, 1e-4f);
        EXPECT_EQ(panel.position().y, 0.0f);
        EXPECT_EQ(panel.position().z, 3.0f);
    }
}

TEST_F(AmbientTest, LooperLeavesWhatIsNotA2DBoxAndABadPanelCount) {
    Object& looper = box2d("Looper", {0, 0, 0}, true);
    auto& l = looper.addComponent<BGLooper>();
    Object& cube = world.createObject("Cube");
    auto& solid = cube.addComponent<engine::physics::BoxCollider>();
    l.onTriggerContact(solid);
    EXPECT_EQ(cube.position(), Vec3(0.0f));

    Object& panel = box2d("Panel", {0, 0, 0}, false);
    l.numBGPanels = 0;
    frames(1);
    EXPECT_EQ(panel.position(), Vec3(0.0f));
    EXPECT_TRUE(logged.contains("\"Cube\" has no 2D box collider"));
    EXPECT_TRUE(logged.contains("numBGPanels is 0"));
}

// ---------------------------------------------------------------------------
// 2D boxes.

TEST_F(AmbientTest, BoxesReportOnceWhenAnOverlapBegins) {
    struct Case {
        const char* name;
        Vec3 start;   // the panel's place at first (the trigger stands at the origin)
        Vec3 later;   // where it is moved after two steps
        int contacts; // heard by each side in all
    };
    const Case cases[] = {
        {"overlapping", {0.5f, 0.5f, 0}, {0.4f, 0.5f, 0}, 1},
        {"touching edges", {1.0f, 0, 0}, {1.0f, 0, 0}, 1},
        {"touching corners", {1.0f, 1.0f, 0}, {1.0f, 1.0f, 0}, 1},
        {"apart", {1.01f, 0, 0}, {0, 1.01f, 0}, 0},
        {"apart in depth only counts as overlapping", {0.5f, 0, 9}, {0.5f, 0, 9}, 1},
        {"moving into overlap", {5, 0, 0}, {0.9f, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        World w;
        auto p = engine::physics::install(w);
        Object& trig = w.createObject("Trigger");
        trig.addComponent<BoxCollider2D>().isTrigger = true;
        auto& trigHeard = trig.addComponent<ContactLog>();
        Object& panel = w.createObject("Panel");
        panel.setPosition(k.start);
        panel.addComponent<BoxCollider2D>();
        auto& panelHeard = panel.addComponent<ContactLog>();

        w.frame(kStep);
        w.frame(kStep);
        panel.setPosition(k.later);
        for (int i = 0; i < 5; ++i) w.frame(kStep);
        EXPECT_EQ(trigHeard.heard, std::vector<std::string>(k.contacts, "Panel"));
        EXPECT_EQ(panelHeard.heard, std::vector<std::string>(k.contacts, "Trigger"));
    }
}

TEST_F(AmbientTest, BoxesMeetAgainOnlyAfterParting) {
    Object& trig = box2d("Trigger", {0, 0, 0}, true);
    auto& heard = trig.addComponent<ContactLog>();
    Object& panel = box2d("Panel", {0.5f, 0, 0}, false);
    frames(3);
    panel.setPosition({3, 0, 0});
    frames(1);
    panel.setPosition({0.5f, 0, 0});
    frames(2);
    EXPECT_EQ(heard.heard.size(), 2u);
    // Switched off and on again while overlapping: a new meeting.
    panel.getComponent<BoxCollider2D>()->setEnabled(false);
    frames(1);
    panel.getComponent<BoxCollider2D>()->setEnabled(true);
    frames(1);
    EXPECT_EQ(heard.heard.size(), 3u);
}

TEST_F(AmbientTest, BoxesOfOneObjectOrWithoutATriggerNeverMeet) {
    Object& a = box2d("A", {0, 0, 0}, false);
    auto& heard = a.addComponent<ContactLog>();
    a.addComponent<BoxCollider2D>().isTrigger = true;  // a second box on A
    box2d("B", {0.2f, 0, 0}, false);
    // A 3D trigger where they are is no 2D box.
    world.createObject("Solid").addComponent<engine::physics::BoxCollider>().isTrigger = true;
    frames(3);
    EXPECT_EQ(heard.heard, std::vector<std::string>{"B"});  // only through A's trigger box
}

TEST_F(AmbientTest, BoxesAreSizedByTheirObjectsScaleAndCentre) {
    Object& trig = box2d("Trigger", {0, 0, 0}, true);
    auto& heard = trig.addComponent<ContactLog>();
    Object& panel = box2d("Panel", {3, 0, 0}, false);
    frames(1);
    EXPECT_TRUE(heard.heard.empty());
    panel.setLocalScale({6, 1, 1});  // now 6 wide: reaches to x = 0
    frames(1);
    EXPECT_EQ(heard.heard.size(), 1u);

    Object& shifted = box2d("Shifted", {0, 5, 0}, false);
    shifted.getComponent<BoxCollider2D>()->center = Vec3(0, -4.5f, 0);
    frames(1);
    EXPECT_EQ(heard.heard.back(), "Shifted");
}

// ---------------------------------------------------------------------------
// Timed removal.

TEST_F(AmbientTest, DestroyRemovesItsObjectOnTime) {
    Object& now = world.createObject("Now", nullptr, true);
    now.addComponent<Destroy>().destroyTime = 0;
    Object& later = world.createObject("Later", nullptr, true);
    later.addComponent<Destroy>().destroyTime = 0.5f;
    Ref<Object> nowRef(&now), laterRef(&later);
    world.wake(now);
    world.wake(later);
    EXPECT_TRUE(nowRef.get());  // not during its creation frame's callbacks
    frames(1);
    EXPECT_FALSE(nowRef.get());
    frames(22);  // 0.46 s
    EXPECT_TRUE(laterRef.get());
    frames(4);
    EXPECT_FALSE(laterRef.get());
}

// ---------------------------------------------------------------------------
// The sun.

TEST_F(AmbientTest, LightComesFromOneOfTwoSidesForEverySeed) {
    const engine::Quat left = engine::quatFromEulerDegrees({50, 30, 0});
    const engine::Quat right = engine::quatFromEulerDegrees({50, -30, 0});
    std::set<int> sides;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        engine::random().seed(seed);
        Object& sun = world.createObject("Sun");
        sun.setEulerAngles({0, 0, 0});
        sun.addComponent<Random_Light_Direction>();
        const float l = std::abs(glm::dot(sun.rotation(), left));
        const float r = std::abs(glm::dot(sun.rotation(), right));
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(l > 0.9999f || r > 0.9999f);
        sides.insert(l > r ? 1 : 2);
        // Its direction points down at 50 degrees, whichever side it is.
        const Vec3 towards = sun.rotation() * Vec3(0, 0, 1);
        EXPECT_NEAR(std::asin(-towards.y), glm::radians(50.0f), 1e-4f);
    }
    EXPECT_EQ(sides.size(), 2u);
}

}  // namespace
