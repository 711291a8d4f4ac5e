// The tweening facility: its eases and kinds against their formulas, loops
// and delays, completion callbacks by name, disabling and resuming, requests
// whose object goes away, and the store of named paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/tween/paths.hpp"
#include "engine/tween/tweener.hpp"
#include "game_support.hpp"

namespace {

using engine::Object;
using engine::Quat;
using engine::Vec3;
using engine::World;
using namespace engine::tween;

// ---------------------------------------------------------------------------
// Eases

struct EaseRow {
    const char* name;
    Ease curve;
    double at[6];  // at t = 0, 0.1, 0.25, 0.5, 0.75, 1
};

// Each row checks the name lookup first and then the curve it gives. For the exponential ease-out,
// 1 - 2^(-10t) gives 0.5 at t = 0.1 and 0.96875 at t = 0.5. At t = 1 the formula alone gives about
// 0.99902, so the expected 1 needs the end point to be exact. The back eases leave the range 0 to
// 1 on purpose, so results must not be clamped.
TEST(TweenEase, CurvesByNameFollowTheirEquations) {
    constexpr double ts[6] = {0, 0.1, 0.25, 0.5, 0.75, 1};
    // Values worked out from the published equations, not from this code.
    const EaseRow rows[] = {
        {"linear", Ease::Linear, {0, 0.1, 0.25, 0.5, 0.75, 1}},
        {"easeOutExpo", Ease::OutExpo, {0, 0.5, 0.823223305, 0.96875, 0.994475728, 1}},
        {"exponential", Ease::OutExpo, {0, 0.5, 0.823223305, 0.96875, 0.994475728, 1}},
        {"easeOutBack", Ease::OutBack, {0, 0.40882798, 0.817409688, 1.0876975, 1.064136563, 1}},
        {"ease-out-back", Ease::OutBack, {0, 0.40882798, 0.817409688, 1.0876975, 1.064136563, 1}},
        {"easeInOutBack", Ease::InOutBack, {0, -0.037518552, -0.099681844, 0.5, 1.099681844, 1}},
        {"EASE_IN_OUT_BACK", Ease::InOutBack, {0, -0.037518552, -0.099681844, 0.5, 1.099681844, 1}},
        // A name the facility does not know is the exponential ease-out.
        {"easeInOutElastic", Ease::OutExpo, {0, 0.5, 0.823223305, 0.96875, 0.994475728, 1}},
        {"", Ease::OutExpo, {0, 0.5, 0.823223305, 0.96875, 0.994475728, 1}},
    };
    for (const EaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Ease e = easeByName(row.name);
        EXPECT_EQ(e, row.curve);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(evaluate(e, ts[i]), row.at[i], 1e-8) << "t = " << ts[i];
    }
}

// ---------------------------------------------------------------------------
// Requests in a world

// Answers a tween's completion call by name.
struct Listener : engine::Component {
    int calls = 0;
    // May stay empty. The handler tests it first because calling an empty std::function throws.
    std::function<void()> onCall;
    void OnHammerHitCompleteFunc() {
        // Counted before the hook runs, so the hook already sees the call it is part of.
        ++calls;
        if (onCall) onCall();
    }
    // Ties the string name to the member function. Together with registerType in SetUp, this is
    // what lets a completion callback find the handler by name.
    static void describe(engine::TypeBuilder<Listener>& t) {
        t.handler("OnHammerHitCompleteFunc", &Listener::OnHammerHitCompleteFunc);
    }
};

// Makes a request from its frame step, as game components do.
struct Issuer : engine::Component {
    std::function<void(Issuer&)> act;
    void onFrame() override {
        if (act) act(*this);
        // Cleared after its single use, so later frames make no further request. An action
        // assigned from inside act would be lost here too.
        act = nullptr;
    }
};

double punchAt(double amount, double t) { return amount * std::exp2(-10.0 * t) * std::sin(2.0 * std::numbers::pi * t / 0.3); }

// The angle in degrees between two rotations.
float degreesBetween(const Quat& a, const Quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // push the dot product of two equal rotations just above 1, where acos would return NaN, hence
    // the min.
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    // The dot product is the cosine of half the angle between the rotations, so it is doubled:
    // cos(40 degrees) means 80 degrees apart.
    return glm::degrees(2.0f * std::acos(d));
}

Quat euler(float x, float y, float z) { return engine::quatFromEulerDegrees({x, y, z}); }

// Each coordinate of a within eps of b's.
::testing::AssertionResult near(const Vec3& a, const Vec3& b, float eps) {
    // The comparison is written as "not within" so that a NaN coordinate fails. The test "greater
    // than eps" would be false for NaN and let it through.
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(a[i] - b[i]) <= eps))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << eps
                                                 << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

