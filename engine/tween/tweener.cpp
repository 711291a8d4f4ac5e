/*
 * Animates objects by keeping requests in one array and moving each eligible one forward during
 * onTween. The methods that make requests all go through add, which cleans up the timing, captures
 * what the kind needs and, without a delay, shows the start value straight away. Later, onTween
 * hands the frame's time to advance, which steps through delays and legs while apply writes to the
 * object. A request that completes or is stopped is first marked dead and erased after the walk,
 * so stopping one from a callback does not shift the others.
 */
#include "engine/tween/tweener.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"

namespace engine::tween {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// A frame longer than many whole loops (a huge delta, or a tiny time and
// delay) plays at most this many legs of one request, and drops the rest.
constexpr int kMaxLegsPerAdvance = 64;

// Bit 0 is x, bit 1 y and bit 2 z: Axes::XZ is 5, binary 101, so axes 0 and 2 pass.
bool has(std::uint8_t axes, int axis) { return (axes >> axis) & 1u; }

// The punch curve: a jolt that dies away in about a third of the time.
Vec3 punchOffset(const Vec3& amount, double t) {
    // The first peak is near t = 0.075, at about 0.59 of the amount. At t = 1 roughly 0.0008 of it
    // is left, which is why a finished punch still needs removeOffset.
    const double k = std::exp2(-10.0 * t) * std::sin(kTwoPi * t / 0.3);
    return amount * static_cast<float>(k);
}

}  // namespace

Tweener::Tweener() { requests_.reserve(256); }

TweenId Tweener::add(Object& object, Kind kind, const Vec3& amount, const Options& options, Axes axes, const Quat& from) {
    Request r;
    r.id = nextId_++;
    r.target = Ref<Object>(&object);
    r.world = &object.world();
    r.madeInFrame = object.world().time().frameCount;
    r.onComplete = options.onComplete;
    r.kind = kind;
    r.ease = options.ease;
    r.loop = options.loop;
    r.axes = static_cast<std::uint8_t>(axes);
    // The finite check is needed because std::max would let a NaN through. Negative, infinite and
    // NaN values all become 0, so the clock arithmetic in advance can rely on finite durations
    // that are not negative.
    r.time = std::isfinite(options.time) ? std::max(options.time, 0.0f) : 0.0f;
    r.delay = std::isfinite(options.delay) ? std::max(options.delay, 0.0f) : 0.0f;
    r.amount = amount;
    if (kind == Kind::RotateBy) {
        const int turning = (amount.x != 0) + (amount.y != 0) + (amount.z != 0);
        // Turns of {0, 0, 360} give axis 2. With no turning axis, or with several, singleAxis
        // stays -1 and apply goes through Euler angles.
        if (turning == 1) r.singleAxis = static_cast<std::int8_t>(amount.x != 0 ? 0 : amount.y != 0 ? 1 : 2);
    }
    if (kind == Kind::RotateFrom) {
        r.from = from;
        r.back = object.rotation();
    }
    // With no delay the request starts now: a rotate-from stands in its
    // given rotation from this moment.
    r.inDelay = r.delay > 0;
    if (!r.inDelay) beginLeg(r, object);
    requests_.push_back(std::move(r));
    return TweenId{requests_.back().id};
}

TweenId Tweener::rotateFrom(Object& object, const Quat& worldRotation, const Options& options) {
    return add(object, Kind::RotateFrom, Vec3(0.0f), options, Axes::All, glm::normalize(worldRotation));
}

TweenId Tweener::rotateFromEuler(Object& object, const Vec3& worldEulerDegrees, const Options& options) {
    return rotateFrom(object, quatFromEulerDegrees(worldEulerDegrees), options);
}

TweenId Tweener::rotateBy(Object& object, const Vec3& turns, const Options& options) {
    return add(object, Kind::RotateBy, turns, options);
}

TweenId Tweener::moveTo(Object& object, const Vec3& worldPosition, const Options& options, Axes axes) {
    return add(object, Kind::MoveTo, worldPosition, options, axes);
}

TweenId Tweener::moveBy(Object& object, const Vec3& amount, const Options& options) {
    return add(object, Kind::MoveBy, amount, options);
}

TweenId Tweener::punchScale(Object& object, const Vec3& amount, const Options& options) {
    return add(object, Kind::PunchScale, amount, options);
}

TweenId Tweener::shakePosition(Object& object, const Vec3& amount, const Options& options) {
    return add(object, Kind::ShakePosition, amount, options);
}

// ---------------------------------------------------------------------------
// Queries and control

std::ptrdiff_t Tweener::findIndex(TweenId id) const {
    if (!id) return -1;
    // Ids grow in the order the requests were made, and compaction keeps
    // that order.
    auto it = std::lower_bound(requests_.begin(), requests_.end(), id.value,
                               [](const Request& r, std::uint64_t v) { return r.id < v; });
    // A dead request stays in the array until the next compaction, so a matching id alone does not
    // prove that it still exists.
    if (it == requests_.end() || it->id != id.value || it->dead) return -1;
    return it - requests_.begin();
}

