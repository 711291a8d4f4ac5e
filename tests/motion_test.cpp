// Scripted motion of level objects in the real game scene: each behaviour's
// request seen through what it does to its object (axis, speed, delay, ease,
// loop), the path chase point by point, facing the hammer, a missing path,
// path types in content, and the shipped paths against the board.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/tween/ease.hpp"
#include "engine/tween/paths.hpp"
#include "engine/tween/tweener.hpp"
#include "game/GameplayManager.hpp"
#include "game/register_types.hpp"
#include "objects/MoveTween.hpp"
#include "objects/MoveTweenForFlowerGears.hpp"
#include "objects/RotateContinueTween.hpp"
#include "objects/RotateTween.hpp"
#include "objects/pathCustomTween.hpp"
#include "objects/punchScaleTween.hpp"
#include "objects/tutorial_hand.hpp"
#include "player/PlayerController.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Object;
using engine::Quat;
using engine::Ref;
using engine::Vec3;
using engine::tween::Ease;
using Path = pathCustomTween::CustomPathTypes;

constexpr float kFrame = app::Session::kFrameTime;
// Rounds to the nearest frame instead of truncating, so a quotient that lands just under a whole
// number does not lose a frame.
int framesFor(double seconds) { return static_cast<int>(std::lround(seconds / kFrame)); }

// Each test gets a freshly launched game and places its objects under the level's graphics parent.
// s and level are borrowed from that session and are valid only until TearDown.
class MotionTest : public testsupport::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s = &launch();
        level = GameplayManager::_instance()->levelBoardRef->allLevelGraphicParent.get();
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override {
        GameTest::TearDown();
        // Tests change the process-wide path store; put the shipped paths back.
        engine::tween::paths().loadDirectory(CRUMBLO_CONTENT_DIR);
    }

    // A level object with the given components, woken, and stepped through
    // the frame in which its components start (their requests advance from
    // the next frame on).
    Object& make(const Vec3& at, const Vec3& eulerDegrees, const std::function<void(Object&)>& fill) {
        // The components are added and configured in `fill` before the object is woken, so they
        // start with their final fields. The world owns the object; the reference is good until it
        // is destroyed.
        Object& o = s->world().createObject("Mover", level, true);
        o.setPosition(at);
        o.setEulerAngles(eulerDegrees);
        fill(o);
        s->world().wake(o);
        s->step();
        return o;
    }

    // The hammer that path objects face: the scene's, or one made here.
    Object& hammer(const Vec3& at) {
        // Uses the scene's player if there is one, so there are never two for the path objects to
        // choose from. Either way it is moved to `at`.
        PlayerController* pc = PlayerController::_instance();
        if (!pc) {
            Object& h = s->world().createObject("TestHammer", nullptr, true);
            pc = &h.addComponent<PlayerController>();
            s->world().wake(h);
        }
        pc->object().setPosition(at);
        return pc->object();
    }

    // The turn from `from` to `to` about the object's own axes: its angle in
    // degrees and its axis.
    static std::pair<float, Vec3> turn(const Quat& from, const Quat& to) {
        // Putting the inverse of `from` on the left expresses the turn in the object's own frame.
        // A quaternion and its negative are the same rotation, so w is made positive and the angle
        // lies between 0 and 180 degrees. For a quarter turn about z, w is 0.7071, the angle 90
        // and the axis (0, 0, 1).
        Quat d = glm::inverse(from) * to;
        if (d.w < 0) d = -d;
        // Rounding can push w slightly above 1, where acos gives NaN; the cap turns that into an
        // angle of 0.
        const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, d.w)));
        const Vec3 v(d.x, d.y, d.z);
        // With no turn there is no axis to normalise, so the axis is then the zero vector.
        return {angle, glm::length(v) > 1e-6f ? glm::normalize(v) : Vec3(0.0f)};
    }

    app::Session* s = nullptr;
    Object* level = nullptr;
};

// ---------------------------------------------------------------------------
// Spins: an axis of the object's own, a rate, a delay.

