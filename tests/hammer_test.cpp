// The hammer through the real game scene run headless: the swing and its
// rest pose, the input gate, hits in frames without a physics step, the head
// breaking and its restore, and the board turned by dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/player.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "player/PlayerRotater.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::Object;
using engine::Quat;
using engine::Vec3;

// A unit quaternion and its negation stand for the same rotation, so the sign of the dot product
// is dropped. The limit of 0.99999 lets two rotations differ by about half a degree: 2 ×
// acos(0.99999) is 0.0089 rad, or 0.51°.
bool sameRotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 0.99999f; }
bool samePosition(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }

// start() has to come first in a test, since it fills `hammer`, which the other helpers read.
// Tests with a table of cases launch and end a session for each one, so `hammer` and every object
// reached through it hold only until end() and are fetched anew by the next start().
class HammerTest : public testsupport::SoundGameTest {
protected:

    // The game scene's main menu, with physics in its world.
    app::Session& start() {
        app::Session& s = launch();
        hammer = PlayerController::_instance();
        // A non-fatal check, because gtest's ASSERT macros need a function that returns void. A
        // test that can't go on without the hammer asserts it again itself.
        EXPECT_NE(hammer, nullptr) << "the game scene has a hammer";
        return s;
    }
    // Play pressed and the input open (0.2 s later).
    void play() {
        // A failed ASSERT in this helper leaves only the helper; the calling test carries on with
        // its next line.
        ASSERT_TRUE(session->press("PlayBtnFunc"));
        // The wait is bounded: 30 frames of 1/60 s are half a second, well past the 0.2 s the
        // input takes to open, so a gate that stays shut fails the check below instead of hanging
        // the test.
        for (int i = 0; i < 30 && !LevelRun::state().canManualControl; ++i) session->step();
        ASSERT_TRUE(LevelRun::state().canManualControl);
    }
    // One frame in which the pointer goes down.
    void tapFrame() {
        session->tapAt(0);
        // The press is handled within this step, so what a test reads next is the state at the end
        // of the very frame of the press.
        session->step();
    }
    Object& hammerObject() const { return hammer->object(); }
    // Looked up by name on each call and not kept, so after a restore it gives the head that now
    // bears the name, or null when there is none.
    Object* head() const { return hammerObject().find("Top_Breakable"); }
    std::size_t swingSounds() const {
        std::size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise. The count runs over the requests
        // since the last sounds.clear(), so tests clear right before the presses they count.
        for (const auto& r : sounds.requests()) n += r.clip == "puck_release";
        return n;
    }
    // Where the head's middle stands in the hit pose.
    Vec3 strikeSpot() const {
        const Object& h = hammerObject();
        // The turn that takes the hammer from its present rotation to the hit rotation. It undoes
        // the first and applies the second, so the result is the same whatever pose the hammer is
        // in when this is called.
        const Quat turn = hammer->hammerHitLastPosRef->rotation() * glm::inverse(h.rotation());
        // The head's offset from the hammer's origin is turned and added back to that origin,
        // because the swing turns the hammer without moving it. With a quarter turn about z, a
        // head at (0, 1, 0) from the origin would strike at (-1, 0, 0) from it. The head must
        // exist.
        return h.position() + turn * (head()->position() - h.position());
    }
    Object& place(const char* templateName, const Vec3& at) {
        const Object* t = session->world().findTemplate(templateName);
        EXPECT_NE(t, nullptr) << templateName;
        // The quaternion takes w first, so this is no rotation at all.
        return session->world().instantiate(*t, at, Quat(1, 0, 0, 0));
    }

    PlayerController* hammer = nullptr;
};

