// The renderer: procedural meshes, materials shared and per object, the
// camera's screen conversions, content errors for unknown meshes and
// materials, batching, and real pictures drawn offscreen.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/draw_list.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/render.hpp"
#include "game_support.hpp"
#include "render_gl_support.hpp"
#include "engine/services/recording_analytics.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::render;

// ---------------------------------------------------------------------------
// Meshes.

struct WeldedKey {
    // Positions become whole ten-thousandths of a unit, so 0.5 turns into 5000, and a seam's two
    // copies that differ by float noise around that value still meet in one key.
    long x, y, z;
    // std::map needs an ordering for its keys. The defaulted comparison goes through x, then y,
    // then z, and gives equality along with it.
    auto operator<=>(const WeldedKey&) const = default;
};

// Vertices at the same place (seams, corners) count as one.
std::vector<std::size_t> weld(const MeshData& m) {
    std::map<WeldedKey, std::size_t> ids;
    std::vector<std::size_t> out;
    for (const Vec3& p : m.positions) {
        const WeldedKey k{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
        // The size is taken before the insertion, so a new place gets the next free number, while
        // a known place keeps its own because emplace leaves an existing entry alone. Places A, B,
        // A come out as 0, 1, 0. The result runs parallel to the positions, so a mesh index can be
        // looked up in it directly.
        out.push_back(ids.emplace(k, ids.size()).first->second);
    }
    return out;
}

// Closed and consistently wound: every edge between welded vertices is used
// by exactly two triangles, once in each direction.
std::string closedProblem(const MeshData& m) {
    const auto id = weld(m);
    std::map<std::pair<std::size_t, std::size_t>, int> directed;
    // Writing t + 2 < size avoids size - 2, which would wrap round to a huge number for an empty
    // index list. Triangle (0, 1, 2) adds the directed edges 0→1, 1→2 and 2→0; a neighbour wound
    // the same way round crosses the shared edge backwards, as 1→0.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) ++directed[{id[m.indices[t + e]], id[m.indices[t + (e + 1) % 3]]}];
    for (const auto& [edge, count] : directed) {
        // A count of two means two neighbours wound against each other, or two shells sharing a
        // welded edge. Shells that merely pass through one another share no edge and are accepted.
        // A mesh without triangles has no edges and returns the empty string too, so a caller has
        // to check for triangles separately.
        if (count != 1) return "an edge is used " + std::to_string(count) + " times the same way";
        if (!directed.count({edge.second, edge.first})) return "an open edge";
    }
    return "";
}

// By the divergence theorem: positive for a closed mesh wound outwards.
double signedVolume(const MeshData& m) {
    double v = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::dvec3 a(m.positions[m.indices[t]]), b(m.positions[m.indices[t + 1]]), c(m.positions[m.indices[t + 2]]);
        // One sixth of the triple product is the signed volume of the tetrahedron from the origin
        // to the triangle. Parts outside the mesh cancel between faces towards and away from the
        // origin, so the origin need not lie inside. Overlapping shells are counted once per
        // shell, and an inward winding makes the sum negative.
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return v;
}

// One row of expectations. With closed false the edge and volume checks are skipped, so the zero
// volumes in the plane's row are not compared with anything.
struct ShapeCase {
    const char* name;
    bool closed;
    double volumeMin, volumeMax;
    Vec3 boundsMin, boundsMax;
};

// The rows give the exact volume of the smooth figure as the upper bound for round shapes, since
// flat facets with corners on the surface cut inside it. A sphere of diameter 1 may have at most
// pi / 6, about 0.5236, and must have at least 97 percent of that, about 0.508. A coarser
// tessellation therefore fails at the lower bound, and a shape that bulges out fails at the upper
// one.
TEST(MeshShapes, EveryBuiltInShapeIsClosedWoundOutwardsAndTheRightSize) {
    const double pi = glm::pi<double>();
    const std::vector<ShapeCase> cases = {
        {"box", true, 0.999, 1.001, Vec3(-0.5f), Vec3(0.5f)},
        // A unit cube less its rounded edges and corners (radius 0.12): 0.9650 when smooth.
        {"roundedBox", true, 0.96, 0.9651, Vec3(-0.5f), Vec3(0.5f)},
        {"cylinder", true, pi / 4 * 0.99, pi / 4, Vec3(-0.5f), Vec3(0.5f)},
        {"sphere", true, pi / 6 * 0.97, pi / 6, Vec3(-0.5f), Vec3(0.5f)},
        {"capsule", true, (pi / 4 + pi / 6) * 0.97, pi / 4 + pi / 6, Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 1, 0.5f)},
        // Thinner than the full disc (pi × 0.25 × 0.1) by the sunk faces.
        {"coin", true, 0.05, pi * 0.25 * 0.1, Vec3(-0.5f, -0.05f, -0.5f), Vec3(0.5f, 0.05f, 0.5f)},
        {"plane", false, 0, 0, Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 0, 0.5f)},
        {"cone", true, pi / 12 * 0.98, pi / 12, Vec3(-0.5f), Vec3(0.5f)},
        {"torus", true, 2 * pi * pi * 0.35 * 0.15 * 0.15 * 0.96, 2 * pi * pi * 0.35 * 0.15 * 0.15, Vec3(-0.5f, -0.15f, -0.5f),
         Vec3(0.5f, 0.15f, 0.5f)},
        {"hammerHead", true, 0.28, 0.3136, Vec3(-0.5f, -0.28f, -0.28f), Vec3(0.5f, 0.28f, 0.28f)},
        {"hammerHandle", true, 0.009, 0.02, Vec3(-0.088f, 0, -0.088f), Vec3(0.088f, 1, 0.088f)},
        // The skins' heads, all long along x in the classic head's box (the
        // spikes reach a little further), each about its own volume:
        // a drum of radius 0.28 with bevelled faces,
        {"malletHead", true, 0.235, 0.2405, Vec3(-0.5f, -0.28f, -0.28f), Vec3(0.5f, 0.28f, 0.28f)},
        // a 0.62 × 0.44² block and two 0.2 × 0.56² faces (counted where they overlap),
        {"sledgeHead", true, 0.24, 0.2455, Vec3(-0.5f, -0.28f, -0.28f), Vec3(0.5f, 0.28f, 0.28f)},
        // two bells on a waist of radius 0.14,
        {"doubleHead", true, 0.154, 0.158, Vec3(-0.5f, -0.28f, -0.28f), Vec3(0.5f, 0.28f, 0.28f)},
        // a 1 × 0.34² core and twelve spikes,
        {"spikedHead", true, 0.105, 0.124, Vec3(-0.5f, -0.3f, -0.3f), Vec3(0.5f, 0.3f, 0.3f)},
        // a hexagonal crystal, corners 0.28 out, its tips cut to 0.13.
        {"gemHead", true, 0.159, 0.1615, Vec3(-0.5f, -0.28f, -0.2425f), Vec3(0.5f, 0.28f, 0.2425f)},
        // The figures' hats (brim on y = 0) and tools (grip at the origin, up +y).
        {"topHat", true, 0.01797, 0.01852, Vec3(-0.2f, 0.0f, -0.2f), Vec3(0.2f, 0.27f, 0.2f)},
        {"cap", true, 0.02647, 0.02728, Vec3(-0.23f, -0.12f, -0.23f), Vec3(0.23f, 0.145f, 0.2992f)},
        {"crown", true, 0.00653, 0.00673, Vec3(-0.1639f, 0.0f, -0.15f), Vec3(0.1639f, 0.192f, 0.17f)},
        {"partyHat", true, 0.00462, 0.00477, Vec3(-0.12f, 0.0f, -0.12f), Vec3(0.12f, 0.35f, 0.12f)},
        {"toyHammer", true, 0.00305, 0.00314, Vec3(-0.11f, -0.04f, -0.06f), Vec3(0.11f, 0.39f, 0.06f)},
        {"racket", true, 0.00085, 0.00088, Vec3(-0.116f, -0.04f, -0.02f), Vec3(0.116f, 0.376f, 0.02f)},
        {"wand", true, 0.00056, 0.00058, Vec3(-0.07608f, -0.04f, -0.035f), Vec3(0.07608f, 0.39f, 0.035f)},
        {"bat", true, 0.00159, 0.00164, Vec3(-0.045f, -0.04f, -0.045f), Vec3(0.045f, 0.4f, 0.045f)},
    };
    std::vector<std::string> names = meshes().names();
    // The rows have different names and each must be found below, so equal counts mean the two
    // sets are the same. A shape added to the library without a row here stops the test at this
    // line.
    ASSERT_EQ(names.size(), cases.size()) << "every built-in shape has a row here";
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr mesh = meshes().find(c.name);
        ASSERT_TRUE(mesh);
        const MeshData& m = mesh->data();
        ASSERT_GT(m.triangleCount(), 0u);
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // This has to come before the checks below, which use the indices to read positions and
        // normals without testing their range. The equal array lengths asserted above make one
        // bound serve for both arrays.
        for (std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
        for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
        // Each corner's normal is on the side its triangle faces.
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], cc = m.positions[m.indices[t + 2]];
            // A triangle without area has a zero cross product, and normalizing that gives NaN.
            // NaN is not greater than zero, so the comparison below rejects degenerate triangles
            // as well as flipped ones.
            const Vec3 face = glm::normalize(glm::cross(b - a, cc - a));
            for (int k = 0; k < 3; ++k) ASSERT_GT(glm::dot(face, m.normals[m.indices[t + k]]), 0.0f) << "triangle " << t / 3;
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(mesh->boundsMin()[axis], c.boundsMin[axis], 1e-3f) << "axis " << axis;
            EXPECT_NEAR(mesh->boundsMax()[axis], c.boundsMax[axis], 1e-3f) << "axis " << axis;
        }
        if (c.closed) {
            EXPECT_EQ(closedProblem(m), "");
            const double v = signedVolume(m);
            EXPECT_GE(v, c.volumeMin);
            // The small allowance is for float positions: a shape whose true volume equals the
            // bound can come out a hair above it.
            EXPECT_LE(v, c.volumeMax + 1e-6);
        }
    }
}