// Gives each test a fresh world, while the tweener is reached through a global function and
// outlives the test. Requests are therefore cleared on both sides of a test, so none left by one
// can act in the next.
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerType<Listener>("TweenTestListener");
        tweener().clear();
        install(world);
    }
    // Runs before the members are destroyed, so the requests are dropped while the world and its
    // objects still exist.
    void TearDown() override { tweener().clear(); }

    // Runs whole frames of dt for `seconds` of game time.
    void run(double seconds, float dt = 0.125f) {
        // Rounds to the nearest whole number of frames instead of truncating. 3.3 / 0.3f comes out
        // just under 11 because 0.3f is slightly more than 0.3, and truncation would lose the last
        // frame. Times that are not a multiple of dt are rounded as well, so callers pass a dt
        // that divides them.
        const int n = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    Object& make(const char* name, Vec3 position = Vec3(0.0f), Quat rotation = Quat(1, 0, 0, 0)) {
        Object& o = world.createObject(name);
        o.setPosition(position);
        o.setRotation(rotation);
        return o;
    }

    // Declared before the world, so it is destroyed after it and is still there while the world is
    // torn down.
    engine::log::Capture logged;
    World world;
};

// --- the kinds --------------------------------------------------------------

TEST_F(TweenTest, RotateFromStandsInTheGivenPoseAtOnceAndTurnsBack) {
    Object& hammer = make("Hammer", {0, 3, 0}, euler(0, -35, 0));
    auto& listener = hammer.addComponent<Listener>();
    // A copy, taken before the request, because rotateFrom changes the hammer's rotation at once.
    const Quat rest = hammer.rotation();
    const Quat hit = euler(80, -35, 0);

    tweener().rotateFrom(hammer, hit, {.time = 0.05f, .ease = Ease::Linear,
                                       .onComplete = callback(hammer, "OnHammerHitCompleteFunc")});
    EXPECT_LT(degreesBetween(hammer.rotation(), hit), 0.01f) << "in the hit pose as soon as it is asked";

    // Two frames of 0.0125 s are half of the 0.05 s request, and the next two finish it. The
    // fixture's default frame of 0.125 s would jump past the halfway point.
    run(0.025, 0.0125f);
    EXPECT_LT(degreesBetween(hammer.rotation(), glm::slerp(hit, rest, 0.5f)), 0.05f) << "halfway back";
    EXPECT_EQ(listener.calls, 0);
    run(0.025, 0.0125f);
    EXPECT_LT(degreesBetween(hammer.rotation(), rest), 0.01f) << "back where it was";
    EXPECT_EQ(listener.calls, 1);
    run(0.5);
    EXPECT_EQ(listener.calls, 1) << "a request completes once";
    EXPECT_EQ(tweener().size(), 0u);
}