bool Tweener::isRunning(TweenId id) const {
    const auto i = findIndex(id);
    return i >= 0 && requests_[static_cast<std::size_t>(i)].running;
}

TweenId Tweener::firstOf(const Object& object) const {
    const HandleId h = object.handleId();
    for (const Request& r : requests_)
        if (!r.dead && r.target.id == h) return TweenId{r.id};
    return {};
}

std::size_t Tweener::countOf(const Object& object) const {
    const HandleId h = object.handleId();
    return static_cast<std::size_t>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return !r.dead && r.target.id == h; }));
}

bool Tweener::setRunning(TweenId id, bool running) {
    const auto i = findIndex(id);
    if (i < 0) return false;
    requests_[static_cast<std::size_t>(i)].running = running;
    return true;
}

// Keeps dead_ equal to the number of dead entries, which size() subtracts. The early return stops
// a request from being counted twice.
void Tweener::markDead(Request& r) {
    if (r.dead) return;
    r.dead = true;
    ++dead_;
}

bool Tweener::stop(TweenId id) {
    const auto i = findIndex(id);
    if (i < 0) return false;
    Request& r = requests_[static_cast<std::size_t>(i)];
    if (Object* o = r.target.get()) removeOffset(r, *o);
    markDead(r);
    return true;
}

std::size_t Tweener::stopAll(const Object& object) {
    const HandleId h = object.handleId();
    std::size_t n = 0;
    for (Request& r : requests_) {
        // Requests are marked here and not erased, so a completion callback can call this while
        // onTween is walking the array.
        if (r.dead || r.target.id != h) continue;
        if (Object* o = r.target.get()) removeOffset(r, *o);
        markDead(r);
        ++n;
    }
    return n;
}

void Tweener::clear() {
    // Offsets of running punches and shakes stay on their objects. nextId_ is not reset, so an id
    // from before the clear cannot match a later request.
    requests_.clear();
    dead_ = 0;
}

// ---------------------------------------------------------------------------
// Advancing

void Tweener::onTween(World& world, float deltaTime) {
    const std::uint64_t frame = world.time().frameCount;
    const double dt = std::max(0.0, static_cast<double>(deltaTime));
    // Completion callbacks may make requests: those land past `n` and wait
    // for the next frame; `r` is not touched after a callback ran.
    const std::size_t n = requests_.size();
    for (std::size_t i = 0; i < n && i < requests_.size(); ++i) {  // a callback may clear()
        Request& r = requests_[i];
        if (r.dead) continue;
        Object* o = r.target.get();
        if (!o) {  // its object was destroyed
            markDead(r);
            continue;
        }
        // A skipped request keeps its clock, so a pause loses no progress. The frame test also
        // covers requests made after a callback's clear(), which can land below n.
        if (r.world != &world || !r.running || r.madeInFrame == frame || !o->activeInHierarchy()) continue;
        if (!advance(r, *o, dt)) continue;
        // Marked before the callback runs, so the handler already sees this request as gone.
        markDead(r);
        if (!r.onComplete.handler.empty()) {
            // The binding moves to a local because the handler may add requests or clear the
            // array, either of which can destroy the one stored in r.
            const HandlerBinding done = std::move(r.onComplete);
            done.invoke();
        }
    }
    if (dead_ > 0) {
        std::erase_if(requests_, [](const Request& r) { return r.dead; });
        dead_ = 0;
    }
}

// Spends dt across as many delays and legs as it covers. With a time of 0.1, no delay and
// Loop::Restart, a dt of 0.25 from clock 0 plays two whole legs and leaves the third halfway, at
// clock 0.05.
bool Tweener::advance(Request& r, Object& o, double dt) {
    for (int legs = 0; legs < kMaxLegsPerAdvance; ++legs) {
        if (r.inDelay) {
            const double wait = r.delay - r.clock;
            if (dt < wait) {
                r.clock += dt;
                return false;
            }
            dt -= wait;
            r.clock = 0;
            r.inDelay = false;
            beginLeg(r, o);
        }
        const double play = r.time - r.clock;
        // For a time of 0, play is 0 and this branch is not taken, so the division below never
        // sees a zero time.
        if (dt < play) {
            r.clock += dt;
            apply(r, o, r.clock / r.time);
            return false;
        }
        dt -= play;
        r.clock = 0;
        // Lands on the exact end of the leg, even when the frame overshoots it.
        apply(r, o, 1.0);
        if (r.loop == Loop::None) {
            removeOffset(r, o);  // a finished punch leaves no trace
            return true;
        }
        if (r.loop == Loop::PingPong) r.reversed = !r.reversed;
        // Set even when the delay is 0: the next pass then waits 0 seconds and goes through
        // beginLeg, which puts the new leg's start value in place.
        r.inDelay = true;
        if (r.delay + r.time <= 0) return false;  // one leg a frame when a leg takes no time
    }
    return false;
}

