// Confetti particles: a burst's life from the first frame to spent, repeat
// runs, what each family throws where, how a piece moves and shrinks, content
// errors at their field, the shipped confetti templates, and a picture.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/render.hpp"
#include "game/register_types.hpp"
#include "game_support.hpp"
#include "render_gl_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::render;

// Simulated time moves in these steps, so frame counts read as times: 15 frames are a quarter of a
// second, 60 are one second.
constexpr float kFrame = 1.0f / 60.0f;

// The game's view: the camera 17 units from the board, pitched down to it.
struct Stage {
    // The objects are made in the world passed in, which must outlive the stage because only a
    // reference is kept.
    explicit Stage(World& w) : world(w) {
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        // The distance to the origin is sqrt(11.5² + 12.5²), about 16.99: the 17 units named
        // above.
        cam.setPosition(Vec3(0, 11.5f, -12.5f));
        cam.setEulerAngles(Vec3(41, 0, 0));
        camera = &cam.addComponent<Camera>();
        camera->clearColor = Color(1.0f, 0.84f, 0.91f, 1);
        Object& sun = world.createObject("Sun");
        sun.setEulerAngles(Vec3(50, -30, 0));
        sun.addComponent<DirectionalLight>();
        auto& settings = world.createObject("Settings").addComponent<RenderSettings>();
        settings.ambientLight = Color(0.64f, 0.59f, 0.79f, 1);
        // With the camera 17 units away and fog starting at 10, the board lies inside the fog, so
        // the later check that confetti batches are not fogged means something.
        settings.fog = true;
        settings.fogColor = Color(1.0f, 0.84f, 0.91f, 1);
        settings.fogStartDistance = 10;
        settings.fogEndDistance = 70;
    }
    // A marker whose up axis leans towards the middle of the board.
    Object& marker(float x, float lean) {
        Object& m = world.createObject(x < 0 ? "LeftMarker" : "RightMarker");
        m.setPosition(Vec3(x, 0, 0));
        // A positive lean about z tips the up axis towards negative x: 30 degrees gives an up.x of
        // -sin 30 = -0.5. Markers on the right therefore take a positive lean and markers on the
        // left a negative one.
        m.setEulerAngles(Vec3(0, 0, lean));
        return m;
    }
    ParticleSystem& system(Object& at, ParticleFamily family, int count) {
        auto& p = at.addComponent<ParticleSystem>();
        p.family = family;
        p.count = count;
        // Kept from starting by itself, so a test can set its fields first and then call play(),
        // or turn this back on.
        p.playOnStart = false;
        return p;
    }
    World& world;
    Camera* camera = nullptr;
};

// Gives each test a fresh world with the stage in it. The stage is built with the fixture, before
// SetUp registers the types.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override { registerTypes(); }
    void run(float seconds) {
        // Rounded rather than cut off: 0.5 s over 1/60 s may come out a hair under 30 in floats,
        // and truncating would then lose a frame.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) world.frame(kFrame);
    }
    // The batches of this frame that hold particles.
    std::vector<const Batch*> particleBatches() {
        // Recognises particles by the shared quad mesh, in both the opaque and the transparent
        // list, so the result does not depend on which pass draws them. The pointers are not
        // owned; callers read them before they build another frame.
        std::vector<const Batch*> out;
        const FrameView& v = frames.build(world, IVec2(540, 960));
        for (const auto* list : {&v.opaque, &v.transparent})
            for (const Batch* b : *list)
                if (b->mesh == ParticleSystem::quadMesh()) out.push_back(b);
        return out;
    }
    World world;
    // Must stay below world: members are built in the order they are declared, and the stage
    // creates its objects in that world at once.
    Stage stage{world};
    FrameBuilder frames;
};