TEST_F(TweenTest, ARequestMadeInAFrameFirstMovesInTheNextFrame) {
    // The swing: the hammer must still stand in the hit pose when the next
    // physics step looks for what it hit.
    Object& hammer = make("Hammer");
    const Quat hit = euler(80, 0, 0);
    // Made from inside a component's frame step, not between frames. The frame that makes the
    // request must not advance it as well, or the hit pose would be gone before the next frame
    // begins.
    hammer.addComponent<Issuer>().act = [&](Issuer&) {
        tweener().rotateFrom(hammer, hit, {.time = 0.05f, .ease = Ease::Linear});
    };
    world.frame(1.0f / 60);
    EXPECT_LT(degreesBetween(hammer.rotation(), hit), 0.01f);
    // One frame of 1/60 s is a third of 0.05 s, so the hammer has turned back 80 / 3, about 26.7
    // degrees.
    world.frame(1.0f / 60);
    EXPECT_NEAR(degreesBetween(hammer.rotation(), hit), 80.0f / 3, 0.1f) << "a third of the way back";
}

TEST_F(TweenTest, RotateByTurnsAboutTheObjectsOwnAxes) {
    const Quat start = euler(0, 90, 0);  // its own z axis is the world x axis
    Object& o = make("Gear", {0, 0, 0}, start);
    // Amounts are in whole turns: 1 about z over 1 s is 360 degrees, so 0.25 s gives 90.
    tweener().rotateBy(o, {0, 0, 1}, {.time = 1, .ease = Ease::Linear});
    run(0.25);
    // Multiplying on the right applies the turn about the object's own axis. On the left it would
    // turn about the world's z axis and swing the object's facing away from world x.
    const Quat quarter = start * glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));
    EXPECT_LT(degreesBetween(o.rotation(), quarter), 0.01f);
    EXPECT_TRUE(near(o.forward(), Vec3(1, 0, 0), 1e-5f)) << "a turn about its own z keeps it facing the same way";
}

TEST_F(TweenTest, AnEndlessSpinKeepsItsRateOverHundredsOfTurns) {
    // 360 turns in 900 s: 144 degrees a second, counted in whole turns.
    Object& o = make("Obstacle");
    // A whole number of turns ends in the pose it began in, so blending between start and end
    // rotations would show no movement at all. The angle itself has to advance.
    tweener().rotateBy(o, {0, 0, 360}, {.time = 900, .ease = Ease::Linear, .loop = Loop::Restart});
    run(10.25);  // 1,476 degrees: four turns and 36 degrees
    EXPECT_LT(degreesBetween(o.rotation(), euler(0, 0, 36)), 0.05f);
}

TEST_F(TweenTest, MoveToEasesToAWorldPosition) {
    // The parent is both shifted and turned, so local and world coordinates differ and a tween
    // that mixed them up would miss the target.
    Object& parent = make("Parent", {10, 0, 0}, euler(0, 90, 0));
    Object& o = world.createObject("Coin", &parent);
    o.setPosition({1, 2, 3});
    const Vec3 from = o.position(), to{5, 2, -1};
    tweener().moveTo(o, to, {.time = 1, .ease = Ease::OutExpo});
    run(0.25);
    // The factor is the exponential ease-out at t = 0.25, which puts x at 1 + 4 * 0.8232, about
    // 4.29.
    EXPECT_TRUE(near(o.position(), from + (to - from) * 0.823223305f, 1e-4f));
    run(0.75);
    EXPECT_TRUE(near(o.position(), to, 1e-4f));
}

TEST_F(TweenTest, MoveToNamedCoordinatesLeavesTheOthersFree) {
    Object& o = make("Gear", {0, 1, 0});
    // Only x is named. The 99s would show up in the result if y or z were driven too.
    tweener().moveTo(o, {4, 99, 99}, {.time = 1, .ease = Ease::Linear}, Axes::X);
    run(0.5);
    // Keeps the tweened x, 2 at this point, and changes the free coordinates. A tween writing
    // whole positions would put y and z back in the next frame.
    o.setPosition({o.position().x, 7, 2});  // something else moves it meanwhile
    run(0.5);
    EXPECT_TRUE(near(o.position(), Vec3(4, 7, 2), 1e-5f));
}

