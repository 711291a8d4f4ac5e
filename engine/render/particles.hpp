#pragma once
// Particle systems: bursts of small paper quads (confetti) that pop out of a
// point, tumble, fall under gravity through the air and shrink away.
//
// Content:
//   {"type": "ParticleSystem", "family": "directional", "count": 110, "duration": 0,
//    "lifetime": [2.6, 3.3], "speed": [26, 36], "spread": 20, "gravity": 7, "drag": 4,
//    "size": [0.13, 0.24], "widthRatio": 0.55, "colors": ["#ff5fa2", "#ffd93d"],
//    "spin": [1.2, 3.0], "flutter": 0.9, "radius": 0.15, "shading": 0.5, "shrink": 0.25,
//    "seed": 0, "playOnStart": true}
//
//   "family"    "directional": a cone of half-angle "spread" around the
//               object's up axis (local +y), so a marker tilted up and inward
//               fires up and inward; "explosion": every direction alike;
//               "fountain": a cone around world up, whatever the object's
//               turn, meant to stream over a "duration"; "ring": out
//               along the ground every way around world up, each rising at
//               most "spread" degrees (a puff of dust round a blow).
//   "count"     particles of one play, 1..10000.
//   "duration"  seconds over which the count leaves at an even rate; 0 (the
//               default) sends them all at once.
//   "lifetime", "speed", "size", "spin"
//               a number, or [min, max] with 0 <= min <= max; each particle
//               picks its own value in the range. Seconds, units a second, the
//               quad's long edge in world units, turns a second.
//   "spread"    the cone's half-angle in degrees (0..180).
//   "gravity"   units a second squared, pulling along world -y.
//   "drag"      air drag, proportional to speed: a piece settles to falling
//               at gravity / drag, the gap closing by e^-drag each second.
//   "widthRatio" the short edge over the long one, 0..1 (1: square).
//   "colors"    each particle takes one of them (white when empty).
//   "flutter"   side-to-side sway in units a second, as paper sails.
//   "radius"    particles start anywhere in a ball of this radius.
//   "shading"   0..1: how much the sun shapes the colour (0 flat, 1 fully lit).
//   "shrink"    the last part of each life (a fraction, 0..1) over which the
//               piece shrinks to nothing.
//   "seed"      0 takes a seed from the game's generator (engine::random()),
//               so a run with the same seed repeats; any other value makes
//               every play of this system the same.
//   "playOnStart" plays once before the object's first frame step.
// An unknown family, a count out of range or a range the wrong way round is
// a content error at its field.
//
// Particles live in world space: once out they do not follow the object (a
// fountain sends each new one from where the object is then). The object's
// scale does not size them. A system is "spent" when it has played and every
// particle is gone with nothing more to send: it then costs nothing, neither
// simulation nor drawing, until play() is called again. It never destroys
// its object; the game does that when it likes (spent() tells it when).
//
// The renderer draws every live particle of every system with the same
// shading in one instanced batch of two-sided quads (colour per instance),
// without fog, so confetti close to the camera stays bright.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

// The content kinds of the particle fields (engine/content/custom_kind.hpp).
inline constexpr const char* kParticleFamilyKind = "particleFamily";
inline constexpr const char* kParticleCountKind = "particleCount";
inline constexpr const char* kParticleRangeKind = "particleRange";

enum class ParticleFamily { Directional, Explosion, Fountain, Ring };

// "directional", "explosion", "fountain", "ring".
std::string_view particleFamilyName(ParticleFamily family);

// What content sets, kept apart so that a copy of a system copies exactly this.
struct ParticleSettings {
    ParticleFamily family = ParticleFamily::Directional;
    int count = 60;
    float duration = 0;
    Vec2 lifetime{2.5f, 3.0f};
    Vec2 speed{6.0f, 9.0f};
    float spread = 25;
    float gravity = 9;
    float drag = 2;
    Vec2 size{0.12f, 0.22f};
    float widthRatio = 1;
    std::vector<Color> colors;
    Vec2 spin{1.0f, 3.0f};
    float flutter = 0;
    float radius = 0;
    float shading = 0.5f;
    float shrink = 0.25f;
    int seed = 0;
    bool playOnStart = true;
};

// One piece of confetti, in world space.
struct Particle {
    Vec3 position{0.0f};
    float age = 0;
    Vec3 velocity{0.0f};
    float lifetime = 1;
    Vec3 axis{0, 1, 0};  // unit: what it tumbles about
    float angle = 0;     // radians turned about the axis so far
    Quat start{1, 0, 0, 0};  // its orientation before any tumbling
    float spin = 0;           // radians a second
    float width = 0, length = 0;
    float swayPhase = 0, swayRate = 0;  // radians, radians a second
    Vec2 swayDirection{1, 0};           // unit, in the ground plane
    Color color{1.0f};
};

class ParticleSystem : public Component, public ParticleSettings {
public:
    ParticleSystem() = default;
    // A copy (a template instance) has the settings and nothing in flight.
    ParticleSystem(const ParticleSystem& other) : Component(other), ParticleSettings(other) {}
    ~ParticleSystem() override;
    static void describe(TypeBuilder<ParticleSystem>& t);

    // Starts again: what is in flight goes, and a new play begins from where
    // the object is now (a burst leaves at once).
    void play();
    // Sends nothing more; what is in flight lives out its life.
    void stop();
    // Everything goes now (the system reads spent if it had played).
    void clear();

    // Played, and nothing left in flight or to send.
    bool spent() const { return played_ && !emitting_ && particles_.empty(); }
    bool emitting() const { return emitting_; }
    std::size_t liveCount() const { return particles_.size(); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances the particles by dt seconds (the frame step does it with the
    // scaled frame time).
    void advance(float dt);

    // The renderer's side: what batch this system's particles go in, and
    // their instances appended to it.
    SurfaceKey surfaceKey() const;
    void appendInstances(std::vector<Instance>& out, const Vec3& cameraPosition, const Vec3& viewForward, float& farthest) const;
    // The unit quad every particle is drawn with (the xz plane, facing +y).
    static const MeshPtr& quadMesh();

    void onStart() override;
    void onFrame() override;
    void onEnable() override;
    void onDisable() override;

    // The systems with particles to draw (live and not spent).
    using Set = LiveSet<ParticleSystem, false>;
    static const Set& drawing();

private:
    friend Set;
    struct Generator {
        std::uint64_t state = 0x853c49e6748fea9bull;
        void seed(std::uint64_t s);
        std::uint32_t next();
        float unit();                         // [0, 1)
        float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
        float range(Vec2 r) { return range(r.x, r.y); }
    };
    void emit(int n, float dt);
    void updateDrawing();

    std::vector<Particle> particles_;
    Generator random_;
    bool played_ = false, emitting_ = false;
    int emitted_ = 0;
    float elapsed_ = 0;
    std::int32_t liveSlot_ = -1;
};

// Registers "ParticleSystem" and its content kinds; render::registerTypes() calls it.
void registerParticleTypes();

}  // namespace engine::render
