/*
 * Simulates bursts and streams of small tumbling quads on the CPU and hands them to a renderer as
 * instances. play() resets the state and seeds the system's own generator, emit() fills in new
 * particles from the settings, and advance() ages, moves and removes them once a frame, then sends
 * any that have fallen due. updateDrawing() follows each change and keeps the shared draw set in
 * step, so a renderer walking that set finds only enabled systems with something in flight. The
 * parsers at the top check content values, but the settings are public fields, so the playing code
 * clamps many of them again.
 */
#include "engine/render/particles.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <utility>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"

namespace engine::render {
namespace {

constexpr float kPi = glm::pi<float>();
constexpr float kTau = 2.0f * kPi;
constexpr int kMaxCount = 10000;

ParticleSystem::Set& drawSet() {
    // Never destroyed, so that a system that outlives the program's statics can still leave it.
    static auto* set = new ParticleSystem::Set();
    return *set;
}

// parseFamily accepts only what is listed here. A new family also needs its name in
// particleFamilyName, its branch in emit and its place in the error text below.
constexpr ParticleFamily kFamilies[] = {ParticleFamily::Directional, ParticleFamily::Explosion, ParticleFamily::Fountain,
                                        ParticleFamily::Ring};

void parseFamily(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    const std::string name = content::readString(v, ctx);
    for (ParticleFamily f : kFamilies) {
        if (particleFamilyName(f) == name) {
            *static_cast<ParticleFamily*>(field) = f;
            return;
        }
    }
    ctx.fail("unknown family \"" + name + "\" (the families are directional, explosion, fountain, ring)");
}

void parseCount(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    const int n = content::readInt(v, ctx);
    if (n < 1 || n > kMaxCount) ctx.fail("expected a particle count in 1.." + std::to_string(kMaxCount) + ", got " + content::snippet(v));
    *static_cast<int*>(field) = n;
}

// A number, or [min, max] with 0 <= min <= max.
void parseRange(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    Vec2 r;
    // A single number becomes both ends of the range: 3 gives (3, 3), and drawing from that range
    // yields 3 every time.
    if (v.is_number()) {
        r = Vec2(content::readFloat(v, ctx));
    } else {
        if (!v.is_array() || v.size() != 2)
            ctx.fail("expected a number or [min, max], got " + content::snippet(v));
        r = content::readVec2(v, ctx);
    }
    if (r.x < 0 || r.y < 0) ctx.fail("expected values of 0 or more, got " + content::snippet(v));
    if (r.x > r.y) ctx.fail("the minimum is above the maximum in " + content::snippet(v));
    *static_cast<Vec2*>(field) = r;
}

// A unit vector with its angle from +y uniform over the cap's area.
Vec3 inCone(float cosSpread, float u, float w) {
    // The area of a cap grows with 1 - cos of its angle, so a cosine picked evenly spreads
    // directions evenly. u = 0 gives straight up and u = 1 the rim; a cosSpread of -1 makes c run
    // from 1 to -1, which is the whole sphere.
    const float c = 1.0f - u * (1.0f - cosSpread);
    // Rounding can take 1 - c * c just below zero near the poles, where sqrt would return NaN.
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    const float phi = kTau * w;
    return Vec3(s * std::cos(phi), c, s * std::sin(phi));
}

// A unit direction out from world up at heading kTau * w, rising u * rise degrees.
Vec3 onRing(float riseDegrees, float u, float w) {
    // The rise is even in angle, not in area: 30 degrees with u = 0.5 rises 15.
    const float rise = glm::radians(std::clamp(riseDegrees, 0.0f, 90.0f)) * u;
    const float phi = kTau * w;
    return Vec3(std::cos(rise) * std::cos(phi), std::sin(rise), std::cos(rise) * std::sin(phi));
}

}  // namespace

std::string_view particleFamilyName(ParticleFamily family) {
    switch (family) {
        case ParticleFamily::Directional: return "directional";
        case ParticleFamily::Explosion: return "explosion";
        case ParticleFamily::Fountain: return "fountain";
        case ParticleFamily::Ring: return "ring";
    }
    return "directional";
}

void ParticleSystem::describe(TypeBuilder<ParticleSystem>& t) {
    // The settings live in the base; the registry wants members of this type.
    auto plain = [&t](const char* name, auto ParticleSettings::*member) {
        using M = std::remove_reference_t<decltype(std::declval<ParticleSettings&>().*member)>;
        t.field(name, static_cast<M ParticleSystem::*>(member));
    };
    // The parser named by the kind writes through a void pointer, so the compiler cannot check the
    // match: a range kind needs a Vec2 member, a count kind an int and a family kind a
    // ParticleFamily.
    auto custom = [&t](const char* name, const char* kind, auto ParticleSettings::*member) {
        using M = std::remove_reference_t<decltype(std::declval<ParticleSettings&>().*member)>;
        t.customField(name, kind, static_cast<M ParticleSystem::*>(member));
    };
    custom("family", kParticleFamilyKind, &ParticleSettings::family);
    custom("count", kParticleCountKind, &ParticleSettings::count);
    plain("duration", &ParticleSettings::duration);
    custom("lifetime", kParticleRangeKind, &ParticleSettings::lifetime);
    custom("speed", kParticleRangeKind, &ParticleSettings::speed);
    plain("spread", &ParticleSettings::spread);
    plain("gravity", &ParticleSettings::gravity);
    plain("drag", &ParticleSettings::drag);
    custom("size", kParticleRangeKind, &ParticleSettings::size);
    plain("widthRatio", &ParticleSettings::widthRatio);
    plain("colors", &ParticleSettings::colors);
    custom("spin", kParticleRangeKind, &ParticleSettings::spin);
    plain("flutter", &ParticleSettings::flutter);
    plain("radius", &ParticleSettings::radius);
    plain("shading", &ParticleSettings::shading);
    plain("shrink", &ParticleSettings::shrink);
    plain("seed", &ParticleSettings::seed);
    plain("playOnStart", &ParticleSettings::playOnStart);
}

void registerParticleTypes() {
    content::registerCustomKind(kParticleFamilyKind, parseFamily);
    content::registerCustomKind(kParticleCountKind, parseCount);
    content::registerCustomKind(kParticleRangeKind, parseRange);
    registerType<ParticleSystem>("ParticleSystem");
}

// ---------------------------------------------------------------------------
// The generator: PCG32, small and the same everywhere.

void ParticleSystem::Generator::seed(std::uint64_t s) {
    // Starting from zero drops whatever state was there, so equal seeds give equal sequences. The
    // second step mixes the seed in before the first number is handed out.
    state = 0;
    next();
    state += s;
    next();
}

// The output comes from the state before the step, and the multiplication is meant to wrap modulo
// 2^64.
std::uint32_t ParticleSystem::Generator::next() {
    const std::uint64_t old = state;
    state = old * 6364136223846793005ull + 1442695040888963407ull;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    // Rotates right by the top five bits of the old state. The mask turns a left shift of 32,
    // undefined when rot is 0, into a shift of 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// Keeps the top 24 bits, as many as a float holds exactly, so the largest result is 16777215 /
// 16777216 and never rounds up to 1.
float ParticleSystem::Generator::unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

// ---------------------------------------------------------------------------
// Playing.

ParticleSystem::~ParticleSystem() { drawSet().remove(this); }

void ParticleSystem::play() {
    particles_.clear();
    const int n = std::clamp(count, 0, kMaxCount);
    particles_.reserve(static_cast<std::size_t>(n));  // the only allocation of a play
    // Going through 32 bits avoids sign extension: a seed of -1 becomes 4294967295.
    const std::uint64_t s = seed != 0 ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed))
                                      : static_cast<std::uint64_t>(engine::random().range(1, INT_MAX));
    random_.seed(s);
    played_ = true;
    emitting_ = true;
    emitted_ = 0;
    elapsed_ = 0;
    // A burst leaves here in full, with a step of 0 so that each piece starts at age 0. A stream
    // sends nothing until the first advance().
    if (duration <= 0) {
        emit(n, 0);
        emitting_ = false;
    }
    updateDrawing();
}