// Follows two bursts through one whole life, then replays one of them. The steps build on each
// other, so the frame counts add up through the test.
TEST_F(ParticleTest, ABurstSendsItsCountInOneBatchRunsOutAndThenDrawsNothing) {
    Object& left = stage.marker(-4, -28);
    Object& right = stage.marker(4, 28);
    ParticleSystem& a = stage.system(left, ParticleFamily::Directional, 80);
    ParticleSystem& b = stage.system(right, ParticleFamily::Directional, 80);
    for (ParticleSystem* p : {&a, &b}) {
        p->playOnStart = true;
        // Lives between half a second and one second put the first check below among the deaths
        // and the second past the last of them.
        p->lifetime = Vec2(0.5f, 1.0f);
    }
    // The live count is zero here as it is at the end, so spent() has to tell a system that has
    // not played from one that is over.
    EXPECT_FALSE(a.spent()) << "not spent before it has played";
    world.frame(kFrame);
    EXPECT_EQ(a.liveCount(), 80u);
    EXPECT_EQ(b.liveCount(), 80u);

    NullRenderer renderer;
    renderer.render(world, IVec2(540, 960), nullptr);
    EXPECT_EQ(renderer.stats().particles, 160);
    EXPECT_EQ(renderer.stats().drawCalls, 1) << "both bursts are one instanced draw";
    // Each piece is a quad of two triangles, so 160 pieces make 320.
    EXPECT_EQ(renderer.stats().triangles, 160 * 2);
    auto batches = particleBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->instances.size(), 160u);

    // 36 more frames bring the age to about 0.6 s: past the shortest possible life of 0.5 s, short
    // of the longest of 1 s.
    run(0.6f);
    EXPECT_GT(a.liveCount(), 0u);
    EXPECT_LT(a.liveCount(), 80u) << "the shortest lives are over";
    EXPECT_FALSE(a.spent());
    // 1 + 36 + 27 = 64 frames, about 1.07 s, which is beyond the longest life.
    run(0.45f);
    EXPECT_EQ(a.liveCount(), 0u);
    EXPECT_TRUE(a.spent());
    EXPECT_TRUE(b.spent());
    // The drawing is shared by all systems, so it is empty only once both bursts have left it.
    EXPECT_TRUE(ParticleSystem::drawing().items().empty()) << "a spent system leaves the drawing";
    renderer.render(world, IVec2(540, 960), nullptr);
    EXPECT_EQ(renderer.stats().drawCalls, 0);
    EXPECT_EQ(renderer.stats().particles, 0);
    EXPECT_TRUE(particleBatches().empty());
    EXPECT_TRUE(left.activeInHierarchy()) << "the system never removes its object";

    // Played again, it lives again; hidden, it draws nothing and waits.
    a.play();
    EXPECT_FALSE(a.spent());
    // Only the replayed system draws now; the other one is still spent.
    EXPECT_EQ(particleBatches().size(), 1u);
    left.setActive(false);
    EXPECT_TRUE(particleBatches().empty());
    // Twice the longest life: had the hidden system kept its clock running, none of its 80 pieces
    // would be left.
    run(2.0f);
    EXPECT_EQ(a.liveCount(), 80u) << "a hidden system does not move on";
    left.setActive(true);
    EXPECT_EQ(particleBatches().size(), 1u);
}