struct SpinCase {
    const char* name;
    std::function<void(Object&)> fill;
    int axis;           // own axis: 0 x, 1 y, 2 z
    float degreesPerSecond;
    float delay;        // < 0: read from RotateTween after it started
};

TEST_F(MotionTest, SpinsTurnAboutTheirOwnAxisAtTheirRateAfterTheirDelay) {
    // The rates are judged over a quarter second: 144 degrees per second gives 36 degrees and
    // 259.2 gives 64.8, both well below the 180 at which turn() would report the shorter way
    // round.
    const SpinCase cases[] = {
        {"continue, z by default", [](Object& o) { o.addComponent<RotateContinueTween>(); }, 2, 144, 0},
        {"continue, x wins over y",
         [](Object& o) {
             auto& r = o.addComponent<RotateContinueTween>();
             r.x = r.y = true;
         },
         0, 144, 0},
        {"continue, y",
         [](Object& o) {
             auto& r = o.addComponent<RotateContinueTween>();
             r.y = true;
             r.z = false;
         },
         1, 144, 0},
        {"continue, after a delay", [](Object& o) { o.addComponent<RotateContinueTween>().delayy = 0.5f; }, 2, 144, 0.5f},
        {"random-delay spin", [](Object& o) { o.addComponent<RotateTween>(); }, 2, 259.2f, -1},
        {"path object spinning about y",
         [](Object& o) {
             // The companion spin is added disabled, so the turn that is measured comes from the
             // path object itself. The chase moves it meanwhile, but only the rotation is
             // compared.
             auto& p = o.addComponent<pathCustomTween>();
             p.usePathTween = true;
             p.canSelfRotate = true;
             p.currentPathType = Path::circlePath;
             p.rotationDirection = "y";
             o.addComponent<RotateContinueTween>().setEnabled(false);
         },
         1, 144, 0},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same tilt as the object gets. With a tilted start, a spin about a world axis would
        // not pass for one about the object's own axis.
        const Quat start = Quat(glm::radians(Vec3(20, 35, -10)));
        Object& o = make(Vec3(1, 0.7f, 1), Vec3(20, 35, -10), c.fill);
        float delay = c.delay;
        if (delay < 0) {
            // The delay is drawn at random when the component starts, so it can only be read after
            // make(). It must be 0, 1 or 2 seconds.
            delay = o.getComponent<RotateTween>()->delayy;
            EXPECT_TRUE(delay == 0 || delay == 1 || delay == 2) << delay;
        }
        if (delay > 0) {
            // Stops two frames short of the end to check that nothing has moved yet, then runs
            // those two frames, so the quarter second below starts when the delay is over.
            s->step(framesFor(delay) - 2);
            EXPECT_LT(turn(start, o.rotation()).first, 1e-2f) << "still during the delay";
            s->step(2);
        }
        s->step(framesFor(0.25));
        const auto [angle, axis] = turn(start, o.rotation());
        EXPECT_NEAR(angle, c.degreesPerSecond * 0.25f, 0.05f);
        // The absolute value accepts either sense of rotation; only the axis is fixed here.
        EXPECT_NEAR(std::abs(axis[c.axis]), 1.0f, 1e-4f) << "about its own axis " << c.axis;
        s->world().destroy(o);
        s->step();
    }
}

// ---------------------------------------------------------------------------
// Slides along the world x axis, back and forth without end.

struct SlideCase {
    const char* name;
    std::function<void(Object&)> fill;
    // The leg and the pause are in seconds, and the pause comes before the way back as well as
    // before the way out.
    float startX, targetX, leg, pause;
    Ease ease;
};

