#pragma once
// The tweening facility: requests that animate one property of one object
// over time, advanced once per frame after the late frame steps.
//
//   using namespace engine::tween;
//   // the hammer snaps to the hit pose and swings back in 0.05 s
//   tweener().rotateFrom(hammer, hitPose.rotation(),
//                        {.time = 0.05f, .ease = Ease::Linear,
//                         .onComplete = callback(hammer, "OnHammerHitCompleteFunc")});
//   // an endless spin about the own z axis, 144° a second
//   tweener().rotateBy(obstacle, {0, 0, 360}, {.time = 900, .ease = Ease::Linear, .loop = Loop::Restart});
//   // back and forth along the world x axis only
//   tweener().moveTo(gear, {xPos, 0, 0}, {.time = 2, .loop = Loop::PingPong}, Axes::X);
//
// THE KINDS
//   rotate from   the world rotation is set at once to the given one and
//                 turned back (shortest way) to the rotation the object had
//                 when the request was made;
//   rotate by     turns about the object's own axes; the amount counts full
//                 turns (1 = 360°) per axis;
//   move to       to a world position, or only the world coordinates named
//                 by `axes` (the others stay free for other motion);
//   move by       along the object's own axes (as they point at each frame),
//                 in world units;
//   punch scale   the scale jolts by offset = amount × 2^(−10·t) ×
//                 sin(2π·t ÷ 0.3), t = elapsed ÷ time, and wobbles back; the
//                 ease does not apply, and a finished punch leaves the scale
//                 exactly as it found it;
//   shake position  the local position jitters by up to the amount per axis,
//                 fading linearly over the time, then rests where it was.
// "By" kinds, punches and shakes add their change to whatever else moves the
// object, so several requests on one object run together (a shake on an
// object that a path also moves, two overlapping shakes); "to" and "from"
// kinds set the value they animate. A widget's transform is an offset from
// its laid-out place in canvas units, so the same requests move UI widgets.
//
// TIMING
//   A request waits its delay, then plays over its time. Looping requests
//   never end: restart plays again from the start, ping-pong plays
//   alternately forwards and backwards (the backward leg is the forward one
//   played in reverse, ease included); the delay is waited again before
//   every repetition and every leg. Time left over at the end of a delay or
//   a leg carries into the next, so loops keep their rhythm at any frame
//   rate. Requests advance by the frame's scaled delta time.
//   A request made during a frame first advances in the next frame: a
//   request with no delay shows its start value until then (the hammer of a
//   swing stands in the hit pose through the next physics step). Start values
//   (where a move-to starts) are taken when the first delay ends.
//
// LIFETIME
//   Requests never wait for each other. A request ends when it completes
//   (then its completion callback runs: a handler by name on a target
//   object, see HandlerBinding), when it is stopped, or when its object is
//   destroyed (no callback then). It pauses while its object is inactive in
//   the hierarchy and while it is disabled (setRunning(id, false)); marking
//   it running again continues where it stopped.
//
// COST
//   Requests live in one flat array in the order they were made; a frame
//   walks it once, allocates nothing, and compacts out finished requests.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/core/world.hpp"
#include "engine/tween/ease.hpp"

namespace engine::tween {

enum class Loop : std::uint8_t { None, Restart, PingPong };

enum class Kind : std::uint8_t { RotateFrom, RotateBy, MoveTo, MoveBy, PunchScale, ShakePosition };

// The world coordinates a move-to animates.
enum class Axes : std::uint8_t { X = 1, Y = 2, Z = 4, XY = 3, XZ = 5, YZ = 6, All = 7 };

struct Options {
    float time = 1.0f;         // seconds of one play (0: at once)
    float delay = 0.0f;        // seconds before each play
    Ease ease = Ease::OutExpo;  // the facility's default curve
    Loop loop = Loop::None;
    HandlerBinding onComplete{};  // called when a non-looping request ends; empty handler: none
};

// A completion callback: the handler `name` on the first component of
// `target` that has it.
inline HandlerBinding callback(Object& target, std::string name) {
    HandlerBinding b;
    b.target = Ref<Object>(&target);
    b.handler = std::move(name);
    return b;
}

// Names one request. Zero is no request.
struct TweenId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(TweenId, TweenId) = default;
};