TEST_F(TweenTest, MoveByGoesAlongTheObjectsOwnAxes) {
    Object& o = make("Text", {1, 0, 0}, euler(0, 90, 0));  // own z = world x
    // The in-out back ease is negative early on, so at 0.25 s the object stands at about 0.50,
    // behind its start at 1, before it travels on to 6.
    tweener().moveBy(o, {0, 0, 5}, {.time = 1, .ease = Ease::InOutBack});
    run(0.25);
    EXPECT_TRUE(near(o.position(), Vec3(1 + 5 * -0.099681844f, 0, 0), 1e-4f)) << "pulled back first";
    run(0.75);
    EXPECT_TRUE(near(o.position(), Vec3(6, 0, 0), 1e-4f));
}

TEST_F(TweenTest, PunchScaleFollowsItsCurveAndLeavesTheScaleAsItWas) {
    Object& o = make("Pulse");
    // The ease does not shape a punch.
    tweener().punchScale(o, {0.5f, 0.5f, 0}, {.time = 1, .ease = Ease::OutBack});
    float elapsed = 0;
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        // Samples are absolute times, so each pass runs just the difference: 2, 3, 5 and 8 frames
        // of 0.05 s.
        run(t - elapsed, 0.05f);
        elapsed = static_cast<float>(t);
        EXPECT_NEAR(o.localScale().x, 1 + punchAt(0.5, t), 1e-4) << "t = " << t;
        EXPECT_NEAR(o.localScale().y, 1 + punchAt(0.5, t), 1e-4) << "t = " << t;
        // Compared exactly, since an amount of 0 must leave that axis untouched.
        EXPECT_EQ(o.localScale().z, 1.0f);
    }
    run(0.1, 0.05f);
    // The curve itself is still about 0.0004 from rest at t = 1, far outside this tolerance. The
    // request has to put the old scale back when it ends.
    EXPECT_TRUE(near(o.localScale(), Vec3(1), 1e-6f));
    EXPECT_EQ(tweener().size(), 0u);
}

TEST_F(TweenTest, ShakeStaysWithinItsFadingAmountAndComesToRest) {
    Object& panel = make("Panel", {3, 4, 5});
    tweener().shakePosition(panel, {10, 10, 0}, {.time = 0.2f});
    // Without this flag, a shake that did nothing would satisfy every bound below.
    bool moved = false;
    // Seven of the eight frames in 0.2 s. After the second, for example, the offset may be at most
    // 10 * (1 - 2/8) = 7.5. The eighth frame, after the loop, must bring the panel to rest.
    for (int i = 1; i <= 7; ++i) {
        world.frame(0.025f);
        const Vec3 off = panel.localPosition() - Vec3(3, 4, 5);
        const float bound = 10 * (1 - i / 8.0f) + 1e-3f;  // fades to 0 over 8 frames
        EXPECT_LE(std::abs(off.x), bound);
        EXPECT_LE(std::abs(off.y), bound);
        EXPECT_EQ(off.z, 0.0f);
        moved = moved || off != Vec3(0.0f);
    }
    EXPECT_TRUE(moved);
    world.frame(0.025f);
    EXPECT_TRUE(near(panel.localPosition(), Vec3(3, 4, 5), 1e-5f));
}

TEST_F(TweenTest, OverlappingRequestsOnOneObjectRunTogether) {
    // The coin counter jolts again while it still shakes: it must still come
    // back to where it was. Two moves at once add up.
    Object& panel = make("Panel", {3, 4, 0});
    tweener().shakePosition(panel, {10, 10, 0}, {.time = 0.2f});
    world.frame(0.05f);
    // Starts while the first shake may hold the panel off its place. If each request restored the
    // position it found at its start, the panel would end up displaced, so each may only take back
    // its own offset.
    tweener().shakePosition(panel, {10, 10, 0}, {.time = 0.2f});
    run(0.3, 0.05f);
    EXPECT_TRUE(near(panel.localPosition(), Vec3(3, 4, 0), 1e-4f));

    Object& o = make("Mover");
    tweener().moveBy(o, {2, 0, 0}, {.time = 1, .ease = Ease::Linear});
    tweener().moveBy(o, {0, 3, 0}, {.time = 0.5f, .ease = Ease::OutBack});
    run(0.5);
    // Halfway through the first move and at the end of the second: x is 1 of 2 and y is the full
    // 3. Neither request overwrites the other's part.
    EXPECT_TRUE(near(o.position(), Vec3(1, 3, 0), 1e-4f));
    run(0.5);
    EXPECT_TRUE(near(o.position(), Vec3(2, 3, 0), 1e-4f));
}