TEST_F(MotionTest, SlidesGoBackAndForthAlongWorldXPausingBeforeEveryLeg) {
    const SlideCase cases[] = {
        {"gear, as it comes", [](Object& o) { o.addComponent<MoveTweenForFlowerGears>(); }, -1.4f, 0.6f, 2, 0,
         Ease::Linear},
        {"gear with a pause",
         [](Object& o) {
             auto& g = o.addComponent<MoveTweenForFlowerGears>();
             g.delay = 0.25f;
             g._time = 1;
             g.xPos = 2;
         },
         -1, 2, 1, 0.25f, Ease::Linear},
        {"gear already at its x", [](Object& o) { o.addComponent<MoveTweenForFlowerGears>(); }, 0.6f, 0.6f, 2, 0,
         Ease::Linear},
        {"tutorial hand",
         [](Object& o) {
             // The target lies far off in y and z too. Since the hand must keep its own y and z,
             // only the target's x may count.
             Object& to = o.world().createObject("HandTarget", o.parent());
             to.setPosition(Vec3(3, 9, 9));
             o.addComponent<tutorial_hand>().destination = &to;
         },
         0, 3, 0.8f, 0.3f, Ease::OutExpo},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned by 30 degrees, so that a slide along the object's own x would show up as a change
        // in z.
        Object& o = make(Vec3(c.startX, 0.7f, 1.2f), Vec3(0, 30, 0), c.fill);
        // Where a request of this leg time, pause and ease has the object at time t.
        auto expected = [&](double t) {
            // One round is pause, way out, pause, way back. For the gear with a pause it lasts 2.5
            // s: at 1.4 s the phase is 0.15 s into the second pause, so x is 2; at 1.8 s it is
            // 0.55, which is 0.3 of the way back, so x is 1.1.
            const double cycle = 2 * (c.pause + c.leg);
            double phase = std::fmod(t, cycle);
            bool back = false;
            if (phase >= c.pause + c.leg) {
                phase -= c.pause + c.leg;
                back = true;
            }
            if (phase < c.pause) return back ? c.targetX : c.startX;
            double p = (phase - c.pause) / c.leg;
            // The way back plays the same curve in reverse instead of easing anew from the target.
            // This shows with OutExpo, which is fast at the start of the way out and so fast at
            // the end of the way back.
            if (back) p = 1 - p;
            return static_cast<float>(c.startX + (c.targetX - c.startX) * engine::tween::evaluate(c.ease, p));
        };
        int done = 0;
        // The last sample lies beyond the first round of every case, whose rounds last 4, 2.5, 4
        // and 2.2 seconds, so the repetition is covered too.
        for (double t : {0.2, 0.5, 0.75, 1.0, 1.4, 1.8, 2.0, 2.5, 3.0, 4.0, 4.6}) {
            s->step(framesFor(t) - done);
            done = framesFor(t);
            // The expectation uses the time of the frames actually run, not t, which may fall
            // between two frames.
            const double at = done * static_cast<double>(kFrame);
            EXPECT_NEAR(o.position().x, expected(at), 1e-3f) << "at " << at << " s";
            EXPECT_NEAR(o.position().y, 0.7f, 1e-5f) << "only world x moves";
            EXPECT_NEAR(o.position().z, 1.2f, 1e-5f) << "only world x moves";
        }
        s->world().destroy(o);
        s->step();
    }
}

TEST_F(MotionTest, TutorialHandOnTheScreenSlidesToWhereItsDestinationShows) {
    Object* canvas = s->world().findObject("Canvas");
    ASSERT_NE(canvas, nullptr);
    Object& to = s->world().createObject("HandTarget", canvas);
    to.addComponent<engine::gui::Rect>().anchoredPosition = engine::Vec2(400, -200);
    Object& hand = s->world().createObject("Hand", canvas, true);
    hand.addComponent<engine::gui::Rect>().anchoredPosition = engine::Vec2(100, -200);
    hand.addComponent<tutorial_hand>().destination = &to;
    s->world().wake(hand);
    // One frame for the start, which make() would otherwise run, then the pause and one full leg.
    // That is the moment the hand arrives: 400 - 100 = 300.
    s->step(1 + framesFor(0.3 + 0.8));
    EXPECT_NEAR(hand.localPosition().x, 300, 1e-3f) << "an offset of the hand from its own place";

    engine::log::Capture log;
    Object& lost = make(Vec3(0.5f, 0.7f, 0), Vec3(0), [](Object& o) { o.addComponent<tutorial_hand>(); });
    // Sixty frames with a single log line show that the missing destination is reported once, not
    // every frame.
    s->step(60);
    EXPECT_EQ(lost.position(), Vec3(0.5f, 0.7f, 0));
    EXPECT_EQ(log.count("no destination"), 1u);
}