// Particle positions after a while, for repeat runs.
std::vector<Vec3> positionsAfter(ParticleSystem& p, int frames) {
    // play() starts the run afresh, so the same system can be measured again and again. Stepping
    // it directly leaves the world and its other objects where they are.
    p.play();
    for (int i = 0; i < frames; ++i) p.advance(kFrame);
    std::vector<Vec3> out;
    for (const Particle& q : p.particles()) out.push_back(q.position);
    return out;
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameFlightAndTheGamesSeedIsUsedWhenNoneIsGiven) {
    Object& m = stage.marker(0, 10);
    ParticleSystem& p = stage.system(m, ParticleFamily::Explosion, 50);
    // Flutter is switched on so that the comparison covers it as well as the launch.
    p.flutter = 1;
    p.seed = 17;
    const auto first = positionsAfter(p, 40);
    // All 50 must still be alive after 40 frames (0.67 s); otherwise the comparisons could pass on
    // short or empty lists.
    ASSERT_EQ(first.size(), 50u);
    EXPECT_EQ(positionsAfter(p, 40), first) << "a fixed seed makes every play the same";
    p.seed = 18;
    EXPECT_NE(positionsAfter(p, 40), first);

    // Seed 0 means no seed of its own: the run then draws from the game's generator, which each
    // play moves on. Setting that generator back to 99 brings the first run back.
    p.seed = 0;
    engine::random().seed(99);
    const auto fromGame = positionsAfter(p, 40);
    EXPECT_NE(positionsAfter(p, 40), fromGame) << "the game's generator has moved on";
    engine::random().seed(99);
    EXPECT_EQ(positionsAfter(p, 40), fromGame) << "the same game seed repeats the run";
}

// The angle in degrees between two directions.
float degreesBetween(Vec3 a, Vec3 b) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. Neither vector may be zero, as it could not be normalised.
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

// Burst velocities are read straight after play(), before any step, so they are the launch
// directions without gravity or drag in them.
TEST_F(ParticleTest, EachFamilyThrowsWhereItShould) {
    // Directional: inside the cone around the marker's up axis, centred on it.
    Object& side = stage.marker(4, 30);
    ParticleSystem& d = stage.system(side, ParticleFamily::Directional, 400);
    d.seed = 3;
    d.spread = 20;
    d.play();
    const Vec3 axis = side.up();
    ASSERT_LT(axis.x, -0.4f) << "leaning inwards";
    Vec3 mean(0.0f);
    float widest = 0;
    for (const Particle& q : d.particles()) {
        widest = std::max(widest, degreesBetween(q.velocity, axis));
        mean += glm::normalize(q.velocity);
    }
    // The extra hundredth of a degree only allows for float rounding at the edge of the cone.
    EXPECT_LE(widest, 20.01f);
    EXPECT_GT(widest, 15.0f) << "the cone is used, not just its axis";
    // Adding unit vectors gives every piece the same weight whatever its speed, and a cone filled
    // evenly round its axis sums to a vector along that axis.
    EXPECT_LT(degreesBetween(mean, axis), 2.0f);

    // Explosion: every way alike, whatever the marker's turn.
    ParticleSystem& e = stage.system(side, ParticleFamily::Explosion, 400);
    e.seed = 4;
    e.play();
    std::set<int> octants;
    mean = Vec3(0.0f);
    for (const Particle& q : e.particles()) {
        const Vec3 v = glm::normalize(q.velocity);
        // Packs the three signs into a number from 0 to 7: x and z positive with y negative gives
        // 1 | 0 | 4 = 5. Eight different numbers mean that every octant was hit.
        octants.insert((v.x > 0) | (v.y > 0) << 1 | (v.z > 0) << 2);
        mean += v;
    }
    EXPECT_EQ(octants.size(), 8u);
    // For 400 random unit vectors the mean has a length of about 1/sqrt(400) = 0.05, so 0.12
    // leaves room for chance but catches a clear bias.
    EXPECT_LT(glm::length(mean) / 400.0f, 0.12f);

    // Fountain: straight up even from the leaning marker, a steady stream over its duration.
    ParticleSystem& f = stage.system(side, ParticleFamily::Fountain, 90);
    // 90 pieces over 1.5 s are 60 a second, hence about 30 after half a second and 60 after one.
    // The 5 s life keeps any from dying while they are counted.
    f.duration = 1.5f;
    f.lifetime = Vec2(5.0f);
    f.spread = 15;
    f.seed = 5;
    f.play();
    // Unlike a burst, a fountain has nothing in the air right after play(); its pieces come as the
    // frames go by.
    EXPECT_EQ(f.liveCount(), 0u);
    EXPECT_TRUE(f.emitting());
    run(0.5f);
    EXPECT_NEAR(static_cast<float>(f.liveCount()), 30.0f, 2.0f);
    int fresh = 0;
    for (const Particle& q : f.particles()) {
        if (q.age >= kFrame) continue;  // sent in this frame: not yet turned by gravity
        ++fresh;
        EXPECT_LE(degreesBetween(q.velocity, Vec3(0, 1, 0)), 15.01f);
    }
    // Without a fresh piece the loop above would have checked no angle at all.
    EXPECT_GT(fresh, 0) << "still sending";
    run(0.5f);
    EXPECT_NEAR(static_cast<float>(f.liveCount()), 60.0f, 2.0f);
    EXPECT_TRUE(f.emitting());
    // 1.6 s in all, just past the 1.5 s duration, so the whole count is out and sending has
    // stopped.
    run(0.6f);
    EXPECT_EQ(f.liveCount(), 90u);
    EXPECT_FALSE(f.emitting());

    // Ring: out along the ground all the way round world up, even from the
    // leaning marker, none rising more than the spread nor sinking.
    ParticleSystem& r = stage.system(side, ParticleFamily::Ring, 400);
    r.spread = 12;
    r.seed = 6;
    r.play();
    std::set<int> quadrants;
    mean = Vec3(0.0f);
    float steepest = 0;
    for (const Particle& q : r.particles()) {
        const Vec3 v = glm::normalize(q.velocity);
        EXPECT_GE(v.y, 0.0f);
        // The rise above the ground is what is left of 90 degrees: a velocity 80 degrees from
        // straight up rises by 10.
        steepest = std::max(steepest, 90.0f - degreesBetween(v, Vec3(0, 1, 0)));
        quadrants.insert((v.x > 0) | (v.z > 0) << 1);
        // The height is left out because every piece may rise, which would pull the mean upwards
        // even when the ring is even.
        mean += Vec3(v.x, 0, v.z);
    }
    EXPECT_LE(steepest, 12.01f);
    EXPECT_GT(steepest, 9.0f) << "the rise is used";
    EXPECT_EQ(quadrants.size(), 4u);
    EXPECT_LT(glm::length(mean) / 400.0f, 0.12f) << "as much dust each way";
}