void ParticleSystem::stop() {
    emitting_ = false;
    updateDrawing();
}

void ParticleSystem::clear() {
    emitting_ = false;
    particles_.clear();
    updateDrawing();
}

// Being disabled takes a system out of the set but keeps its particles, so they show again when it
// is enabled. This runs on every step, so it often adds a system already in the set.
void ParticleSystem::updateDrawing() {
    if (isActiveAndEnabled() && !particles_.empty()) drawSet().add(this);
    else drawSet().remove(this);
}

void ParticleSystem::emit(int n, float dt) {
    const Object& o = object();
    const Vec3 origin = o.position();
    const Quat turn = o.rotation();
    const float cosSpread = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    const float ratio = std::clamp(widthRatio, 0.01f, 1.0f);
    const float r = std::max(radius, 0.0f);
    for (int k = 0; k < n; ++k) {
        Particle& p = particles_.emplace_back();
        // Each draw moves the generator on, so adding, removing or reordering one changes how
        // every seeded play looks.
        const float u = random_.unit(), w = random_.unit();
        const Vec3 direction = family == ParticleFamily::Explosion ? inCone(-1.0f, u, w)
                               : family == ParticleFamily::Fountain ? inCone(cosSpread, u, w)
                               : family == ParticleFamily::Ring     ? onRing(spread, u, w)
                                                                    : turn * inCone(cosSpread, u, w);
        p.velocity = direction * random_.range(speed);
        p.position = origin;
        // The cube root fills the ball evenly by volume: a draw of 0.125 lands at half the radius,
        // which encloses an eighth of the ball.
        if (r > 0) p.position += inCone(-1.0f, random_.unit(), random_.unit()) * (r * std::cbrt(random_.unit()));
        // appendInstances divides by the lifetime, and a range may start at 0.
        p.lifetime = std::max(random_.range(lifetime), 1e-3f);
        // A uniformly random starting orientation (Shoemake's method).
        const float a = random_.unit(), b = kTau * random_.unit(), c = kTau * random_.unit();
        // The squares of the four parts add up to (1 - a) + a = 1, so the quaternion is already of
        // unit length.
        const float sa = std::sqrt(1.0f - a), ta = std::sqrt(a);
        p.start = Quat(ta * std::cos(c), sa * std::sin(b), sa * std::cos(b), ta * std::sin(c));
        p.axis = inCone(-1.0f, random_.unit(), random_.unit());
        // Turns a second become radians a second, and about half the pieces tumble the other way.
        p.spin = kTau * random_.range(spin) * (random_.unit() < 0.5f ? -1.0f : 1.0f);
        p.angle = kTau * random_.unit();
        p.length = random_.range(size);
        p.width = p.length * ratio;
        p.swayPhase = kTau * random_.unit();
        p.swayRate = kTau * random_.range(0.6f, 1.4f);
        const float heading = kTau * random_.unit();
        p.swayDirection = Vec2(std::cos(heading), std::sin(heading));
        p.color = colors.empty() ? Color(1.0f)
                                 : colors[std::min(static_cast<std::size_t>(random_.unit() * static_cast<float>(colors.size())),
                                                   colors.size() - 1)];
        // Pieces sent during a frame are spread over it, so a stream does not clump.
        if (dt > 0) {
            // The first piece is the oldest: with n = 4 and dt = 0.04 the head starts are 0.035,
            // 0.025, 0.015 and 0.005 seconds. advance() calls emit after its own loop, so new
            // pieces are not moved twice in one step.
            const float head = dt * (static_cast<float>(n - k) - 0.5f) / static_cast<float>(n);
            p.age = head;
            p.position += p.velocity * head;
        }
    }
    emitted_ += n;
}