TEST_F(MotionTest, PunchScalePulsesOnceEveryOneAndAHalfSecondsAlternately) {
    Object& o = make(Vec3(0, 0.7f, 0), Vec3(0), [](Object& m) {
        // Unequal scales in x and y show that the jolt is added to the scale and not multiplied
        // into it.
        m.setLocalScale(Vec3(1, 2, 1));
        m.addComponent<punchScaleTween>();
    });
    // A sine of period 0.3 under a halving envelope. At u = 0.1 it is 0.5 * 0.5 * sin(120 degrees)
    // = 0.2165, so x becomes 1.2165 and y 2.2165.
    auto jolt = [](double u) { return 0.5 * std::exp2(-10 * u) * std::sin(2 * std::numbers::pi * u / 0.3); };
    struct Sample {
        double t, u;  // time, and where in the punch curve (< 0: at rest)
    };
    int done = 0;
    // A forward leg ends on the curve's last value and holds it through the
    // pause; a backward leg ends on its first, at rest.
    for (const Sample& x : {Sample{0.25, -1}, Sample{0.6, 0.1}, Sample{0.75, 0.25}, Sample{1.75, 1.0}, Sample{2.1, 0.9},
                            Sample{2.9, 0.1}, Sample{3.1, -1}, Sample{3.6, 0.1}}) {
        s->step(framesFor(x.t) - done);
        done = framesFor(x.t);
        const double k = x.u < 0 ? 0.0 : jolt(x.u);
        EXPECT_NEAR(o.localScale().x, 1 + k, 1e-4) << "at " << x.t << " s";
        EXPECT_NEAR(o.localScale().y, 2 + k, 1e-4) << "at " << x.t << " s";
        EXPECT_FLOAT_EQ(o.localScale().z, 1) << "z takes no jolt";
    }
}

TEST_F(MotionTest, MoveTweenGoesFiveUnitsForwardOnce) {
    // Turned a quarter about y: its forward axis is world +x.
    Object& o = make(Vec3(-2, 0.7f, 1), Vec3(0, 90, 0), [](Object& m) { m.addComponent<MoveTween>(); });
    int done = 0;
    for (double t : {0.1, 0.5, 0.9, 1.0, 1.5, 3.0}) {
        s->step(framesFor(t) - done);
        done = framesFor(t);
        // Time is capped at 1 s, the length of the move; the samples at 1.5 and 3 s then check
        // that it neither repeats nor returns.
        const double p = engine::tween::evaluate(Ease::InOutBack, std::min(t, 1.0));
        EXPECT_NEAR(o.position().x, -2 + 5 * p, 1e-3) << "at " << t << " s";
        EXPECT_NEAR(o.position().z, 1, 1e-3);
    }
    EXPECT_LT(engine::tween::evaluate(Ease::InOutBack, 0.1), 0) << "it pulls back first";
}

// ---------------------------------------------------------------------------
// The path chase.

TEST_F(MotionTest, PathNamesOfThePathTypes) {
    // Built without an object or a world, which is enough for the naming function that is run
    // here.
    pathCustomTween p;
    const std::pair<Path, const char*> names[] = {{Path::none, "none"},
                                                  {Path::circlePath, "circlePath"},
                                                  {Path::trianglePath, "trianglePath"},
                                                  {Path::squarePath, "squarePath"},
                                                  {Path::verticalPath, "verticalPath"},
                                                  {Path::horizontalPath, "horizontalPath"},
                                                  {Path::zigzag, "zigzag"}};
    for (const auto& [type, name] : names) {
        p.currentPathType = type;
        p.SetCurrentPathNameFunc();
        EXPECT_EQ(p.currentPathName, name);
    }
    // Relies on zigzag being the last entry of the table above, as its name is the one left over
    // from the loop.
    p.currentPathType = static_cast<Path>(9);
    p.SetCurrentPathNameFunc();
    EXPECT_EQ(p.currentPathName, "zigzag") << "a value outside the list leaves the name";
}