// --- loops and delays -------------------------------------------------------

struct LoopRow {
    const char* what;
    Loop loop;
    float delay;
    Ease ease;
    std::vector<std::pair<double, float>> xAt;  // (seconds since the request, x)
};

// With a delay of 0.5 s each cycle lasts 1.5 s. At 1.75 s both loop kinds are in their second
// wait, still at 1, and the second play begins at 2.0 s. Restart then jumps to 0 and climbs, while
// ping-pong comes back down, so they agree at 2.5 s but stand at 1 and 0 at 3.25 s. In the eased
// row, 1.25 s reads the forward curve at 0.75, giving 0.994. Easing the way back afresh would give
// about 0.177.
TEST_F(TweenTest, LoopsWaitTheirDelayBeforeEveryRepetitionAndLeg) {
    // x from 0 to 1 in 1 s; frames of 0.125 s.
    const LoopRow rows[] = {
        {"none, delayed", Loop::None, 0.5f, Ease::Linear, {{0.25, 0}, {1.0, 0.5f}, {1.5, 1}, {3.0, 1}}},
        {"restart, delayed", Loop::Restart, 0.5f, Ease::Linear,
         {{0.25, 0}, {1.0, 0.5f}, {1.75, 1}, {2.5, 0.5f}, {3.25, 1}, {3.75, 0.25f}}},
        {"ping-pong, delayed", Loop::PingPong, 0.5f, Ease::Linear,
         {{0.25, 0}, {1.0, 0.5f}, {1.75, 1}, {2.5, 0.5f}, {3.25, 0}, {3.75, 0.25f}}},
        {"restart", Loop::Restart, 0, Ease::Linear, {{0.5, 0.5f}, {1.25, 0.25f}, {2.75, 0.75f}}},
        {"ping-pong", Loop::PingPong, 0, Ease::Linear, {{0.5, 0.5f}, {1.25, 0.75f}, {1.75, 0.25f}, {2.25, 0.25f}}},
        // The backward leg is the forward one played in reverse, ease and all.
        {"ping-pong, eased", Loop::PingPong, 0, Ease::OutExpo, {{0.25, 0.823223305f}, {1.25, 0.994475728f}}},
    };
    for (const LoopRow& row : rows) {
        SCOPED_TRACE(row.what);
        tweener().clear();
        Object& o = make("Slider");
        tweener().moveTo(o, {1, 0, 0}, {.time = 1, .delay = row.delay, .ease = row.ease, .loop = row.loop}, Axes::X);
        double now = 0;
        for (const auto& [at, x] : row.xAt) {
            // Sample times count from the request, so they must be in rising order and only the
            // gap since the last one is run.
            run(at - now);
            now = at;
            EXPECT_NEAR(o.position().x, x, 1e-5) << "at " << at << " s";
        }
        EXPECT_EQ(tweener().size(), row.loop == Loop::None ? 0u : 1u) << "looping requests never end";
        world.destroy(o);
        // Destruction takes effect at the end of a frame. A frame of zero length removes the old
        // slider without letting game time pass.
        world.frame(0);
    }
}