void ParticleSystem::advance(float dt) {
    // Written as a negation so that a NaN step is turned away along with zero and negative ones.
    if (!(dt > 0) || (!emitting_ && particles_.empty())) return;
    // Gravity with drag proportional to speed, solved exactly over the step,
    // so that the flight is the same whatever the frame rate:
    //   v(t) = vEnd + (v0 - vEnd) e^-kt,  vEnd = -g/k (the speed it settles to).
    const float k = std::max(drag, 0.0f);
    const float keep = std::exp(-k * dt);
    // As drag nears 0, the divisions by k below lose precision and then fail, so the free-fall
    // formulas take over.
    const bool still = k < 1e-4f;  // no air: plain free fall
    // The integral of e^-kt over the step, which turns a starting velocity into a distance. With
    // drag 2 and dt 0.5, keep is about 0.368 and reach about 0.316 seconds.
    const float reach = still ? dt : (1.0f - keep) / k;
    const float settle = still ? 0.0f : -gravity / k;
    const float sway = flutter * dt;
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last one takes its place: order does not matter, and it stays dense.
            p = particles_.back();
            particles_.pop_back();
            // The index stays put, so the particle just moved into this slot gets its own step.
            continue;
        }
        if (still) {
            // Position moves before velocity changes, since the half g t squared term assumes the
            // speed at the start of the step.
            p.position += p.velocity * dt;
            p.position.y -= 0.5f * gravity * dt * dt;
            p.velocity.y -= gravity * dt;
        } else {
            // Only the difference from the settled velocity decays; sideways that velocity is
            // zero, so x and z fade out entirely.
            const Vec3 away(p.velocity.x, p.velocity.y - settle, p.velocity.z);
            p.position += away * reach;
            p.position.y += settle * dt;
            p.velocity = away * keep;
            p.velocity.y += settle;
        }
        if (sway != 0) {
            // Sway shifts the position and leaves the velocity alone, so drag does not damp it.
            const float s = sway * std::sin(p.swayPhase + p.swayRate * p.age);
            p.position.x += p.swayDirection.x * s;
            p.position.z += p.swayDirection.y * s;
        }
        // Wrapping to one turn keeps the angle small enough for float precision; it stays negative
        // for a negative spin.
        p.angle = std::fmod(p.angle + p.spin * dt, kTau);
        ++i;
    }
    if (emitting_) {
        elapsed_ += dt;
        const int n = std::clamp(count, 0, kMaxCount);
        // Counts from the start of the play, so fractions of a piece carry over between frames: 60
        // over 2 seconds makes 15 due at 0.5 seconds. The first branch sends the exact remainder
        // at the end and keeps a duration of 0 from being divided by.
        const int due = elapsed_ >= duration ? n
                                             : std::min(n, static_cast<int>(static_cast<float>(n) * elapsed_ / duration));
        if (due > emitted_) emit(due - emitted_, dt);
        if (emitted_ >= n) emitting_ = false;
    }
    updateDrawing();
}