TEST_F(HammerTest, TheSceneBuildsTheHammerAtRest) {
    start();
    ASSERT_NE(hammer, nullptr);
    const Object& h = hammerObject();
    EXPECT_TRUE(h.activeInHierarchy());
    EXPECT_TRUE(hammer->isInitial);
    EXPECT_FALSE(LevelRun::state().canManualControl);
    // The expected distance is read from the current screen size, so the check holds at whatever
    // size the session runs.
    EXPECT_FLOAT_EQ(hammer->dragDistance, engine::input::input().screenSize().y * 0.5f);
    ASSERT_TRUE(hammer->hammerHitStartPosRef && hammer->hammerHitLastPosRef);
    EXPECT_TRUE(samePosition(h.position(), hammer->hammerHitStartPosRef->position()));
    EXPECT_TRUE(sameRotation(h.rotation(), hammer->hammerHitStartPosRef->rotation()));
    ASSERT_NE(head(), nullptr);
    EXPECT_EQ(head()->tag, "Player");
    EXPECT_TRUE(head()->activeInHierarchy());
    const Object* spare = h.find("Restore");
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(spare->activeSelf());
    // The cast gives both entries one type, which the braced list needs: head() returns a mutable
    // pointer and `spare` is const. Both heads must wait in the same state, as the spare later
    // takes over the first one's part.
    for (const Object* part : {static_cast<const Object*>(head()), spare}) {
        auto* fracture = part->getComponent<engine::physics::Fracture>();
        ASSERT_NE(fracture, nullptr) << part->name;
        EXPECT_FALSE(fracture->enabled()) << part->name;
        auto* collider = part->getComponent<engine::Collider>();
        ASSERT_NE(collider, nullptr) << part->name;
        EXPECT_TRUE(collider->isTrigger) << part->name;
    }
    // The head meets the board's middle, where the paths cross.
    const Vec3 spot = strikeSpot();
    // Only x and z are compared, with 0.05 to spare; the height of the strike is left open.
    EXPECT_NEAR(spot.x, 0.0f, 0.05f);
    EXPECT_NEAR(spot.z, 0.0f, 0.05f);

    // No frame is stepped before the check, so the flag has to fall in the button's handler
    // itself.
    session->press("PlayBtnFunc");
    EXPECT_FALSE(hammer->isInitial) << "play clears it";
}