void Tweener::beginLeg(Request& r, Object& o) {
    // The start position is taken once per request, so every repetition runs between the same two
    // points even if something else has moved the object.
    if (!r.started) {
        r.started = true;
        if (r.kind == Kind::MoveTo) r.start = o.position();
    }
    apply(r, o, 0.0);
}

// Puts the request's value for progress t of the current leg in place.
void Tweener::apply(Request& r, Object& o, double t) {
    const double u = r.reversed ? 1.0 - t : t;
    switch (r.kind) {
        case Kind::RotateFrom: {
            const auto p = static_cast<float>(evaluate(r.ease, u));
            o.setRotation(glm::slerp(r.from, r.back, p));
            break;
        }
        case Kind::RotateBy: {
            const double p = evaluate(r.ease, u);
            // Only the change since the last call is applied, which lets other motion add up with
            // it. A restart goes from progress 1 to 0, a step of -1 that undoes the whole turn: a
            // quarter turn snaps back by 90°.
            const double step = p - r.lastProgress;
            r.lastProgress = p;
            if (step == 0) break;
            // Whole turns drop out before the angle becomes a float.
            Quat turn;
            if (r.singleAxis >= 0) {  // the usual spin: one sine and cosine
                // For 360 turns over 900 s, linear, a frame of 1/60 s is a step of 1/54000 and
                // gives 2.4°.
                const double degrees = std::fmod(r.amount[r.singleAxis] * 360.0 * step, 360.0);
                // A quaternion holds half the angle, so dividing by 720 instead of 360 converts
                // degrees straight to half the angle in radians.
                const auto half = static_cast<float>(degrees * (kTwoPi / 720.0));
                Vec3 axis(0.0f);
                axis[r.singleAxis] = std::sin(half);
                turn = Quat(std::cos(half), axis);
            } else {
                turn = quatFromEulerDegrees(Vec3(static_cast<float>(std::fmod(r.amount.x * 360.0 * step, 360.0)),
                                                 static_cast<float>(std::fmod(r.amount.y * 360.0 * step, 360.0)),
                                                 static_cast<float>(std::fmod(r.amount.z * 360.0 * step, 360.0))));
            }
            // Multiplying on the right turns about the object's own axes. Normalizing keeps
            // rounding errors from building up over an endless spin.
            o.setLocalRotation(glm::normalize(o.localRotation() * turn));
            break;
        }
        case Kind::MoveTo: {
            const auto p = static_cast<float>(evaluate(r.ease, u));
            // Starts from the current position so that axes outside the mask keep whatever other
            // motion gave them.
            Vec3 at = o.position();
            for (int a = 0; a < 3; ++a)
                if (has(r.axes, a)) at[a] = r.start[a] + (r.amount[a] - r.start[a]) * p;
            o.setPosition(at);
            break;
        }
        case Kind::MoveBy: {
            const double p = evaluate(r.ease, u);
            const auto step = static_cast<float>(p - r.lastProgress);
            r.lastProgress = p;
            if (step == 0) break;
            o.setPosition(o.position() + o.rotation() * (r.amount * step));
            break;
        }
        case Kind::PunchScale: {
            const Vec3 offset = punchOffset(r.amount, u);
            // Swaps the old offset for the new one. If the scale is 1.2 with 0.2 of it from this
            // punch, a new offset of 0.1 gives 1.1, and changes added by others survive.
            o.setLocalScale(o.localScale() - r.lastOffset + offset);
            r.lastOffset = offset;
            break;
        }
        case Kind::ShakePosition: {
            Vec3 offset(0.0f);
            // Uses t and not u, so the shake also fades out on a ping-pong's backward leg. At t =
            // 1 the offset is zero and no random numbers are drawn.
            const auto fade = static_cast<float>(1.0 - t);
            if (fade > 0) {
                Random& rng = random();
                for (int a = 0; a < 3; ++a)
                    if (r.amount[a] != 0) offset[a] = r.amount[a] * fade * rng.range(-1.0f, 1.0f);
            }
            o.setLocalPosition(o.localPosition() - r.lastOffset + offset);
            r.lastOffset = offset;
            break;
        }
    }
}

void Tweener::removeOffset(Request& r, Object& o) {
    if (r.lastOffset == Vec3(0.0f)) return;
    if (r.kind == Kind::PunchScale) o.setLocalScale(o.localScale() - r.lastOffset);
    if (r.kind == Kind::ShakePosition) o.setLocalPosition(o.localPosition() - r.lastOffset);
    // Zeroing the record makes a second call do nothing, so the offset cannot be subtracted twice.
    r.lastOffset = Vec3(0.0f);
}

// ---------------------------------------------------------------------------

Tweener& tweener() {
    static Tweener facility;
    return facility;
}

void install(World& world) {
    // Removing the hook first keeps a repeated install from registering it twice, which would
    // advance requests twice a frame.
    world.removeHooks(&tweener());
    world.addHooks(&tweener());
}

}  // namespace engine::tween