// One piece with no launch speed, so its motion comes from gravity and drag alone and can be
// worked out by hand.
TEST_F(ParticleTest, APieceTumblesFallsNoFasterThanTheAirLetsItAndShrinksAway) {
    Object& m = stage.marker(0, 0);
    ParticleSystem& p = stage.system(m, ParticleFamily::Explosion, 1);
    // A range with both ends equal leaves nothing to chance; the same is done for lifetime, spin
    // and size below.
    p.speed = Vec2(0.0f);
    p.gravity = 9;
    p.drag = 2;
    p.lifetime = Vec2(4.0f);
    p.spin = Vec2(1.0f);
    p.size = Vec2(0.2f);
    p.widthRatio = 0.5f;
    p.shrink = 0.25f;
    p.seed = 8;
    p.play();

    auto instance = [&] {
        std::vector<Instance> out;
        float farthest = 0;
        p.appendInstances(out, stage.camera->object().position(), stage.camera->object().forward(), farthest);
        EXPECT_EQ(out.size(), 1u);
        // EXPECT_EQ does not stop the test, so an empty list has to be caught here before the
        // first element is read.
        return out.empty() ? Instance{} : out[0];
    };
    const Instance start = instance();
    // The columns of the model matrix are the quad's scaled axes: column 0 is its width, 0.2 * 0.5
    // = 0.1, and column 2 its full length of 0.2.
    EXPECT_NEAR(glm::length(Vec3(start.model[0])), 0.1f, 1e-5f) << "the short edge";
    EXPECT_NEAR(glm::length(Vec3(start.model[2])), 0.2f, 1e-5f) << "the long edge";

    // A quarter turn later the quad faces another way (its visible width changes as it turns).
    for (int i = 0; i < 15; ++i) p.advance(kFrame);
    const Instance quarter = instance();
    // Column 1 of the normal matrix is the way the quad faces, so its turn shows the tumbling.
    EXPECT_GT(degreesBetween(quarter.normalMatrix[1], start.normalMatrix[1]), 20.0f);
    EXPECT_NEAR(glm::length(Vec3(quarter.model[2])), 0.2f, 1e-5f) << "full size in mid-life";

    // 15 + 135 = 150 frames, 2.5 s. The drag of 2 makes the exponent -5, and the expected fall
    // speed about 4.47 of the limiting 9 / 2 = 4.5.
    for (int i = 0; i < 15 + 120; ++i) p.advance(kFrame);  // 2.5 s in
    ASSERT_EQ(p.liveCount(), 1u);
    // The speed settles as 4.5 (1 - e^-2t): frame by frame as in one go.
    EXPECT_NEAR(p.particles()[0].velocity.y, -4.5f * (1.0f - std::exp(-5.0f)), 1e-3f) << "gravity over drag";
    EXPECT_NEAR(p.particles()[0].velocity.x, 0.0f, 1e-5f);

    // Frame 235 of a 240 frame life. Shrinking takes the last quarter, one second here, of which a
    // twelfth is left; the bound is a quarter of the full length, 0.05.
    for (int i = 0; i < 85; ++i) p.advance(kFrame);  // 4 s less 1/12 s: deep in the last quarter
    const float shrunk = glm::length(Vec3(instance().model[2]));
    EXPECT_GT(shrunk, 0.0f);
    EXPECT_LT(shrunk, 0.2f * 0.25f) << "shrinking away at the end";
    // 241 frames in all, one more than the life needs, so rounding in the added times cannot keep
    // the piece alive.
    for (int i = 0; i < 6; ++i) p.advance(kFrame);
    EXPECT_TRUE(p.spent());
}