TEST(MeshShapes, AMirroringTransformKeepsTheMeshWoundOutwards) {
    MeshData m = shapes::roundedBox(Vec3(1, 2, 3), 0.2f, 3);
    const double before = signedVolume(m);
    // The scale has determinant -2. Moving the points alone would turn the triangles inside out
    // and give minus twice the volume, so plus twice the volume proves that the winding was
    // reversed along with the mirroring. The uneven scale would also stretch the normals, which is
    // why their length is checked again.
    m.transform(glm::scale(Mat4(1.0f), Vec3(-2, 1, 1)));
    EXPECT_NEAR(signedVolume(m), before * 2, 1e-3);
    EXPECT_EQ(closedProblem(m), "");
    for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
}

TEST(MeshShapes, TheLibraryFindsByNameAndReplacesWithoutBreakingHolders) {
    // A library local to the test, so that replacing its box leaves the one from meshes() as other
    // tests expect it.
    MeshLibrary lib;
    EXPECT_FALSE(lib.find("Box")) << "names are exact";
    MeshPtr held = lib.find("box");
    MeshPtr replaced = lib.add("box", shapes::sphere());
    EXPECT_EQ(lib.find("box"), replaced);
    EXPECT_NE(held->id(), replaced->id());
    // Twelve is six faces of two triangles. The held pointer still reaches the old data although
    // the name now leads to the sphere.
    EXPECT_EQ(held->data().triangleCount(), 12u) << "an object drawing the old box keeps it";
}

// ---------------------------------------------------------------------------
// Materials.

class MaterialTest : public ::testing::Test {
protected:
    // This runs before each test of the fixture, so registering the types must tolerate being
    // repeated within one process. The world is new each time, because the test framework builds a
    // fresh fixture object per test.
    void SetUp() override { registerTypes(); }
    World world;
};