TEST_F(HammerTest, SwingSnapsToTheHitPoseAndEndsAtRest) {
    struct Case {
        const char* name;
        Vec3 displaced;                    // where the scene put the hammer before any swing
        std::vector<int> pressFrames;      // frames (from the first) with a press
        int lastFrame;
    };
    const Case cases[] = {
        {"one press", Vec3(0.0f), {0}, 8},
        {"a press while a swing runs", Vec3(0.0f), {0, 1, 2}, 10},
        {"the hammer moved before its first swing", Vec3(0.5f, -0.3f, 0.2f), {0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        play();
        Object& h = hammerObject();
        const Object& rest = *hammer->hammerHitStartPosRef;
        const Quat hit = hammer->hammerHitLastPosRef->rotation();
        // Moves the hammer away from its rest marker. It stays at this place while it swings, and
        // the end of the swing puts it on the marker, not back here.
        h.setPosition(h.position() + c.displaced);
        const Vec3 placed = h.position();
        sounds.clear();

        const bool single = c.pressFrames.size() == 1;
        // Every case presses in frame 0, so this start value is replaced before the comparison
        // below first uses it.
        int lastPress = -1;
        // With one press, frame 0 shows the hit pose, frames 1 and 2 the way back, and frames 3 to
        // 8 the rest pose. With presses in frames 0, 1 and 2 the rest pose is due from frame 5 to
        // 10, and the pose in the frames before is not checked.
        for (int f = 0; f <= c.lastFrame; ++f) {
            const bool press = std::find(c.pressFrames.begin(), c.pressFrames.end(), f) != c.pressFrames.end();
            if (press) {
                tapFrame();
                lastPress = f;
            } else {
                session->step();
            }
            // 0.05 s is three frames: the swing back ends in the third frame after the last press.
            if (f >= lastPress + 3) {
                EXPECT_TRUE(sameRotation(h.rotation(), rest.rotation())) << "frame " << f;
                EXPECT_TRUE(samePosition(h.position(), rest.position())) << "frame " << f;
            } else if (single) {
                // An earlier swing still turning back holds the frame's last word,
                // so only a lone swing shows each of its stages.
                if (f == lastPress)
                    EXPECT_TRUE(sameRotation(h.rotation(), hit)) << "frame " << f << ": in the hit pose in the frame of the press";
                else
                    EXPECT_FALSE(sameRotation(h.rotation(), hit)) << "frame " << f << ": swinging back";
                EXPECT_TRUE(samePosition(h.position(), placed)) << "frame " << f << ": the swing only turns";
            }
        }
        // A press during a running swing is not swallowed: three presses in a row must give three
        // sounds.
        EXPECT_EQ(swingSounds(), c.pressFrames.size()) << "one release sound per press";
        end();
    }
}

TEST_F(HammerTest, PressesAreIgnoredWhileTheGateIsClosed) {
    // Two conditions must hold together for a swing: the run has opened the input, and one of the
    // platform flags is set. The first case lacks the one, the last case lacks the other.
    struct Case {
        const char* name;
        bool playFirst;
        bool editor, ios, android;
        bool swings;
    };
    const Case cases[] = {
        {"main menu: input closed", false, true, false, false, false},
        {"run started on the desktop", true, true, false, false, true},
        {"run started on a phone", true, false, false, true, true},
        {"a build for no known platform", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (c.playFirst) play();
        // Set after the launch and after play, right before the press, so that only the press is
        // judged under these flags. All three are written in each case, so none carries over from
        // the case before.
        StaticChecks::velmoEditor = c.editor;
        StaticChecks::velmoIOS = c.ios;
        StaticChecks::velmoAndroid = c.android;
        const Quat before = hammerObject().rotation();
        sounds.clear();
        tapFrame();
        EXPECT_EQ(swingSounds(), c.swings ? 1u : 0u);
        // One frame after the press a swinging hammer stands in the hit pose, so a changed
        // rotation means that it swung.
        EXPECT_EQ(!sameRotation(hammerObject().rotation(), before), c.swings);
        end();
    }
}

TEST_F(HammerTest, APressHitsWhatLiesUnderTheHitPoseInAFrameWithoutAPhysicsStep) {
    struct Case {
        const char* name;
        Vec3 offset;  // from the strike spot
        bool hits;
    };
    const Case cases[] = {
        {"under the hit pose", Vec3(0.0f), true},
        {"beside it", Vec3(2.5f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        play();
        // With five breaks needed, the single one made here can't finish the level and change the
        // state under test.
        LevelRun::state().minObjBreakToCompleteLevel = 5;
        LevelRun::state().brokenObjCount = 0;
        Object& target = place("BreakableGlassNormal", strikeSpot() + c.offset);
        // Gives the new object some ordinary frames before the physics step is stretched.
        session->step(3);
        // No physics step falls in the next frames.
        engine::Time& time = session->world().time();
        // A frame adds 1/60 s, far short of 100 s, so no physics step comes due and the hit has to
        // be found by the press itself.
        time.fixedDeltaTime = 100.0f;
        tapFrame();
        EXPECT_EQ(LevelRun::state().brokenObjCount, c.hits ? 1 : 0) << "in the frame of the press";
        // The target's flag is true until it has been hit and false afterwards.
        EXPECT_EQ(!target.getComponent<BreakableObject>()->onlyOnce, c.hits);
        // The same overlap is not reported again by the steps that follow.
        time.fixedDeltaTime = 0.02f;
        // Ten frames are about 0.17 s, room for some eight steps of 0.02 s in which a second
        // report of the contact would show up.
        session->step(10);
        EXPECT_EQ(LevelRun::state().brokenObjCount, c.hits ? 1 : 0);
        end();
    }
}

TEST_F(HammerTest, TheHeadBreaksOnceAndTheSpareTakesItsPlace) {
    struct Case {
        const char* name;
        bool removeSpare;
        bool throughTheRevive;  // restored by the end of the revive countdown
    };
    const Case cases[] = {
        {"restored with a spare", false, false},
        {"restored at the end of the revive countdown", false, true},
        {"restored without a spare", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        play();
        Object& h = hammerObject();
        if (c.removeSpare) {
            session->world().destroy(*h.find("Restore"));
            // Destruction is carried out during a step, so the spare is gone only after this one.
            session->step();
        }
        Object* firstHead = head();
        ASSERT_NE(firstHead, nullptr);
        // This reference turns false once the object is destroyed, which the raw pointer can't
        // tell. `firstHead` must not be used after the restore.
        const engine::Ref<Object> firstHeadRef(firstHead);

        // An obstacle under the hit pose, and a target out of reach: the
        // level's own clay may wander under the hammer meanwhile.
        LevelRun::state().minObjBreakToCompleteLevel = 1000;
        place("ObstacleMine", strikeSpot());
        session->step(2);
        tapFrame();
        EXPECT_FALSE(LevelRun::state().canManualControl) << "the break closes the input";
        // This flag belongs to the class and not to one obstacle. The break clears it and the
        // restore sets it again, which lets a later contact break the new head.
        EXPECT_FALSE(NonBreakable::onlyOnce);
        EXPECT_TRUE(firstHead->getComponent<engine::physics::Fracture>()->shattered());
        session->step(5);

        if (c.throughTheRevive) {
            GameplayManager* manager = GameplayManager::_instance();
            ASSERT_NE(manager, nullptr);
            manager->startRoutine(manager->DelayGameplayManager("revive", 1.0f));
            // 180 frames are 3 s, and the countdown must still run. The 62 frames after it bring
            // the total to 242, just over 4 s, by which time the head must be restored.
            session->step(3 * 60);
            EXPECT_FALSE(LevelRun::state().canManualControl) << "still counting down";
            EXPECT_TRUE(firstHeadRef);
            session->step(62);
        } else {
            hammer->HammerRestoreFunc();
            EXPECT_TRUE(firstHeadRef) << "the old head goes at the end of the frame";
            // The step carries out the destruction that the restore asked for.
            session->step();
        }
        EXPECT_TRUE(LevelRun::state().canManualControl);
        EXPECT_TRUE(NonBreakable::onlyOnce);
        EXPECT_FALSE(firstHeadRef) << "the broken head is gone";
        // Holds in all cases: either the spare was destroyed above, or it has taken the head's
        // name and is found under that one.
        EXPECT_EQ(h.find("Restore"), nullptr);
        Object* second = head();
        if (c.removeSpare) {
            EXPECT_EQ(second, nullptr) << "headless for the rest of the run";
            // The session is ended here too, because `continue` skips the end() at the bottom of
            // the loop.
            end();
            continue;
        }
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->activeInHierarchy());

        // The next obstacle contact breaks the new head.
        session->step(2);
        // No second obstacle is placed: the one from the first break still lies under the hit
        // pose.
        tapFrame();
        EXPECT_FALSE(LevelRun::state().canManualControl);
        EXPECT_TRUE(second->getComponent<engine::physics::Fracture>()->shattered());
        end();
    }
}

TEST_F(HammerTest, AHeadWithoutItsFractureOnlyClosesTheInput) {
    start();
    play();
    Object* h = head();
    ASSERT_NE(h, nullptr);
    session->world().destroy(*h->getComponent<engine::physics::Fracture>());
    // Lets the destruction of the component happen before the break looks for it.
    session->step();
    // Has to exist before the call below, so that the message falls within its lifetime.
    engine::log::Capture logged;
    // Called directly, without a swing or an obstacle, so that the log holds what this one call
    // says.
    hammer->HammerBreakFunc();
    EXPECT_FALSE(LevelRun::state().canManualControl);
    EXPECT_EQ(logged.count("please check player breakable object's child name here "), 1u);
    EXPECT_TRUE(h->getComponent<engine::render::MeshRenderer>()->enabled()) << "the head stays whole";
}

TEST_F(HammerTest, TheBoardTurnsOnlyWhileTheInputIsOpen) {
    struct Case {
        const char* name;
        bool open;
        float pixelsRight;
        // The first case works out as 120 × 0.1 × 50 / 60 = 10°, the second as -5°. Both lie far
        // outside the half degree that sameRotation forgives.
        float expectedDegrees;  // pixels × 0.1 (axis) × 50 (speed) × 1/60 s
    };
    const Case cases[] = {
        {"input open, drag right", true, 120.0f, 120.0f * 0.1f * 50.0f / 60.0f},
        {"input open, drag left", true, -60.0f, -60.0f * 0.1f * 50.0f / 60.0f},
        {"input closed", false, 120.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        Object& board = session->world().createObject("Board");
        board.setPosition(Vec3(1, 0, 2));
        board.addComponent<PlayerRotater>();
        auto& in = engine::input::input();
        // The picker returns the board for whatever point is asked, so the drag doesn't depend on
        // the camera or on a collider. It holds a reference to the board and is therefore taken
        // out again before the session ends.
        in.setPicker([&board](engine::World&, engine::Vec2) { return &board; });
        in.mouseButton(0, true, {200, 500});
        // The press gets a frame of its own, so the next frame sees the whole movement as one drag
        // from x = 200.
        session->step();
        // Written by hand, since the run is never started here, and only after the press: the gate
        // is tested on the drag itself.
        LevelRun::state().canManualControl = c.open;
        in.mouseMove({200 + c.pixelsRight, 500});
        session->step();
        // Released where the pointer already is, so that letting go adds no further movement.
        in.mouseButton(0, false, {200 + c.pixelsRight, 500});
        session->step();
        in.setPicker({});

        const Quat expected = glm::angleAxis(glm::radians(c.expectedDegrees), Vec3(0, 1, 0));
        // The angle printed on failure has no sign; the direction of the turn is in the
        // quaternion's axis.
        EXPECT_TRUE(sameRotation(board.rotation(), expected)) << glm::degrees(glm::angle(board.rotation()));
        // The board stands away from the world's origin, so a turn about the origin would shift it
        // and be noticed.
        EXPECT_TRUE(samePosition(board.position(), Vec3(1, 0, 2))) << "it turns about its own position";
        end();
    }
}

}  // namespace