TEST_F(TweenTest, LoopsKeepTheirRhythmWhateverTheFrameLength) {
    Object& o = make("Slider");
    tweener().moveTo(o, {1, 0, 0}, {.time = 1, .ease = Ease::Linear, .loop = Loop::Restart}, Axes::X);
    // No play ends on a frame boundary until 3.0 s; the frame ending at 1.2 s, for instance,
    // overshoots the first by 0.2 s. That remainder must count towards the next play. If it were
    // dropped, x would be 0.9 here instead of 0.3.
    run(3.3, 0.3f);  // frames end at 0.3, 0.6, ..., 3.3: three whole plays and 0.3 s
    EXPECT_NEAR(o.position().x, 0.3f, 1e-4);
}

TEST_F(TweenTest, APingPongPulsePlaysOnceEveryOneAndAHalfSecondsAlternately) {
    Object& o = make("Pulse");
    tweener().punchScale(o, {0.5f, 0.5f, 0}, {.time = 1, .delay = 0.5f, .loop = Loop::PingPong});
    // A cycle is 0.5 s of waiting and 1 s of play, so the backward play runs from 2.0 to 3.0 s and
    // reads the curve at 0.9 when it is 0.1 s in. The wait at 1.75 s holds the 0.0004 that remains
    // at the end of the curve, which is more than the tolerance, so snapping back to rest there
    // would fail.
    const std::pair<double, double> samples[] = {
        {0.25, 0.0},                 // waiting
        {0.6, punchAt(0.5, 0.1)},    // forwards
        {1.75, punchAt(0.5, 1.0)},   // waiting at the end of the forward play
        {2.1, punchAt(0.5, 0.9)},    // backwards
        {3.1, 0.0},                  // the backward play ended on rest; waiting
        {3.6, punchAt(0.5, 0.1)},    // forwards again
    };
    double now = 0;
    for (const auto& [at, offset] : samples) {
        run(at - now, 0.05f);
        now = at;
        EXPECT_NEAR(o.localScale().x, 1 + offset, 1e-4) << "at " << at << " s";
    }
}

// --- callbacks, control and lifetime ----------------------------------------

TEST_F(TweenTest, CompletionCallsTheHandlerByNameOnItsTarget) {
    Object& o = make("Mover");
    Object& other = make("Other");
    auto& listener = other.addComponent<Listener>();
    tweener().moveBy(o, {1, 0, 0}, {.time = 0.5f, .onComplete = callback(other, "OnHammerHitCompleteFunc")});
    // A looping request never completes, so it never calls.
    tweener().rotateBy(o, {0, 1, 0}, {.time = 0.25f, .loop = Loop::Restart,
                                      .onComplete = callback(other, "OnHammerHitCompleteFunc")});
    // A callback may make a new request in the middle of the facility's pass.
    int chained = 0;
    listener.onCall = [&] {
        // Only the first call adds a request, so a handler called again would raise the call count
        // without moving the object further.
        if (chained++ == 0) tweener().moveBy(o, {0, 1, 0}, {.time = 0.5f, .ease = Ease::Linear});
    };
    run(0.5);
    EXPECT_EQ(listener.calls, 1);
    // Long enough for the chained move to finish and for the spin to repeat several more times,
    // none of which may reach the listener.
    run(1.0);
    EXPECT_EQ(listener.calls, 1);
    // The object is spinning about y meanwhile. The chained move goes along its own y axis, which
    // that spin leaves pointing up, so the full 1 shows in world y.
    EXPECT_NEAR(o.position().y, 1.0f, 1e-5) << "the chained request ran";
}