TEST_F(MaterialTest, ASharedMaterialRecoloursAllItsObjectsAndAnOwnCopyOnlyOne) {
    auto shared = std::make_shared<Material>("Outer");
    auto& a = world.createObject("A").addComponent<MeshRenderer>();
    auto& b = world.createObject("B").addComponent<MeshRenderer>();
    // Both renderers point at one material object. The references a and b stay in use while more
    // objects and components are added, so the world must not move components once they are made.
    a.sharedMaterial = b.sharedMaterial = shared;
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);

    shared->setColor("_Color", red);
    EXPECT_EQ(a.drawColor(), red);
    EXPECT_EQ(b.drawColor(), red);

    // Asking for material() is what splits the object off: it gets a copy of the shared material,
    // and the change lands in the copy. From here on a is blue and b is red; when the shared
    // material turns green below, b follows and a does not.
    a.material().setColor("_Color", blue);
    EXPECT_EQ(a.drawColor(), blue);
    EXPECT_EQ(b.drawColor(), red);
    EXPECT_EQ(shared->color("_Color"), red) << "the own copy is not the shared material";

    shared->setColor("_Color", green);
    EXPECT_EQ(a.drawColor(), blue) << "an object with its own copy keeps its colour";
    EXPECT_EQ(b.drawColor(), green);
}