// A template file with one confetti object; the line loading it fails with.
std::string loadFailure(const fs::path& content, const std::string& component) {
    fs::create_directories(content / "templates");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the library reads it. Each call overwrites the file of the one before.
    std::ofstream(content / "templates" / "fx.json") << R"({"templates": [{"name": "Fx", "components": [)" + component + "]}]}";
    try {
        // A new library for each call keeps templates of earlier calls out of the result.
        content::Library lib;
        lib.loadDirectory(content);
    } catch (const content::ContentError& e) {
        return e.what();
    }
    // An empty string means that the content loaded.
    return "";
}

TEST_F(ParticleTest, BrokenConfettiContentNamesItsField) {
    testsupport::TempDir dir;
    const fs::path content = dir.path() / "content";
    struct Case {
        const char* name;
        std::string component;
        std::string expected;  // empty: loads
    };
    // Messages are expected to begin at the content folder, not with the path of the temporary
    // directory above it.
    const std::string at = "content/templates/fx.json: object \"Fx\", component \"ParticleSystem\", field ";
    const std::vector<Case> cases = {
        {"sound", R"({"type": "ParticleSystem", "family": "fountain", "count": 5, "lifetime": 2, "speed": [1, 2], "colors": ["#ff5fa2"]})",
         ""},
        {"unknown family", R"({"type": "ParticleSystem", "family": "confetto"})",
         at + "\"family\": unknown family \"confetto\" (the families are directional, explosion, fountain, ring)"},
        {"family not a name", R"({"type": "ParticleSystem", "family": 2})", at + "\"family\": expected a string"},
        {"no particles", R"({"type": "ParticleSystem", "count": 0})", at + "\"count\": expected a particle count in 1..10000, got 0"},
        {"range upside down", R"({"type": "ParticleSystem", "speed": [5, 2]})", at + "\"speed\": the minimum is above the maximum"},
        {"negative range", R"({"type": "ParticleSystem", "size": -0.1})", at + "\"size\": expected values of 0 or more"},
        {"range of three", R"({"type": "ParticleSystem", "lifetime": [1, 2, 3]})", at + "\"lifetime\": expected a number or [min, max]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = loadFailure(content, c.component);
        // rfind from position 0 finds the text only at the very start, so a message may say more
        // after the expected part.
        if (c.expected.empty()) EXPECT_EQ(line, "");
        else EXPECT_EQ(line.rfind(c.expected, 0), 0u) << line;
    }

    // What loads is what plays.
    ASSERT_EQ(loadFailure(content, cases[0].component), "");
    content::Library lib;
    lib.loadDirectory(content);
    lib.install(world);
    Object& fx = world.instantiate(*world.findTemplate("Fx"));
    auto* p = fx.getComponent<ParticleSystem>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->family, ParticleFamily::Fountain);
    EXPECT_EQ(p->count, 5);
    // A single number in the content sets both ends of the range: 2 becomes 2 to 2.
    EXPECT_EQ(p->lifetime, Vec2(2.0f));
    EXPECT_EQ(p->speed, Vec2(1.0f, 2.0f));
}