TEST_F(TweenTest, ACallbackWhoseTargetIsGoneIsLoggedAndNothingBreaks) {
    Object& o = make("Mover");
    Object& other = make("Other");
    other.addComponent<Listener>();
    tweener().moveBy(o, {1, 0, 0}, {.time = 0.5f, .onComplete = callback(other, "OnHammerHitCompleteFunc")});
    // Here the target is alive but has no handler of that name, the second way a callback can fail
    // to be delivered.
    tweener().moveBy(o, {1, 0, 0}, {.time = 0.5f, .onComplete = callback(o, "NoSuchHandlerFunc")});
    // The target is gone after the first frame, well before the move completes at 0.5 s.
    world.destroy(other);
    run(0.5);
    EXPECT_EQ(tweener().size(), 0u);
    EXPECT_TRUE(logged.contains("OnHammerHitCompleteFunc"));
    EXPECT_TRUE(logged.contains("NoSuchHandlerFunc"));
    // Both moves of 1 arrive in full: a callback that cannot be delivered does not cut its request
    // short.
    EXPECT_NEAR(o.position().x, 2.0f, 1e-5);
}

TEST_F(TweenTest, ADisabledRequestHoldsStillAndResumesWhereItStopped) {
    Object& o = make("Breakable");
    // One turn in 4 s is 90 degrees a second, so after 0.25 s and a further 1.0 s the spin stands
    // at 112.5 degrees while the slide is held at 0.25.
    const TweenId spin = tweener().rotateBy(o, {0, 0, 1}, {.time = 4, .ease = Ease::Linear, .loop = Loop::Restart});
    const TweenId slide = tweener().moveTo(o, {1, 0, 0}, {.time = 1, .ease = Ease::Linear}, Axes::X);
    EXPECT_EQ(tweener().firstOf(o), spin) << "the first request made on the object";
    EXPECT_EQ(tweener().countOf(o), 2u);

    run(0.25);
    ASSERT_TRUE(tweener().setRunning(slide, false));
    EXPECT_FALSE(tweener().isRunning(slide));
    EXPECT_TRUE(tweener().exists(slide));
    run(1.0);
    EXPECT_NEAR(o.position().x, 0.25f, 1e-5) << "held";
    EXPECT_LT(degreesBetween(o.rotation(), euler(0, 0, 112.5f)), 0.05f) << "the other request went on";

    tweener().setRunning(slide, true);
    run(0.25);
    EXPECT_NEAR(o.position().x, 0.5f, 1e-5) << "resumed where it stopped";

    // An inactive object's requests wait for it.
    o.setActive(false);
    // Time spent inactive does not count. The slide was at 0.5 and reaches 0.75 after the next
    // 0.25 s; had it kept running, it would have been finished by then.
    run(0.5);
    o.setActive(true);
    run(0.25);
    EXPECT_NEAR(o.position().x, 0.75f, 1e-5);

    // Both requests are still alive here: the slide has 0.25 s to go and the spin has no end.
    EXPECT_EQ(tweener().stopAll(o), 2u);
    EXPECT_FALSE(tweener().exists(spin));
    EXPECT_FALSE(tweener().setRunning(spin, true)) << "a stopped request is gone";
}

TEST_F(TweenTest, RequestsEndWithTheirObject) {
    Object& o = make("Coin");
    Object& other = make("Other");
    auto& listener = other.addComponent<Listener>();
    Object& child = world.createObject("Child", &o);
    tweener().moveTo(o, {0, 5, 0}, {.time = 2, .onComplete = callback(other, "OnHammerHitCompleteFunc")});
    // An endless request on the child, so the count can fall to 0 only if destroying the parent
    // ends the child's requests as well.
    tweener().punchScale(child, {1, 1, 1}, {.time = 1, .loop = Loop::PingPong});
    run(0.5);
    world.destroy(o);  // gone at the end of this frame, with its child
    // Runs past 2 s, when the move would have completed and called the listener.
    run(3.0);
    EXPECT_EQ(tweener().size(), 0u);
    EXPECT_EQ(listener.calls, 0) << "a request whose object went does not complete";
}

// ---------------------------------------------------------------------------
// Named paths

void writeFile(const std::filesystem::path& p, const std::string& text) {
    // An output stream does not create missing directories, and without them the write would fail
    // silently.
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a loader reads it.
    std::ofstream(p) << text;
}