TEST_F(MaterialTest, TheObjectsColourStartsItsOwnCopyAndPropertiesReadBack) {
    auto shared = std::make_shared<Material>("Clay");
    shared->smoothness = 0.8f;
    auto& r = world.createObject("R").addComponent<MeshRenderer>();
    r.sharedMaterial = shared;
    // The override counts at once for drawColor(), before there is an own material. The call to
    // material() below then builds the copy, which takes its main colour from the override and its
    // other settings, such as the smoothness of 0.8, from the shared material.
    r.colorOverride = Color(0.2f, 0.4f, 0.6f, 1);
    EXPECT_EQ(r.drawColor(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(r.material().mainColor(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_FLOAT_EQ(r.material().smoothness, 0.8f);

    Material m;
    EXPECT_EQ(m.color("_Color"), Color(1.0f)) << "white until set";
    EXPECT_FALSE(m.hasColor("_Tint"));
    m.setColor("_Tint", Color(0.5f));
    EXPECT_EQ(m.color("_Tint"), Color(0.5f));
    // An unset name reads as zero, with \"_Color\" as the exception that reads as white. Since
    // zero can also be a stored value, hasColor() is the way to tell the two apart.
    EXPECT_EQ(m.color("_Nothing"), Color(0.0f));
}

TEST_F(MaterialTest, ACopiedObjectGetsItsOwnCopyOfTheOwnMaterial) {
    Object& tmpl = world.createTemplate("Rival");
    auto& original = tmpl.addComponent<MeshRenderer>();
    original.mesh = meshes().find("capsule");
    original.setColor(Color(1, 0, 0, 1));
    Object& copy = world.instantiate(tmpl);
    auto* copied = copy.getComponent<MeshRenderer>();
    ASSERT_TRUE(copied);
    // The copy must hold a material object of its own and not a second pointer to the template's.
    // With a shared pointer the green set below would show up on the template, and on later copies
    // made from it.
    ASSERT_TRUE(copied->hasOwnMaterial());
    copied->setColor(Color(0, 1, 0, 1));
    EXPECT_EQ(original.drawColor(), Color(1, 0, 0, 1)) << "recolouring a copy leaves the template alone";
}

// A materials file, written and loaded; the line it fails with.
std::string loadMaterialsFailure(const fs::path& contentDir, const std::string& text) {
    fs::create_directories(contentDir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file. Opening it also empties the file, so successive calls replace the
    // text and do not append to it.
    std::ofstream(contentDir / "materials.json") << text;
    try {
        loadMaterials(contentDir);
    } catch (const content::ContentError& e) {
        return e.what();
    }
    // An empty result means the file loaded. Exceptions of other types are not caught here and
    // fail the calling test.
    return "";
}

TEST_F(MaterialTest, TheMaterialsFileLoadsAndItsErrorsNameFileMaterialAndField) {
    testsupport::TempDir dir;
    const fs::path content = dir.path() / "content";
    ASSERT_EQ(loadMaterialsFailure(content, R"({"materials": [
        {"name": "Glass", "color": "#80d0ff80", "transparent": true, "smoothness": 0.9, "rim": 0.5, "emission": [0.1, 0, 0]},
        {"name": "Clay"}]})"),
              "");
    MaterialPtr glass = materials().find("Glass");
    ASSERT_TRUE(glass);
    EXPECT_TRUE(glass->transparent);
    EXPECT_FALSE(glass->unlit);
    EXPECT_FLOAT_EQ(glass->smoothness, 0.9f);
    EXPECT_FLOAT_EQ(glass->rim, 0.5f);
    // The last two hex digits of the colour are its alpha: 80 is 128 of 255, about 0.502. The
    // emission above is given as three numbers, and its missing alpha is filled in as 1.
    EXPECT_NEAR(glass->mainColor().a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(glass->emissionColor(), Color(0.1f, 0, 0, 1));
    ASSERT_TRUE(materials().find("Clay"));

    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"unknown field", R"({"materials": [{"name": "Clay", "smoothnes": 0.2}]})",
         "content/materials.json: material \"Clay\", field \"smoothnes\": unknown field"},
        {"value out of range", R"({"materials": [{"name": "Clay", "smoothness": 3}]})",
         "content/materials.json: material \"Clay\", field \"smoothness\": expected a number in 0..1, got 3"},
        {"bad colour", R"({"materials": [{"name": "Clay", "color": "pink"}]})",
         "content/materials.json: material \"Clay\", field \"color\": expected a colour"},
        {"name twice", R"({"materials": [{"name": "Clay"}, {"name": "Clay"}]})",
         "content/materials.json: material \"Clay\", field \"name\": the material name \"Clay\" is taken twice"},
        {"no name", R"({"materials": [{"color": "#ffffff"}]})", "content/materials.json: material 0: a material needs a \"name\""},
        {"malformed", "{\"materials\": [\n  {\"name\": \"Clay\",]}", "content/materials.json: line 2, column"},
        {"not a list", R"({"materials": {}})", "content/materials.json: a materials file is {\"materials\": [...]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = loadMaterialsFailure(content, c.text);
        EXPECT_EQ(line.rfind(c.expected, 0), 0u) << line;
        // None of the broken files mentions Glass, so finding it shows that a failed load neither
        // cleared the table nor swapped in a half-read one.
        EXPECT_TRUE(materials().find("Glass")) << "a broken file keeps what was loaded";
    }
}

// Content that names meshes and materials: a scene with one MeshRenderer.
TEST_F(MaterialTest, ContentNamingAnUnknownMeshOrMaterialIsAnErrorAtItsField) {
    testsupport::TempDir dir;
    const fs::path content = dir.path() / "content";
    fs::create_directories(content / "scenes");
    std::ofstream(content / "materials.json") << R"({"materials": [{"name": "Clay", "color": "#ff8a5c"}]})";
    // Writes the scene file anew around one component's JSON, so it must be called before the
    // directory is loaded. The nesting of Block inside Board is what produces the path Board/Block
    // in the expected messages.
    auto sceneWith = [&](const std::string& renderer) {
        std::ofstream(content / "scenes" / "main.json")
            << R"({"scene": 1, "name": "Main", "objects": [{"name": "Board", "children": [{"name": "Block", "components": [)" + renderer +
                   "]}]}]}";
    };
    // The unknown-material message must list exactly Clay. A successful load therefore has to
    // replace the whole table, including materials that an earlier test in the same process left
    // behind.
    loadMaterials(content);

    struct Case {
        const char* name;
        std::string renderer;
        std::string expected;  // empty: loads
    };
    const std::vector<Case> cases = {
        {"sound", R"({"type": "MeshRenderer", "mesh": "roundedBox", "material": "Clay", "color": "#ff0000"})", ""},
        {"nulls", R"({"type": "MeshRenderer", "mesh": null, "material": null, "color": null})", ""},
        {"unknown mesh", R"({"type": "MeshRenderer", "mesh": "cube", "material": "Clay"})",
         "content/scenes/main.json: object \"Board/Block\", component \"MeshRenderer\", field \"mesh\": unknown mesh \"cube\""},
        {"unknown material", R"({"type": "MeshRenderer", "mesh": "box", "material": "Clai"})",
         "content/scenes/main.json: object \"Board/Block\", component \"MeshRenderer\", field \"material\": unknown material "
         "\"Clai\" (the materials are Clay)"},
        {"mesh not a name", R"({"type": "MeshRenderer", "mesh": 3})",
         "content/scenes/main.json: object \"Board/Block\", component \"MeshRenderer\", field \"mesh\": expected a string"},
        {"bad colour", R"({"type": "MeshRenderer", "mesh": "box", "color": [2, 0, 0]})",
         "content/scenes/main.json: object \"Board/Block\", component \"MeshRenderer\", field \"color\": colour channels are 0..1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sceneWith(c.renderer);
        std::string thrown;
        // A fresh library for each case keeps a scene that loaded in one case from being present
        // in the next.
        content::Library lib;
        try {
            lib.loadDirectory(content);
        } catch (const content::ContentError& e) {
            thrown = e.what();
        }
        // The sound cases need a branch of their own: an empty prefix matches any text, so the
        // prefix test below would accept an error where none is wanted.
        if (c.expected.empty()) {
            EXPECT_EQ(thrown, "");
        } else {
            EXPECT_EQ(thrown.rfind(c.expected, 0), 0u) << thrown;
        }
    }

    // What loads is what draws: the scene's block uses the library's material.
    sceneWith(R"({"type": "MeshRenderer", "mesh": "roundedBox", "material": "Clay"})");
    content::Library lib;
    lib.loadDirectory(content);
    World w;
    // The world learns its scenes from the library here, which must happen before one is loaded.
    // The 1 passed to loadScene is the \"scene\" number written in the JSON.
    lib.install(w);
    w.loadScene(1);
    Object* block = w.findObject("Board/Block");
    ASSERT_TRUE(block);
    auto* r = block->getComponent<MeshRenderer>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mesh, meshes().find("roundedBox"));
    // This compares pointers and not colours, so an equal copy of Clay would fail. Identity is
    // what lets a later change to the library's material reach the scene's objects.
    EXPECT_EQ(r->sharedMaterial, materials().find("Clay")) << "the scene's objects share the library's material";
}

// ---------------------------------------------------------------------------
// Camera.

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { registerTypes(); }
    World world;
};

TEST_F(CameraTest, ScreenAndWorldPointsConvertBothWays) {
    struct Pose {
        Vec3 position, euler;
        float fov;
        Vec2 screen;
    };
    // The poses mix rotations about one, two and three axes with a portrait, a landscape and a
    // square screen, so that a swapped axis or a wrong aspect ratio shows up in at least one of
    // them.
    const std::vector<Pose> poses = {
        {{0, 0, 0}, {0, 0, 0}, 60, {540, 960}},
        {{0, 11, -12}, {45, 0, 0}, 60, {540, 960}},
        {{3, -2, 7}, {10, 140, 25}, 35, {1920, 1080}},
        {{-5, 4, 1}, {-30, -60, 0}, 90, {300, 300}},
    };
    // x and y are pixels, and z is the depth in world units along the view. The points are used
    // with each screen size, so (539, 959) lies outside the 300 by 300 screen and must still
    // convert both ways.
    const std::vector<Vec3> screenPoints = {{0, 0, 1}, {270, 480, 10}, {539, 959, 0.5f}, {100, 800, 55}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << "camera at " << p.position.x << "," << p.position.y << "," << p.position.z);
        Object& o = world.createObject("Cam");
        o.setPosition(p.position);
        o.setEulerAngles(p.euler);
        auto& cam = o.addComponent<Camera>();
        cam.fieldOfView = p.fov;
        for (const Vec3& s : screenPoints) {
            const Vec3 w = cam.screenToWorldPoint(s, p.screen);
            const Vec3 back = cam.worldToScreenPoint(w, p.screen);
            EXPECT_NEAR(back.x, s.x, 1e-2f);
            EXPECT_NEAR(back.y, s.y, 1e-2f);
            // The tolerance grows with depth, as float error does: 0.055 at a depth of 55, but not
            // below 0.001 for the point at 0.5.
            EXPECT_NEAR(back.z, s.z, 1e-3f * std::max(1.0f, s.z));
            // Depth is the part of the offset that lies along the view direction and not the
            // distance from the camera, which is longer for a point away from the centre of the
            // screen.
            EXPECT_NEAR(glm::dot(w - p.position, o.forward()), s.z, 1e-3f * std::max(1.0f, s.z)) << "depth is along the view";
            const Ray ray = cam.screenPointToRay(Vec2(s), p.screen);
            const Vec3 toPoint = w - ray.origin;
            // With a direction of length 1, the length of the cross product is the point's
            // distance from the ray's line. The check of that length below is thus what makes this
            // number a distance.
            EXPECT_LT(glm::length(glm::cross(toPoint, ray.direction)), 1e-3f * std::max(1.0f, s.z)) << "the ray meets the point";
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        }
        world.destroy(o);
        world.frame(0);
    }
}

TEST_F(CameraTest, TheScreenHasItsOriginTopLeftAndYDown) {
    Object& o = world.createObject("Cam");
    auto& cam = o.addComponent<Camera>();
    const Vec2 screen(540, 960);
    const Vec3 ahead = cam.worldToScreenPoint(Vec3(0, 0, 10), screen);
    EXPECT_NEAR(ahead.x, 270, 1e-3f);
    EXPECT_NEAR(ahead.y, 480, 1e-3f);
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    const Vec3 upRight = cam.worldToScreenPoint(Vec3(1, 1, 10), screen);
    EXPECT_GT(upRight.x, 270) << "+x is to the right";
    // With a vertical field of view of 60 degrees, the half height at depth 10 is 10 × tan 30°,
    // about 5.77 units, for 480 pixels. One unit up is then about 83 pixels, which puts the point
    // near row 397.
    EXPECT_LT(upRight.y, 480) << "+y is up the screen, so a smaller pixel row";
    // The top edge of the screen is half the field of view above the axis.
    const Vec3 top = cam.screenToWorldPoint(Vec3(270, 0, 10), screen);
    // Column 270 is the middle of the screen, so x is zero there and the angle can be taken from y
    // and z alone. It also settles that fieldOfView is the vertical angle, whatever the screen's
    // width.
    EXPECT_NEAR(std::atan2(top.y, top.z), glm::radians(cam.fieldOfView * 0.5f), 1e-4f);
    // The sign of z is how a caller recognises a point behind the camera, so it has to be tested
    // before x and y are used.
    EXPECT_LT(cam.worldToScreenPoint(Vec3(0, 0, -5), screen).z, 0) << "behind the camera";
}

TEST_F(CameraTest, TheMainCameraIsTheTaggedOneElseTheFirst) {
    EXPECT_EQ(Camera::main(world), nullptr);
    Object& first = world.createObject("First");
    auto& a = first.addComponent<Camera>();
    Object& second = world.createObject("Second");
    auto& b = second.addComponent<Camera>();
    EXPECT_EQ(Camera::main(world), &a);
    second.tag = "MainCamera";
    EXPECT_EQ(Camera::main(world), &b);
    b.setEnabled(false);
    // The tag does not help a disabled camera, and the choice falls back to the first one. Once
    // that camera's object is inactive too, no candidate is left and the result is null.
    EXPECT_EQ(Camera::main(world), &a) << "a disabled camera is not the main one";
    first.setActive(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    World other;
    EXPECT_EQ(Camera::main(other), nullptr) << "cameras belong to their world";
}

// ---------------------------------------------------------------------------
// Batching (headless).

// A small board: a camera, a light, settings, and mesh renderers.
struct Board {
    // The board fills a world that it does not own and keeps plain pointers to components in it,
    // so it must not be used after that world is gone. Fog is left at its default here, and a test
    // that depends on fog sets it itself.
    explicit Board(World& w) : world(w) {
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        camera = &cam.addComponent<Camera>();
        camera->clearColor = Color(0.2f, 0.4f, 0.8f, 1);
        camera->fieldOfView = 60;
        Object& sun = world.createObject("Sun");
        sun.setEulerAngles(Vec3(50, -30, 0));
        light = &sun.addComponent<DirectionalLight>();
        settings = &world.createObject("Settings").addComponent<RenderSettings>();
        settings->ambientLight = Color(0.5f, 0.5f, 0.5f, 1);
    }
    MeshRenderer& add(const char* mesh, MaterialPtr material, Vec3 position, Vec3 scale = Vec3(1)) {
        Object& o = world.createObject(mesh);
        o.setPosition(position);
        o.setLocalScale(scale);
        auto& r = o.addComponent<MeshRenderer>();
        // A misspelt name finds nothing and leaves the mesh null. Such a renderer is skipped when
        // drawing, so the mistake shows as a missing object or a wrong count and not as an error
        // here.
        r.mesh = meshes().find(mesh);
        r.sharedMaterial = std::move(material);
        return r;
    }
    World& world;
    Camera* camera;
    DirectionalLight* light;
    RenderSettings* settings;
};

// A UI quad in pixels, one colour, sampling the atlas at `uv`.
void addQuad(gui::DrawList& list, Vec2 min, Vec2 max, std::array<std::uint8_t, 4> rgba, Vec2 uv) {
    // The base is read before the vertices are added, so that the indices refer to this quad's own
    // corners. A second quad starts at 4 and uses 4, 5, 6 and 4, 6, 7. The four corners share one
    // uv, so the whole quad samples a single spot of the atlas.
    const auto base = static_cast<std::uint32_t>(list.vertices.size());
    for (Vec2 p : {min, Vec2(max.x, min.y), max, Vec2(min.x, max.y)})
        list.vertices.push_back(gui::UiVertex{p, uv, rgba[0], rgba[1], rgba[2], rgba[3]});
    list.indices.insert(list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// 40 objects over 3 meshes and 2 kinds of surface, each object its own colour.
void fillForBatching(Board& board, MaterialPtr clay, MaterialPtr glass) {
    for (int i = 0; i < 40; ++i) {
        // The mesh repeats every three objects and the material every two, so the first six
        // objects already cover the six pairs: box and glass, sphere and clay, coin and glass, box
        // and clay, sphere and glass, coin and clay.
        const char* mesh = i % 3 == 0 ? "box" : i % 3 == 1 ? "sphere" : "coin";
        // The objects stand in five rows of eight at depth 12, with x from -4 to 3 and y from -2
        // to 2. The row relies on integer division: object 13 is at x = 1, y = -1.
        MeshRenderer& r = board.add(mesh, i % 2 ? clay : glass, Vec3(float(i % 8) - 4, float(i / 8) - 2, 12));
        // Setting a colour gives the renderer a material of its own, so the 40 objects hold 40
        // different material objects. A renderer that grouped by material pointer would need 40
        // batches where six are expected.
        r.setColor(Color(float(i) / 40.0f, 0.5f, 0.5f, 1));
    }
}

TEST(RenderBatching, OneDrawPerMeshAndSurfaceWhateverTheColours) {
    registerTypes();
    World world;
    Board board(world);
    auto clay = std::make_shared<Material>("Clay");
    auto glass = std::make_shared<Material>("Glass");
    glass->transparent = true;
    fillForBatching(board, clay, glass);
    // Off, hidden or meshless renderers draw nothing.
    board.add("box", clay, Vec3(0)).setEnabled(false);
    board.add("box", clay, Vec3(0)).object().setActive(false);
    board.add("box", clay, Vec3(0)).mesh = nullptr;
    // A mirrored object is wound the other way: a batch of its own.
    board.add("box", clay, Vec3(0, 0, 12), Vec3(-1, 1, 1));

    gui::DrawList ui;
    for (int i = 0; i < 10; ++i) addQuad(ui, Vec2(float(i), 0), Vec2(float(i) + 5, 5), {255, 255, 255, 255}, Vec2(0));

    NullRenderer renderer;
    renderer.render(world, IVec2(540, 960), &ui);
    EXPECT_EQ(renderer.graphicsVersion(), "Null renderer");
    // The 40 filled objects and the mirrored box. The three renderers that are switched off or
    // lack a mesh must not be counted, although they share the box mesh and the clay.
    EXPECT_EQ(renderer.stats().objects, 41);
    // Three meshes times two surfaces make six, and the mirrored box is the seventh. It has the
    // same mesh and material as other objects, but its negative scale reverses the winding, so it
    // cannot share their culling state.
    EXPECT_EQ(renderer.stats().batches, 3 * 2 + 1);
    EXPECT_EQ(renderer.stats().drawCalls, 3 * 2 + 1 + 1) << "the batches and the UI";
    // Ten quads of two triangles each.
    std::int64_t triangles = 20;  // the UI
    for (int i = 0; i < 40; ++i)
        triangles += static_cast<std::int64_t>(meshes().find(i % 3 == 0 ? "box" : i % 3 == 1 ? "sphere" : "coin")->data().triangleCount());
    triangles += 12;  // the mirrored box
    EXPECT_EQ(renderer.stats().triangles, triangles);

    // Without a camera nothing 3D is drawn, and the UI still is.
    board.camera->setEnabled(false);
    renderer.render(world, IVec2(540, 960), &ui);
    // The count is 1 and not 9, so the statistics start again with each render and do not add up
    // over frames.
    EXPECT_EQ(renderer.stats().drawCalls, 1);
}

TEST(RenderBatching, TheGameSceneDrawsItsBoardInFewCalls) {
    testsupport::TempDir dir;
    app::SessionConfig config;
    config.dataDir = dir.path();
    // The session gets a pointer to this object through its configuration. Locals are destroyed in
    // reverse order, so declaring the analytics and the temporary directory before the session
    // keeps both alive until it has gone.
    engine::services::RecordingAnalytics analytics;
    config.analytics = &analytics;
    app::Session session(config);
    session.start();
    // The limit of 20 steps turns a game that does not reach scene 1 into a failure at the
    // assertion below and not into an endless loop.
    for (int i = 0; i < 20 && session.world().activeSceneIndex() != 1; ++i) session.step();
    session.step();
    ASSERT_EQ(session.world().activeSceneIndex(), 1);
    Camera* cam = Camera::main(session.world());
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->object().tag, "MainCamera");
    ASSERT_TRUE(DirectionalLight::main(session.world()));
    RenderSettings* settings = RenderSettings::active(session.world());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->fog);

    NullRenderer renderer;
    renderer.render(session.world(), IVec2(540, 960), nullptr);
    // These are bounds and not exact counts, because the objects come from the game's scene and
    // not from this test. Passing no UI list keeps interface draws out of the numbers.
    EXPECT_GE(renderer.stats().objects, 10) << "a board, blocks and a hammer";
    EXPECT_LT(renderer.stats().drawCalls, 40);
}

// ---------------------------------------------------------------------------
// Pictures, drawn offscreen with OpenGL ES 3.

class RenderGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // The context comes first because creating the renderer and the target needs a current
        // one. After a skip or a failed assertion here the test body does not run, but TearDown
        // still does.
        if (!testsupport::GlContext::get(&reason)) GTEST_SKIP() << reason;
        registerTypes();
        std::string error;
        renderer = GlRenderer::create(error);
        ASSERT_TRUE(renderer) << error;
        // Constructing the target binds its framebuffer and leaves it bound, and that is how the
        // renderer comes to draw into it: the tests pass it a size but no target.
        target = std::make_unique<testsupport::OffscreenTarget>(size);
        ASSERT_TRUE(target->complete());
    }
    void TearDown() override {
        // Either pointer can still be null when SetUp ended early, and resetting a null pointer
        // does nothing. Both objects are released here while the context still exists, as it lasts
        // for the whole process.
        renderer.reset();
        target.reset();
    }

    struct Pixel {
        int r, g, b, a;
    };
    Pixel at(const std::vector<std::uint8_t>& px, int x, int y) const {
        // Rows are stored from the top with four bytes per pixel, so (10, 150) in a picture 96
        // wide starts at byte (150 × 96 + 10) × 4 = 57640. The width is the fixture's, so pictures
        // of another size cannot be read with this, and the coordinates are not checked.
        const std::size_t i = (static_cast<std::size_t>(y) * size.x + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
    static Pixel bytes(const Color& c) {
        auto b = [](float f) { return static_cast<int>(std::lround(f * 255.0f)); };
        // Channels are rounded and not cut off: 0.8 becomes 204 and 0.2 becomes 51. Alpha is fixed
        // at 255 whatever the colour's own alpha, because the finished picture is expected to be
        // opaque.
        return {b(c.r), b(c.g), b(c.b), 255};
    }
    static void expectNear(Pixel got, Pixel want, int tolerance, const char* what) {
        EXPECT_NEAR(got.r, want.r, tolerance) << what;
        EXPECT_NEAR(got.g, want.g, tolerance) << what;
        EXPECT_NEAR(got.b, want.b, tolerance) << what;
        // Alpha gets no tolerance, and the wanted pixel's alpha is not read: blending must not
        // leave holes in the finished picture.
        EXPECT_EQ(got.a, 255) << what;
    }

    // Width and height differ, so exchanging them would move the sampled pixels and be noticed.
    const IVec2 size{96, 160};
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<testsupport::OffscreenTarget> target;
    World world;
};

TEST_F(RenderGlTest, ClearColourBoxColourAndFogLandWhereTheyShould) {
    Board board(world);
    auto red = std::make_shared<Material>("Red");
    red->setColor("_Color", Color(1, 0, 0, 1));
    auto flat = std::make_shared<Material>("FlatRed");
    flat->unlit = true;
    flat->setColor("_Color", Color(0.8f, 0.1f, 0.2f, 1));
    auto white = std::make_shared<Material>("White");
    white->unlit = true;
    board.settings->fog = true;
    board.settings->fogColor = Color(0.2f, 0.9f, 0.3f, 1);
    // The boxes' front faces are at depth 7, well before the fog starts. The wall's front face is
    // at 60 - 4 = 56, past the end at 40, so the white wall must show nothing but the fog colour.
    board.settings->fogStartDistance = 20;
    board.settings->fogEndDistance = 40;

    // The camera at the origin looks along +z. A lit red box ahead, a flat one
    // below it, and a white wall far beyond the fog on the upper right.
    MeshRenderer& lit = board.add("box", red, Vec3(0, 1, 8), Vec3(2));
    board.add("box", flat, Vec3(0, -2.5f, 8), Vec3(2));
    board.add("box", white, Vec3(12, 18, 60), Vec3(8));

    renderer->render(world, size, nullptr);
    const auto px = renderer->readPixels();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(size.x * size.y * 4));

    const Vec2 screen(size);
    auto project = [&](Vec3 p) {
        // Callers pass a point on the front face, at depth 7, and not the box's centre at depth 8,
        // because perspective puts the two on different pixels when they are off the view axis.
        // Truncation then picks the pixel that contains the point.
        Vec3 s = board.camera->worldToScreenPoint(p, screen);
        return std::pair<int, int>(int(s.x), int(s.y));
    };
    // The background lies behind everything, yet it keeps the clear colour: fog is applied to
    // objects and not to the cleared picture.
    expectNear(at(px, 0, size.y - 1), bytes(board.camera->clearColor), 1, "the bottom-left corner shows the clear colour");
    auto [fx, fy] = project(Vec3(0, -2.5f, 7));
    expectNear(at(px, fx, fy), bytes(flat->mainColor()), 1, "an unlit box is its own colour, unfogged this near");
    auto [lx, ly] = project(Vec3(0, 1, 7));
    const Pixel box = at(px, lx, ly);
    EXPECT_GT(box.r, 140) << "the lit red box is red";
    EXPECT_LT(box.g, box.r - 100);
    EXPECT_LT(box.b, box.r - 100);
    auto [wx, wy] = project(Vec3(12, 18, 56));
    expectNear(at(px, wx, wy), bytes(board.settings->fogColor), 1, "beyond the fog's end there is only fog");

    // Light from behind the camera is brighter on the face it sees than light from the side.
    board.light->object().setEulerAngles(Vec3(0, 0, 0));
    renderer->render(world, size, nullptr);
    const int frontLit = at(renderer->readPixels(), lx, ly).r;
    board.light->object().setEulerAngles(Vec3(0, 90, 0));
    renderer->render(world, size, nullptr);
    const int sideLit = at(renderer->readPixels(), lx, ly).r;
    EXPECT_GT(frontLit, sideLit + 40) << "turning the light's object turns the light";

    // The shared material recolours the object on screen.
    red->setColor("_Color", Color(0, 0, 1, 1));
    renderer->render(world, size, nullptr);
    const Pixel blue = at(renderer->readPixels(), lx, ly);
    // The light still comes from the side after the step above, so the face is dim. That is why
    // the margin between the channels is 40 here and not the 100 used for the first picture.
    EXPECT_GT(blue.b, blue.r + 40);
    lit.setColor(Color(0, 1, 0, 1));
    renderer->render(world, size, nullptr);
    const Pixel green = at(renderer->readPixels(), lx, ly);
    EXPECT_GT(green.g, green.b + 40) << "an own colour wins over the shared material";
}

TEST_F(RenderGlTest, TheUiIsDrawnOverTheSceneWithTheAtlasAlpha) {
    Board board(world);
    board.camera->clearColor = Color(0, 0, 0, 1);
    gui::UiAtlas atlas;
    atlas.width = 4;
    atlas.height = 1;
    // One byte of coverage per texel, four in a row. Their centres are at u = 0.125, 0.375, 0.625
    // and 0.875, so the quads below sample the middle of the first and the last texel, where
    // filtering cannot mix in a neighbour.
    atlas.pixels = {255, 255, 0, 0};  // left half opaque, right half clear
    atlas.version = 1;
    gui::DrawList ui;
    ui.atlas = &atlas;
    // Top-left: opaque white at half alpha; top-right: a clear texel.
    addQuad(ui, Vec2(0, 0), Vec2(40, 40), {255, 255, 255, 128}, Vec2(0.125f, 0.5f));
    addQuad(ui, Vec2(56, 0), Vec2(96, 40), {255, 255, 255, 255}, Vec2(0.875f, 0.5f));

    renderer->render(world, size, &ui);
    auto px = renderer->readPixels();
    // White at alpha 128 over black gives 255 × 128 / 255 = 128. Finding it at row 10 also proves
    // that the UI's y axis and the pixels read back both run downwards from the top.
    expectNear(at(px, 10, 10), Pixel{128, 128, 128, 255}, 2, "half-alpha white over black, at the top (row 0 first)");
    expectNear(at(px, 80, 10), Pixel{0, 0, 0, 255}, 1, "a clear atlas texel hides the quad");
    expectNear(at(px, 10, size.y - 10), Pixel{0, 0, 0, 255}, 1, "nothing at the bottom");
    // The board has no mesh renderers, so the single call is the UI, with two quads of two
    // triangles in it.
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().triangles, 4);

    // A new atlas version goes up again.
    atlas.pixels = {0, 0, 255, 255};
    // The draw list and its atlas pointer stay the same; the changed version is what tells the
    // renderer that the pixels are new. With the coverage swapped, the two quads must trade places
    // between visible and hidden.
    atlas.version = 2;
    renderer->render(world, size, &ui);
    px = renderer->readPixels();
    expectNear(at(px, 10, 10), Pixel{0, 0, 0, 255}, 1, "the left half is clear now");
    expectNear(at(px, 80, 10), Pixel{255, 255, 255, 255}, 1, "the right half is opaque now");
}

TEST_F(RenderGlTest, MultisamplingSmoothsEdgesAndKeepsTheInsideExact) {
    Board board(world);
    board.camera->clearColor = Color(0, 0, 0, 1);
    auto white = std::make_shared<Material>("White");
    white->unlit = true;
    white->setColor("_Color", Color(1, 1, 1, 1));
    // A flat white box turned on the view axis: every edge crosses pixels slantwise.
    MeshRenderer& box = board.add("box", white, Vec3(0, 0, 8), Vec3(3));
    box.object().setEulerAngles(Vec3(0, 0, 27));

    // Pixels that are neither the box nor the background: an edge partly covered.
    auto partly = [&](const std::vector<std::uint8_t>& px) {
        // The box is 255 and the background 0, so the limits 20 and 235 leave room for rounding.
        // With four samples, a pixel covered by one of them is about 64 and by three about 191,
        // which falls well inside the range.
        int n = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                if (const int r = at(px, x, y).r; r > 20 && r < 235) ++n;
        return n;
    };
    struct Case {
        int asked;
        bool smooth;
        const char* what;
    };
    // The order switches smoothing on and off in turn, so the renderer has to make the
    // multisampled frame and give it up again between pictures. A request for 64 must be brought
    // down to what the context supports and still smooth the edges.
    for (const Case c : {Case{0, false, "none asked"}, Case{4, true, "four asked"}, Case{1, false, "one is none"},
                         Case{64, true, "more than the context has"}}) {
        renderer->setMultisamples(c.asked);
        renderer->render(world, size, nullptr);
        const auto px = renderer->readPixels();
        // frameSamples() is read after drawing because it tells what the frame really used, which
        // may be less than what was asked.
        EXPECT_EQ(renderer->frameSamples() > 1, c.smooth) << c.what;
        if (c.smooth) EXPECT_GT(partly(px), 40) << c.what << ": the edges are blended";
        else EXPECT_EQ(partly(px), 0) << c.what << ": every pixel is the box or the background";
        expectNear(at(px, size.x / 2, size.y / 2), Pixel{255, 255, 255, 255}, 1, "the middle of the box");
        expectNear(at(px, 0, 0), Pixel{0, 0, 0, 255}, 1, "a corner of the background");
        // OpenGL keeps an error until it is read, so checking in each round ties an error to the
        // case that caused it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    }
    // A new size makes the multisampled frame anew: the picture still fills the target.
    renderer->setMultisamples(4);
    const IVec2 half = size / 2;
    // Constructing this target binds it in place of the fixture's, so the next picture goes here.
    // It must come after the fixture's target for that reason, and its destructor leaves
    // framebuffer 0 bound at the end of the test.
    testsupport::OffscreenTarget small(half);
    ASSERT_TRUE(small.complete());
    renderer->render(world, half, nullptr);
    const auto px = renderer->readPixels();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(half.x * half.y * 4));
    // The index is worked out by hand for the picture of 48 by 80, as at() assumes a width of 96:
    // (40 × 48 + 24) × 4 = 7776, the red byte of the middle pixel.
    EXPECT_GT(px[(static_cast<std::size_t>(half.y / 2) * half.x + half.x / 2) * 4], 250) << "the box in the middle";
}

TEST_F(RenderGlTest, TheGlRendererDrawsWhatTheNullRendererCounts) {
    EXPECT_NE(renderer->graphicsVersion().find("OpenGL ES"), std::string::npos) << renderer->graphicsVersion();
    Board board(world);
    auto clay = std::make_shared<Material>("Clay");
    auto glass = std::make_shared<Material>("Glass");
    glass->transparent = true;
    glass->setColor("_Color", Color(0.5f, 0.8f, 1, 0.5f));
    fillForBatching(board, clay, glass);
    gui::DrawList ui;
    addQuad(ui, Vec2(0), Vec2(10), {255, 0, 0, 255}, Vec2(0));

    // The counting renderer gets the same world, size and UI list, so a difference in the numbers
    // can come only from the way the two renderers group or count.
    NullRenderer counted;
    counted.render(world, size, &ui);
    renderer->render(world, size, &ui);
    EXPECT_EQ(renderer->stats().drawCalls, counted.stats().drawCalls);
    EXPECT_EQ(renderer->stats().triangles, counted.stats().triangles);
    // The comparison above would also pass if both renderers were wrong in the same way, so the
    // number is fixed too: six batches and one call for the UI, although this test sets no atlas
    // on the list.
    EXPECT_EQ(renderer->stats().drawCalls, 3 * 2 + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