TEST_F(MotionTest, PathChaseEasesTowardsEachPointAndMovesOnOnceASecond) {
    const std::vector<Vec3> square = *engine::tween::paths().points("squarePath");
    // Fatal on failure: the code below reads point 2 and expects the target to wrap after point 3.
    ASSERT_EQ(square.size(), 4u);
    pathCustomTween* p = nullptr;
    Object& o = make(Vec3(0, 0.7f, 1.5f), Vec3(0), [&](Object& m) {
        p = &m.addComponent<pathCustomTween>();
        p->usePathTween = true;
        p->canSelfRotate = true;  // no facing: the chase alone
        p->currentPathType = Path::squarePath;
        p->startPoint = 2;
        m.addComponent<RotateContinueTween>().setEnabled(false);
    });
    EXPECT_EQ(p->currentPathName, "squarePath");
    const Vec3 p0 = o.position();
    // The chase advances in fixed steps of 0.02 s, which need not line up with frames. Counting
    // the steps from the world's fixed clock gives the exact exponent whatever the frame rate.
    const double f0 = s->world().time().fixedTime;
    s->step(framesFor(0.5));
    const int steps = static_cast<int>(std::lround((s->world().time().fixedTime - f0) / 0.02));
    EXPECT_GT(steps, 20);
    // Each step leaves 98 % of the distance to the target. After 25 steps, half a second, about 60
    // % of it remains.
    const Vec3 expect = square[2] + (p0 - square[2]) * static_cast<float>(std::pow(0.98, steps));
    EXPECT_NEAR(glm::distance(o.position(), expect), 0, 1e-4f) << "2 % of what is left, each step";

    // The target moves on once a second and wraps to point 0, not to the start point.
    std::vector<int> targets{p->currentPoint};
    for (int second = 1; second <= 4; ++second) {
        s->step(framesFor(1.0));
        targets.push_back(p->currentPoint);
    }
    EXPECT_EQ(targets, (std::vector<int>{2, 3, 0, 1, 2}));
}

TEST_F(MotionTest, PathOfOnePointIsWhereTheObjectSettles) {
    // Replaces the shipped path of that name in the process-wide store, before the object is made
    // and looks it up. TearDown brings the shipped one back.
    engine::tween::paths().add("verticalPath", {Vec3(1, 0.7f, -1)});
    pathCustomTween* p = nullptr;
    Object& o = make(Vec3(-1.5f, 0.7f, 1.5f), Vec3(0), [&](Object& m) {
        p = &m.addComponent<pathCustomTween>();
        p->usePathTween = true;
        p->canSelfRotate = true;
        p->currentPathType = Path::verticalPath;
    });
    for (int i = 0; i < 6; ++i) {
        s->step(framesFor(1.0));
        // With one point, moving on wraps to the same index each time.
        EXPECT_EQ(p->currentPoint, 0);
    }
    // The object starts about 3.5 units away. Six seconds are 300 steps, which leave about 0.2 %
    // of that, or 0.008.
    EXPECT_LT(glm::distance(o.position(), Vec3(1, 0.7f, -1)), 0.02f);
}