// The shipped content, loaded as the game loads it, into this test's world.
class ShippedConfettiTest : public ParticleTest {
protected:
    // Replaces the base SetUp rather than adding to it. The library is filled before it is
    // installed, and findTemplate on the world relies on that install.
    void SetUp() override {
        registerAllTypes();
        loadMaterials(app::defaultContentDir());
        library.loadDirectory(app::defaultContentDir());
        library.install(world);
    }
    content::Library library;
};

TEST_F(ShippedConfettiTest, EighteenTemplatesLoadAndEachDrawsAsConfetti) {
    std::vector<std::string> names;
    for (const std::string& n : library.templateNames())
        if (n.rfind("Confetti", 0) == 0) names.push_back(n);
    std::vector<std::string> expected;
    for (const char* family : {"Directional", "Explosion", "Fountain"})
        for (int i = 0; i < 6; ++i) expected.push_back(std::string("Confetti") + family + std::to_string(i));
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted and compared whole, so a missing template, an extra one and a misspelt
    // name all fail.
    ASSERT_EQ(names, expected);

    Object& marker = stage.marker(0, 0);
    // A palette is stored as its red, green and blue values in a row, without alpha; the set keeps
    // equal palettes once.
    std::set<std::vector<float>> palettes;
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        Object& fx = world.instantiate(*world.findTemplate(name));
        fx.setParent(&marker, false);
        auto* p = fx.getComponent<ParticleSystem>();
        ASSERT_TRUE(p);
        EXPECT_GE(p->colors.size(), 5u);
        std::vector<float> palette;
        for (const Color& c : p->colors) palette.insert(palette.end(), {c.r, c.g, c.b});
        palettes.insert(palette);
        run(0.3f);
        ASSERT_GT(p->liveCount(), 0u);
        const auto batches = particleBatches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0]->instances.size(), p->liveCount());
        EXPECT_FALSE(batches[0]->key.fogged);
        EXPECT_TRUE(batches[0]->key.twoSided);
        world.destroy(fx);
        // The next round expects exactly one batch, so this template's pieces must be gone from
        // the drawing before it starts.
        world.frame(kFrame);
        EXPECT_TRUE(particleBatches().empty());
    }
    // 18 templates come down to six different palettes; a palette for each template would leave
    // 18.
    EXPECT_EQ(palettes.size(), 18u / 3u) << "six palettes, the same across the families";
}