class Tweener : public FrameHooks {
public:
    Tweener();

    // The requests. Each returns the new request's id.
    TweenId rotateFrom(Object& object, const Quat& worldRotation, const Options& options);
    TweenId rotateFromEuler(Object& object, const Vec3& worldEulerDegrees, const Options& options);
    TweenId rotateBy(Object& object, const Vec3& turns, const Options& options);
    TweenId moveTo(Object& object, const Vec3& worldPosition, const Options& options, Axes axes = Axes::All);
    TweenId moveBy(Object& object, const Vec3& amount, const Options& options);
    TweenId punchScale(Object& object, const Vec3& amount, const Options& options);
    TweenId shakePosition(Object& object, const Vec3& amount, const Options& options);

    // Queries. A request that has ended is gone.
    bool exists(TweenId id) const { return findIndex(id) >= 0; }
    bool isRunning(TweenId id) const;  // exists and not disabled
    // The first request still on the object (in the order they were made),
    // or none.
    TweenId firstOf(const Object& object) const;
    std::size_t countOf(const Object& object) const;
    bool isTweening(const Object& object) const { return static_cast<bool>(firstOf(object)); }
    std::size_t size() const { return requests_.size() - dead_; }

    // Control. Each returns false when there is no such request.
    // Disabling holds a request where it stands; running again continues it.
    bool setRunning(TweenId id, bool running);
    // Ends a request where it stands, without its callback; a punch or a
    // shake takes its offset away.
    bool stop(TweenId id);
    // Stops every request on the object; how many there were.
    std::size_t stopAll(const Object& object);
    // Forgets every request (a fresh start for a new world).
    void clear();

    // Advances every request of this world by dt seconds (World::frame calls
    // it through the hook, after the late frame steps).
    void onTween(World& world, float deltaTime) override;

private:
    struct Request {
        std::uint64_t id = 0;
        Ref<Object> target;
        const World* world = nullptr;
        std::uint64_t madeInFrame = 0;
        HandlerBinding onComplete;
        Kind kind = Kind::MoveTo;
        Ease ease = Ease::Linear;
        Loop loop = Loop::None;
        std::uint8_t axes = 7;
        std::int8_t singleAxis = -1;  // rotate-by about one own axis only: which
        bool running = true;
        bool dead = false;
        bool started = false;    // the first delay is over and the start values taken
        bool inDelay = false;
        bool reversed = false;   // a ping-pong's backward leg
        float time = 0;
        float delay = 0;
        double clock = 0;        // seconds into the current delay or leg
        double lastProgress = 0; // by-kinds: the eased progress applied so far
        Vec3 amount{0.0f};       // turns, offset, target position or jolt size
        Vec3 start{0.0f};        // move-to: the world position it starts from
        Vec3 lastOffset{0.0f};   // punches and shakes: the offset in place
        Quat from{1, 0, 0, 0};   // rotate-from: the given rotation
        Quat back{1, 0, 0, 0};   // rotate-from: the rotation it returns to
    };

    TweenId add(Object& object, Kind kind, const Vec3& amount, const Options& options, Axes axes = Axes::All,
                const Quat& from = Quat(1, 0, 0, 0));
    std::ptrdiff_t findIndex(TweenId id) const;
    // Advances one request; true when it has completed.
    static bool advance(Request& r, Object& o, double dt);
    static void beginLeg(Request& r, Object& o);
    static void apply(Request& r, Object& o, double t);
    static void removeOffset(Request& r, Object& o);
    void markDead(Request& r);

    std::vector<Request> requests_;
    std::uint64_t nextId_ = 1;
    std::size_t dead_ = 0;
};

// The process-wide facility.
Tweener& tweener();

// Adds the facility's frame hook to a world (once, however often it is
// called). The front end calls this after making its world.
void install(World& world);

}  // namespace engine::tween