TEST_F(MotionTest, MissingPathOrStartPointOffThePath) {
    {
        engine::log::Capture log;
        // Emptied before the object is made, so the path is already missing when the component
        // starts.
        engine::tween::paths().clear();
        Object& o = make(Vec3(0.5f, 0.7f, 0.5f), Vec3(0), [](Object& m) {
            auto& p = m.addComponent<pathCustomTween>();
            p.usePathTween = true;
            p.canSelfRotate = true;
            p.currentPathType = Path::zigzag;
        });
        // Long enough for the target to have moved on twice, so the later changes are also covered
        // without a path.
        s->step(framesFor(2.5));
        EXPECT_EQ(o.position(), Vec3(0.5f, 0.7f, 0.5f)) << "no path: it stays where it stands";
        EXPECT_EQ(log.count("no stored path \"zigzag\""), 1u);
        EXPECT_EQ(log.count(o.path()), 1u) << "one line, naming the object";
        // Loaded again here and not left to TearDown, because the second half needs the shipped
        // square.
        engine::tween::paths().loadDirectory(CRUMBLO_CONTENT_DIR);
    }
    {
        engine::log::Capture log;
        const std::vector<Vec3> square = *engine::tween::paths().points("squarePath");
        pathCustomTween* p = nullptr;
        Object& o = make(Vec3(0, 0.7f, 1.5f), Vec3(0), [&](Object& m) {
            p = &m.addComponent<pathCustomTween>();
            p->usePathTween = true;
            p->canSelfRotate = true;
            p->currentPathType = Path::squarePath;
            p->startPoint = 7;
        });
        // The square's points run from 0 to 3, so 7 is out of range; it is replaced by 0, not
        // wrapped or clamped to the last point.
        EXPECT_EQ(p->currentPoint, 0) << "a start point off the path starts at point 0";
        EXPECT_EQ(log.count("start point 7"), 1u);
        const float before = glm::distance(o.position(), square[0]);
        s->step(framesFor(0.5));
        // Half a second of chasing leaves about 60 % of the distance, comfortably under the 80 %
        // asked for, which shows that point 0 really is being approached.
        EXPECT_LT(glm::distance(o.position(), square[0]), before * 0.8f);
    }
}

struct FacingCase {
    const char* name;
    bool usePathTween, canSelfRotate;
    bool spinEnabled;  // the companion spin, after the start
    bool moves, faces;
};

TEST_F(MotionTest, PathObjectsFaceTheHammerUnlessTheySpin) {
    const FacingCase cases[] = {
        {"no path, no spin: the companion spins and it faces", false, false, true, false, true},
        {"path, no spin: it chases and faces", true, false, false, true, true},
        {"path and spin: no facing", true, true, false, true, false},
    };
    // Placed above the objects and to one side, so facing it takes a tilt as well as a turn about
    // y.
    Object& h = hammer(Vec3(0.3f, 3.5f, -0.4f));
    for (const FacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        pathCustomTween* p = nullptr;
        Object& o = make(Vec3(2, 0.7f, 2), Vec3(0, 180, 0), [&](Object& m) {
            p = &m.addComponent<pathCustomTween>();
            p->usePathTween = c.usePathTween;
            p->canSelfRotate = c.canSelfRotate;
            p->currentPathType = Path::circlePath;
            // Added disabled in every case, so finding it enabled later means the path component
            // switched it on.
            m.addComponent<RotateContinueTween>().setEnabled(false);
        });
        s->step(framesFor(0.5));
        auto* spin = o.getComponent<RotateContinueTween>();
        EXPECT_EQ(spin->enabled(), c.spinEnabled);
        // Counts the spin, whether the companion's or the object's own. The case with a path and
        // no spin has none, as the chase itself does not run as a tween.
        EXPECT_EQ(engine::tween::tweener().countOf(o), c.spinEnabled || c.canSelfRotate ? 1u : 0u);
        EXPECT_EQ(glm::distance(o.position(), Vec3(2, 0.7f, 2)) > 0.1f, c.moves);
        const Vec3 toHammer = glm::normalize(h.position() - o.position());
        // A cosine above 0.9999 means within about 0.8 degrees. The companion spins about the
        // object's own z, which leaves the forward direction alone, so spinning and facing go
        // together in the first case.
        EXPECT_EQ(glm::dot(o.forward(), toHammer) > 0.9999f, c.faces) << glm::dot(o.forward(), toHammer);

        // Switched off, as a break does: no more chase, no more facing; the
        // target point still moves on.
        p->setEnabled(false);
        // The spin is a request held by the tweener, so it is stopped separately; the rotation is
        // compared exactly below.
        engine::tween::tweener().stopAll(o);
        const Vec3 at = o.position();
        const Quat facing = o.rotation();
        const int point = p->currentPoint;
        // With the hammer moved two units, an object that still faced it would have to turn.
        h.setPosition(h.position() + Vec3(2, 0, 0));
        s->step(framesFor(2.0));
        EXPECT_EQ(o.position(), at);
        EXPECT_EQ(o.rotation(), facing);
        if (c.usePathTween) {
            // In two seconds the target moves on about twice, so this check needs the circle path
            // to have more than two points.
            EXPECT_NE(p->currentPoint, point);
        }
        // The hammer is shared by all cases and goes back to its place for the next one.
        h.setPosition(h.position() - Vec3(2, 0, 0));
        s->world().destroy(o);
        s->step();
    }
}