TEST_F(ShippedConfettiTest, TheSideBurstsRiseSpreadAndFlutterDownInAFewSeconds) {
    Object& left = stage.marker(-4.5f, -25);
    Object& right = stage.marker(4.5f, 25);
    std::vector<ParticleSystem*> bursts;
    for (Object* m : {&left, &right}) {
        Object& fx = world.instantiate(*world.findTemplate("ConfettiDirectional5"));
        fx.setParent(m, false);
        bursts.push_back(fx.getComponent<ParticleSystem>());
    }
    // Both start at the height of the markers, 0, so lowest stays at 0 unless a piece falls below
    // them.
    float peak = 0, lowest = 0;
    double seconds = 0;
    int drawCalls = 0;
    NullRenderer renderer;
    // The loop is entered because an unplayed burst is not spent. The 6 s limit ends a burst that
    // would not finish, and the upper bound on the time below then fails.
    while (!(bursts[0]->spent() && bursts[1]->spent()) && seconds < 6) {
        world.frame(kFrame);
        seconds += kFrame;
        renderer.render(world, IVec2(540, 960), nullptr);
        // Keeps the worst frame, so the check for one draw call holds for the whole flight and not
        // just its end.
        drawCalls = std::max(drawCalls, renderer.stats().drawCalls);
        for (ParticleSystem* b : bursts)
            for (const Particle& q : b->particles()) {
                peak = std::max(peak, q.position.y);
                lowest = std::min(lowest, q.position.y);
            }
    }
    EXPECT_GE(peak, 4.0f);
    EXPECT_LE(peak, 7.5f);
    EXPECT_GT(lowest, -2.5f) << "gone before falling far below the markers";
    EXPECT_GE(seconds, 2.5);
    EXPECT_LE(seconds, 3.6);
    EXPECT_EQ(drawCalls, 1);
}

// The two side bursts of the celebration drawn for real: many bright
// confetti colours on both halves of the picture.
TEST_F(ShippedConfettiTest, TheCelebrationPictureShowsConfettiOnBothSides) {
    std::string reason;
    // Without a GL context there is nothing to draw with, so the test is skipped instead of
    // failed.
    if (!testsupport::GlContext::get(&reason)) GTEST_SKIP() << reason;
    std::string error;
    auto renderer = GlRenderer::create(error);
    ASSERT_TRUE(renderer) << error;
    // Half of 540 by 960 each way, so the picture keeps the proportions used in the other tests
    // with a quarter of the pixels.
    const IVec2 size(270, 480);
    testsupport::OffscreenTarget target(size);
    ASSERT_TRUE(target.complete());

    for (float x : {-4.5f, 4.5f}) {
        Object& fx = world.instantiate(*world.findTemplate("ConfettiDirectional5"));
        fx.setParent(&stage.marker(x, x < 0 ? -25.0f : 25.0f), false);
    }
    run(0.6f);
    renderer->render(world, size, nullptr);
    const auto px = renderer->readPixels();
    // Pixels far from the pink clear colour, by half.
    int left = 0, right = 0;
    std::set<int> hues;
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            // Four bytes for each pixel, row after row. Whether rows run up or down does not
            // matter, as only the left and right halves are told apart.
            const std::size_t i = (static_cast<std::size_t>(y) * size.x + x) * 4;
            const int r = px[i], g = px[i + 1], b = px[i + 2];
            // The clear colour (1.0, 0.84, 0.91) times 255 is about (255, 214, 232). A pixel whose
            // three differences add up to less than 90 counts as background.
            if (std::abs(r - 255) + std::abs(g - 214) + std::abs(b - 232) < 90) continue;
            (x < size.x / 2 ? left : right)++;
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            // Sorts a pixel into one of six hue sectors by its highest channel and the larger of
            // the other two: (60, 200, 90) has green on top and more blue than red, so it gives 2.
            // A spread of 60 or less is too grey to count.
            if (hi - lo > 60) hues.insert(hi == r ? (g > b ? 0 : 5) : hi == g ? (b > r ? 2 : 1) : (r > g ? 4 : 3));
        }
    }
    // 300 pixels are about half a percent of the 64800 in each half, enough to show that confetti
    // is there without fixing where it lands.
    EXPECT_GT(left, 300);
    EXPECT_GT(right, 300);
    EXPECT_GE(hues.size(), 5u) << "a candy mix, not one colour";
}

}  // namespace