TEST(TweenPaths, LookupIgnoresCaseAndHandsOutACopy) {
    testsupport::TempDir dir;
    const auto content = dir.path() / "content";
    // The loader is given the content directory and looks in "paths" beneath it.
    writeFile(content / "paths" / "a.json", R"({"name": "circlePath", "points": [[0, 1, 2], [3, 4, 5]]})");
    PathStore store;
    ASSERT_TRUE(store.loadDirectory(content).empty());

    for (const char* name : {"circlePath", "CIRCLEPATH", "circlepath"}) EXPECT_TRUE(store.hasPath(name)) << name;
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(store.hasPath("circle"));
    EXPECT_FALSE(store.points("squarePath").has_value()) << "no path under that name: nothing";

    auto copy = store.points("CirclePath");
    ASSERT_TRUE(copy.has_value());
    ASSERT_EQ(copy->size(), 2u);
    EXPECT_EQ((*copy)[1], Vec3(3, 4, 5));
    (*copy)[0] = Vec3(9);
    // Read again from the store after the caller's copy was changed, so shared storage would show
    // the 9s here.
    EXPECT_EQ(store.points("circlePath")->front(), Vec3(0, 1, 2)) << "the store keeps its own points";
}

TEST(TweenPaths, BrokenFilesAreNamedAndTheRestStillLoads) {
    testsupport::TempDir dir;
    const auto content = dir.path() / "content";
    // Each file has one fault: a point with two coordinates, no points, no name, an unknown key,
    // text that breaks off, and a name already taken when case is ignored. The last depends on
    // a.json being loaded before b6.json.
    const std::pair<const char*, const char*> broken[] = {
        {"b1.json", R"({"name": "x1", "points": [[0, 1]]})"},
        {"b2.json", R"({"name": "x2", "points": []})"},
        {"b3.json", R"({"points": [[0, 0, 0]]})"},
        {"b4.json", R"({"name": "x4", "points": [[0, 0, 0]], "speed": 2})"},
        {"b5.json", R"({"name": "x5", "points": [[0, 0, 0]],)"},
        {"b6.json", R"({"name": "LINE", "points": [[0, 0, 0], [0, 1, 0]]})"},  // "line" again
    };
    // Runs parallel to broken: entry i is text that the problem reported for file i must contain.
    // The problems must therefore come in file name order, and a new row needs an entry in both
    // lists.
    const char* expected[] = {"point 0", "\"points\"", "\"name\"", "\"speed\"", "malformed JSON", "already the name"};
    writeFile(content / "paths" / "a.json", R"({"name": "line", "points": [[0, 0, 0], [1, 0, 0]]})");
    for (const auto& [file, text] : broken) writeFile(content / "paths" / file, text);
    // Not a JSON file, so it must be passed over without a problem. Reporting it would break the
    // count below.
    writeFile(content / "paths" / "notes.txt", "not a path");

    PathStore store;
    const auto problems = store.loadDirectory(content);
    // Stops the test on a wrong count, because the loop uses the same index into problems, broken
    // and expected.
    ASSERT_EQ(problems.size(), std::size(broken));
    for (std::size_t i = 0; i < problems.size(); ++i) {
        EXPECT_NE(problems[i].find(std::string("content/paths/") + broken[i].first), std::string::npos) << problems[i];
        EXPECT_NE(problems[i].find(expected[i]), std::string::npos) << problems[i];
    }
    EXPECT_EQ(store.names(), std::vector<std::string>{"line"});
    EXPECT_EQ(store.points("line")->size(), 2u);
}

TEST(TweenPaths, TheShippedPathsLoad) {
    PathStore store;
    // Compared with an empty list instead of asking whether it is empty, so a failure prints the
    // problems themselves.
    EXPECT_EQ(store.loadDirectory(CRUMBLO_CONTENT_DIR), std::vector<std::string>{});
    for (const char* name : {"circlePath", "trianglePath", "squarePath", "verticalPath", "horizontalPath", "zigzag"})
        EXPECT_TRUE(store.hasPath(name)) << name;
}

}  // namespace