// ---------------------------------------------------------------------------
// Content.

TEST(MotionContent, PathTypesInContentByNameOrNumber) {
    struct Case {
        nlohmann::json value;
        const char* error;  // nullptr: loads
    };
    // The numbers follow the enumeration, whose seven values from none to zigzag are 0 to 6, so 3
    // loads and 9 does not. A boolean is refused as a type of its own and is not read as 1.
    const Case cases[] = {{"squarePath", nullptr}, {3, nullptr}, {"spiral", "unknown path type \"spiral\""},
                          {9, "outside 0 to 6"},     {true, "expected a path type"}};
    // The component types must be known before the library can build them from their names in the
    // content.
    registerAllTypes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        testsupport::TempDir content;
        fs::create_directories(content.path() / "templates");
        // The component sits on a child so that the error can be checked for the full object path,
        // Mover/Body, and not just for the template's name.
        const nlohmann::json doc = {
            {"templates",
             {{{"name", "Mover"},
               {"children",
                {{{"name", "Body"},
                  {"components", {{{"type", "pathCustomTween"}, {"usePathTween", true}, {"currentPathType", c.value}}}}}}}}}}};
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the library reads it.
        std::ofstream(content.path() / "templates" / "test_motion.json") << doc.dump(2);
        engine::content::Library library;
        if (!c.error) {
            EXPECT_NO_THROW(library.loadDirectory(content.path()));
            continue;
        }
        try {
            library.loadDirectory(content.path());
            // Reached only if the bad value was accepted. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "loaded";
        } catch (const engine::content::ContentError& e) {
            const std::string m = e.what();
            for (const char* part : {"test_motion.json", "Mover/Body", "pathCustomTween", "currentPathType", c.error})
                EXPECT_NE(m.find(part), std::string::npos) << m << " lacks " << part;
        }
    }
}

TEST(MotionContent, ShippedPathsCrossTheStrikePointOnTheBoard) {
    // A store of its own, so neither the paths changed by other tests nor the process-wide store
    // play a part.
    engine::tween::PathStore store;
    ASSERT_TRUE(store.loadDirectory(CRUMBLO_CONTENT_DIR).empty());
    for (const char* name : {"circlePath", "trianglePath", "squarePath", "verticalPath", "horizontalPath", "zigzag"}) {
        SCOPED_TRACE(name);
        const auto points = store.points(name);
        ASSERT_TRUE(points);
        ASSERT_GE(points->size(), 2u);
        float nearest = 1e9f;
        for (std::size_t i = 0; i < points->size(); ++i) {
            const Vec3 a = (*points)[i];
            EXPECT_LE(std::abs(a.x), 3.5f) << "on the board";
            EXPECT_LE(std::abs(a.z), 3.5f) << "on the board";
            EXPECT_GT(a.y, 0.2f) << "above it";
            // The chase runs the closed loop of the points.
            const Vec3 b = (*points)[(i + 1) % points->size()];
            // Distance from the strike point, the origin, to the segment from a to b, seen from
            // above. With a = (-1, 0.2) and b = (1, 0.2) in x and z, ab is (2, 0), ao is (1, -0.2)
            // and t is 0.5, which leaves (0, -0.2) and a distance of 0.2.
            const engine::Vec2 ab(b.x - a.x, b.z - a.z), ao(-a.x, -a.z);
            // The clamp keeps the nearest place within the segment, and the lower bound on the
            // divisor avoids dividing by zero when two neighbouring points coincide.
            const float t = std::clamp(glm::dot(ao, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
            nearest = std::min(nearest, glm::length(ao - ab * t));
        }
        EXPECT_LT(nearest, 0.3f) << "the path passes under the hammer";
    }
}

}  // namespace