// ---------------------------------------------------------------------------
// Drawing.

const MeshPtr& ParticleSystem::quadMesh() {
    // One mesh for all systems gives them the same mesh id, which surfaceKey() needs to put them
    // in a common batch.
    static const MeshPtr quad = std::make_shared<const Mesh>("particleQuad", shapes::plane());
    return quad;
}

SurfaceKey ParticleSystem::surfaceKey() const {
    SurfaceKey key;
    key.meshId = quadMesh()->id();
    key.twoSided = true;
    key.fogged = false;
    // The only part of the key that differs between systems; clamping first lets 1.5 and 1 share a
    // batch.
    key.shading = std::clamp(shading, 0.0f, 1.0f);
    key.smoothness = 0.35f;
    return key;
}

void ParticleSystem::appendInstances(std::vector<Instance>& out, const Vec3& cameraPosition, const Vec3& viewForward,
                                     float& farthest) const {
    const float tail = std::clamp(shrink, 0.0f, 1.0f);
    for (const Particle& p : particles_) {
        float scale = 1.0f;
        if (tail > 0) {
            // The share of the shrinking phase still to go. With lifetime 2 and shrink 0.25 the
            // phase lasts 0.5 seconds; at age 1.75 left is 0.5 and the scale 0.5 * 1.5 = 0.75.
            const float left = (p.lifetime - p.age) / (p.lifetime * tail);
            if (left < 1.0f) scale = std::max(left, 0.0f) * (2.0f - std::max(left, 0.0f));  // eases out to nothing
        }
        const float half = 0.5f * p.angle;
        // The starting orientation applies first, then the tumble, so the axis is fixed in world
        // space.
        const Quat q = Quat(std::cos(half), p.axis * std::sin(half)) * p.start;
        const glm::mat3 r = glm::mat3_cast(q);
        Instance& in = out.emplace_back();
        in.model = Mat4(Vec4(r[0] * (p.width * scale), 0.0f), Vec4(r[1] * scale, 0.0f), Vec4(r[2] * (p.length * scale), 0.0f),
                        Vec4(p.position, 1.0f));
        // The quad's only normal is its local y, which the sizes along x and z leave alone.
        in.normalMatrix = r;
        in.color = p.color;
        in.depth = glm::dot(p.position - cameraPosition, viewForward);
        // Only ever raised, so the caller can carry one value through several systems.
        farthest = std::max(farthest, in.depth);
    }
}

const ParticleSystem::Set& ParticleSystem::drawing() { return drawSet(); }

// ---------------------------------------------------------------------------
// Callbacks.

void ParticleSystem::onStart() {
    if (playOnStart) play();
}

void ParticleSystem::onFrame() {
    // A spent system only pays this test.
    if (!emitting_ && particles_.empty()) return;
    advance(world().time().deltaTime);
}

void ParticleSystem::onEnable() { updateDrawing(); }
// Leaves the set without asking isActiveAndEnabled(), and the particles wait where they are.
void ParticleSystem::onDisable() { drawSet().remove(this); }

}  // namespace engine::render
