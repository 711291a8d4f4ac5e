// Content loading: a small content folder written by each test, built into a
// world; and what broken content says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using engine::Object;
using engine::Ref;
using engine::Vec3;
using engine::World;
using engine::content::ContentError;
using engine::content::Library;

// A marker that component references look for, and a type derived from it.
struct CtMark : engine::Component {
    // Content may leave the id out, as the scenes from sceneWith do; this value then stands.
    int id = 0;
    static void describe(engine::TypeBuilder<CtMark>& t) { t.field("id", &CtMark::id); }
};
struct CtFancyMark : CtMark {
    // This describe hides the one of CtMark, so the inherited field is listed again. A pointer to
    // an inherited member has the base class in its type, int CtMark::*, and the cast turns it
    // into a pointer to a member of the derived type.
    static void describe(engine::TypeBuilder<CtFancyMark>& t) { t.field("id", static_cast<int CtFancyMark::*>(&CtMark::id)); }
};

// One field of every kind the loader reads, and two handlers.
struct CtProbe : engine::Component {
    // The starting values differ from what kScene gives, so a field the loader skipped shows up as
    // a failed comparison: count, for example, must go from 0 to -4.
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    engine::Vec2 size{0.0f};
    Vec3 offset{0.0f};
    Color tint{0.0f};
    std::vector<Color> palette;
    std::vector<int> steps;
    Ref<Object> target;
    Ref<CtMark> mark;
    std::vector<Ref<Object>> targets;
    engine::TemplateRef spawn;
    engine::HandlerBinding onTap;
    std::vector<engine::HandlerBinding> onTaps;

    // Not listed in describe, so it is no content field. The handlers append to it, which lets a
    // test check both how often and in what order they ran.
    std::vector<int> calls;  // -1 for the handler without an argument
    void Ping() { calls.push_back(-1); }
    void PingWith(int n) { calls.push_back(n); }

    // The strings are the keys that content uses. The handler names differ from the method names
    // on purpose of the lookup: content says "CtPing", while the method is Ping. A key missing
    // from this list is refused as an unknown field, as "speeed" is in the broken cases.
    static void describe(engine::TypeBuilder<CtProbe>& t) {
        t.field("flag", &CtProbe::flag);
        t.field("count", &CtProbe::count);
        t.field("speed", &CtProbe::speed);
        t.field("label", &CtProbe::label);
        t.field("size", &CtProbe::size);
        t.field("offset", &CtProbe::offset);
        t.field("tint", &CtProbe::tint);
        t.field("palette", &CtProbe::palette);
        t.field("steps", &CtProbe::steps);
        t.field("target", &CtProbe::target);
        t.field("mark", &CtProbe::mark);
        t.field("targets", &CtProbe::targets);
        t.field("spawn", &CtProbe::spawn);
        t.field("onTap", &CtProbe::onTap);
        t.field("onTaps", &CtProbe::onTaps);
        t.handler("CtPing", &CtProbe::Ping);
        t.handler("CtPingWith", &CtProbe::PingWith);
    }
};

// Runs before each test of the fixture, so the same names are registered again when several tests
// share one process.
void registerContentTestTypes() {
    engine::registerType<CtMark>("CtMark");
    engine::registerType<CtFancyMark>("CtFancyMark");
    engine::registerType<CtProbe>("CtProbe");
}

// An existing file is replaced, which the tests use to swap a valid scene for a broken one. Binary
// mode keeps the line ends as written, and the stream closes on return, so the loader finds the
// complete text.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A template with a child, a reference into itself and a handler bound to its
// root; and one that holds a copy of it (named so that it is read first).
const char* kTemplates = R"({"templates": [
  {"name": "Bookcase", "children": [{"template": "Crate", "name": "Box1"}],
   "components": [{"type": "CtProbe", "target": "Bookcase/Box1/Lid"}]},
  {"name": "Crate", "tag": "Box", "scale": 2,
   "components": [{"type": "CtProbe", "count": 5, "target": "Crate/Lid", "mark": "Crate/Lid",
                   "onTap": {"target": "Crate", "handler": "CtPing"}}],
   "children": [{"name": "Lid", "position": [0, 1, 0], "components": [{"type": "CtMark", "id": 7}]}]}
]})";

// The first component points at "Root/B" and "Chest/Lid", which come later in the text, and Lid is
// not written in the scene at all but comes from the template. References can thus be resolved
// only once the objects they name exist. The third root gives no name, and the last one adds a
// second probe to a copy that already has one.
const char* kScene = R"({"scene": 1, "name": "Main", "objects": [
  {"name": "Root", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [1, 2, 3],
   "components": [
     {"type": "CtProbe", "flag": true, "count": -4, "speed": 2.5, "label": "hi", "size": [3, 4],
      "offset": [0.5, 0, -1], "tint": "#ff8000", "palette": ["#ff000080", [0, 1, 0], [0, 0, 1, 0.25]],
      "steps": [1, 2, 3], "target": "Root/B", "mark": "Root/B", "targets": ["Root", null, "Chest/Lid"],
      "spawn": "Crate",
      "onTap": {"target": "Root", "handler": "CtPing"},
      "onTaps": [{"target": "Root", "handler": "CtPingWith", "arg": 3}, {"target": "Root", "handler": "CtPing"}]},
     {"type": "CtMark", "enabled": false, "id": 1}],
   "children": [
     {"name": "A", "active": false},
     {"name": "B", "components": [{"type": "CtFancyMark", "id": 2}]}]},
  {"template": "Crate", "name": "Chest", "tag": "Loot", "position": [9, 0, 0],
   "components": [{"type": "CtMark", "id": 3}],
   "children": [{"name": "Key"}]},
  {"template": "Crate", "active": false},
  {"template": "Bookcase", "components": [{"type": "CtProbe", "target": "Bookcase/Box1/Lid"}]}
]})";

// The test framework makes a new fixture for each test, so folder and world start afresh and
// nothing built by one test is seen by another.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The types must be known before a load, since a component type that is not registered is
        // an error in the content.
        registerContentTestTypes();
        root = dir.path() / "content";
        writeFile(root / "templates" / "things.json", kTemplates);
        writeFile(root / "scenes" / "main.json", kScene);
    }

    // Loads the folder into the world and builds scene 1.
    void loadAndBuild() {
        // The library is local and gone when this returns, while the tests go on using the world
        // and its templates. Whatever install hands over must therefore outlive the library. The
        // order matters too: the world can build scene 1 only after the install.
        Library lib;
        lib.loadDirectory(root);
        lib.install(world);
        world.loadScene(1);
    }

    // Gives null both when the path leads to no object and when the object lacks the component, so
    // a caller has to check the result before using it.
    template <class T>
    T* component(const char* path) {
        Object* o = world.findObject(path);
        return o ? o->getComponent<T>() : nullptr;
    }

    testsupport::TempDir dir;
    fs::path root;
    World world;
};

TEST_F(ContentTest, BuildsObjectsWithTheirFieldsAndReferences) {
    loadAndBuild();
    // Root, Chest, Crate and Bookcase. The two templates are not counted among the roots of the
    // world.
    ASSERT_EQ(world.roots().size(), 4u);

    Object* r = world.findObject("Root");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tag, "Player");
    EXPECT_TRUE(r->activeInHierarchy());
    EXPECT_EQ(r->sceneIndex(), 1);
    EXPECT_EQ(r->localPosition(), Vec3(1, 2, 3));
    // A turn by 90 degrees about y takes (0, 0, 1) to (sin 90, 0, cos 90), which is (1, 0, 0). The
    // comparison allows a small error because the float cosine does not come out as an exact zero.
    const Vec3 facing = r->localRotation() * Vec3(0, 0, 1);  // 90 degrees about y: forward turns to +x
    EXPECT_NEAR(facing.x, 1.0f, 1e-5f);
    EXPECT_NEAR(facing.z, 0.0f, 1e-5f);
    EXPECT_EQ(r->localScale(), Vec3(1, 2, 3));
    ASSERT_EQ(r->childCount(), 2u);
    EXPECT_EQ(r->child(0)->name, "A");
    EXPECT_FALSE(r->child(0)->activeSelf());
    EXPECT_EQ(r->child(1)->name, "B");

    auto* p = r->getComponent<CtProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, -4);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "hi");
    EXPECT_EQ(p->size, engine::Vec2(3, 4));
    EXPECT_EQ(p->offset, Vec3(0.5f, 0, -1));
    EXPECT_EQ(p->steps, (std::vector<int>{1, 2, 3}));

    // Colours in each form: "#rrggbb", "#rrggbbaa", [r, g, b], [r, g, b, a].
    EXPECT_EQ(p->tint, Color(1.0f, 128 / 255.0f, 0.0f, 1.0f));
    ASSERT_EQ(p->palette.size(), 3u);
    // Hex pairs are divided by 255, so the alpha "80" is 128 / 255, about 0.502. A form without
    // alpha, such as [0, 1, 0] in the next item, gets an alpha of 1.
    EXPECT_EQ(p->palette[0], Color(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(p->palette[1], Color(0, 1, 0, 1));
    EXPECT_EQ(p->palette[2], Color(0, 0, 1, 0.25f));

    // References by path, a component reference finding a derived type, an
    // array with a null, a path through a template copy.
    Object* b = world.findObject("Root/B");
    EXPECT_EQ(p->target.get(), b);
    ASSERT_TRUE(p->mark);
    // B holds no plain CtMark, so the reference can be filled only by accepting the derived type.
    EXPECT_EQ(p->mark.get(), b->getComponent<CtFancyMark>());
    EXPECT_EQ(p->mark->id, 2);
    ASSERT_EQ(p->targets.size(), 3u);
    EXPECT_EQ(p->targets[0].get(), r);
    // A null keeps its place in the array as an empty reference, so the later items hold the
    // indices they have in the file.
    EXPECT_FALSE(p->targets[1]);
    EXPECT_EQ(p->targets[2].get(), world.findObject("Chest/Lid"));
    EXPECT_EQ(p->spawn.name, "Crate");
    // The field refers to the template itself, not to a copy made for it.
    EXPECT_EQ(p->spawn.get(), world.findTemplate("Crate"));

    // Components stand in the order of the file: the probe is 0 and the mark 1. They are held by
    // their base type, hence the cast below.
    auto* second = r->components()[1].get();
    EXPECT_FALSE(second->enabled()) << "\"enabled\": false";
    EXPECT_EQ(dynamic_cast<CtMark*>(second)->id, 1);

    // Handler bindings with and without an argument.
    EXPECT_FALSE(p->onTap.hasArg);
    // All three bindings aim at Root and end in the same probe. This call records -1, then the
    // array records 3 for the one with an argument and -1 for the other, which gives {-1, 3, -1}.
    EXPECT_TRUE(p->onTap.invoke());
    ASSERT_EQ(p->onTaps.size(), 2u);
    EXPECT_TRUE(p->onTaps[0].hasArg);
    EXPECT_EQ(p->onTaps[0].arg, 3);
    for (const auto& binding : p->onTaps) EXPECT_TRUE(binding.invoke());
    EXPECT_EQ(p->calls, (std::vector<int>{-1, 3, -1}));
}

TEST_F(ContentTest, TemplateCopiesTakeOverridesAndPointIntoThemselves) {
    loadAndBuild();
    Object* tmpl = world.findTemplate("Crate");
    ASSERT_NE(tmpl, nullptr);
    // Read together with the later check that the template's own switch is on: what makes it
    // inactive lies above it and not in itself. A copy therefore does not take the inactivity
    // over, and Chest is live.
    EXPECT_FALSE(tmpl->activeInHierarchy()) << "a template is never live";

    Object* chest = world.findObject("Chest");
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->tag, "Loot");
    EXPECT_EQ(chest->localPosition(), Vec3(9, 0, 0));
    // The template gives its scale as the single number 2, which stands for all three axes. The
    // position, in contrast, is replaced by the one of the copy.
    EXPECT_EQ(chest->localScale(), Vec3(2.0f)) << "what the copy does not give comes from the template";
    ASSERT_EQ(chest->childCount(), 2u);
    EXPECT_EQ(chest->child(0)->name, "Lid") << "the template's children come first";
    EXPECT_EQ(chest->child(1)->name, "Key");
    // Component 0 is the probe of the template and component 1 the mark added by the scene. Adding
    // does not replace what the template brought along.
    ASSERT_EQ(chest->components().size(), 2u) << "the copy's components come after the template's";
    EXPECT_EQ(dynamic_cast<CtMark*>(chest->components()[1].get())->id, 3);

    auto* probe = chest->getComponent<CtProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 5);
    Object* lid = chest->child(0);
    // The template writes this path as "Crate/Lid", although the copy is called Chest. The first
    // part stands for the root of the template, not for a world path. Looked up in the world, it
    // would lead to the wrong Lid, as this scene also has a root named Crate.
    EXPECT_EQ(probe->target.get(), lid) << "a reference inside the template points into the copy";
    EXPECT_EQ(probe->mark.get(), lid->getComponent<CtMark>());
    EXPECT_EQ(probe->onTap.target.get(), chest);
    EXPECT_TRUE(probe->onTap.invoke());
    EXPECT_EQ(probe->calls, (std::vector<int>{-1}));
    // The call recorded on the copy leaves the list of the template empty, so the two have
    // separate components and the binding has moved to the copy.
    EXPECT_TRUE(tmpl->getComponent<CtProbe>()->calls.empty());

    // A copy without a name takes the template's; this one is switched off.
    Object* plain = world.findObject("Crate");
    // The template has the same name, yet the search by path finds the copy in the scene.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->tag, "Box");
    EXPECT_FALSE(plain->activeSelf());
    // Lid is off because its parent is. Switching this copy off touches neither the other copy nor
    // the template, as the next two checks show.
    EXPECT_FALSE(plain->child(0)->activeInHierarchy());
    EXPECT_TRUE(chest->activeInHierarchy());
    EXPECT_TRUE(tmpl->activeSelf());
    EXPECT_EQ(plain->getComponent<CtProbe>()->target.get(), plain->child(0));

    // A copy inside a template: its references point into the innermost copy,
    // from the template's own component and from the scene's.
    Object* shelf = world.findObject("Bookcase");
    // Three levels from two templates: Bookcase brings Box1, which is itself a copy of Crate and
    // brings Lid.
    Object* nestedLid = world.findObject("Bookcase/Box1/Lid");
    ASSERT_TRUE(shelf && nestedLid);
    EXPECT_TRUE(nestedLid->activeInHierarchy());
    ASSERT_EQ(shelf->components().size(), 2u);
    // One probe comes from the template and one from the scene, both with the path
    // "Bookcase/Box1/Lid". The cast to a reference throws if a component of another type turns up
    // here.
    for (const auto& c : shelf->components()) EXPECT_EQ(dynamic_cast<CtProbe&>(*c).target.get(), nestedLid);
    // This probe was written in Crate and has gone through two copies. Its "Crate/Lid" must end at
    // the Lid under Box1, and its handler at Box1 rather than at the outer Bookcase.
    auto* nestedProbe = world.findObject("Bookcase/Box1")->getComponent<CtProbe>();
    EXPECT_EQ(nestedProbe->target.get(), nestedLid);
    EXPECT_EQ(nestedProbe->onTap.target.get(), world.findObject("Bookcase/Box1"));
}

TEST_F(ContentTest, ValidContentHasNoProblemsAndAFolderWithoutTemplatesLoads) {
    EXPECT_TRUE(engine::content::validateDirectory(root).empty());

    // The scene is rewritten along with this, because the old one copies templates that are now
    // gone and would no longer load.
    fs::remove_all(root / "templates");
    writeFile(root / "scenes" / "main.json",
              R"({"scene": 3, "name": "Only", "objects": [{"name": "Solo", "components": [{"type": "CtMark", "id": 9}]}]})");
    Library lib;
    ASSERT_NO_THROW(lib.loadDirectory(root));
    // The index comes from the "scene" key of the file, so a single scene may have the number 3.
    EXPECT_EQ(lib.sceneIndices(), std::vector<int>{3});
    EXPECT_TRUE(lib.templateNames().empty());
    lib.install(world);
    world.loadScene(3);
    auto* mark = component<CtMark>("Solo");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->id, 9);
}

// ---------------------------------------------------------------------------
// Broken content: one file's text and what the error line must name.

struct BrokenCase {
    // The text is a bare pointer and owns nothing, so the string behind it has to outlive the
    // case. The fragments must be found in the error line, in no particular order.
    const char* name;
    const char* file;  // under the content folder
    const char* text;
    std::vector<std::string> fragments;
};

// A scene file with one object "Root" holding `components`, children A and B
// (B holds a CtMark).
std::string sceneWith(const std::string& components, const std::string& extraRoots = "", int scene = 1) {
    // The components are spliced in between brackets, so several of them need commas and none is
    // fine. Further roots follow Root directly and must therefore start with a comma of their own,
    // as in ", {...}". The scene index can be changed so that two files do not clash.
    return R"({"scene": )" + std::to_string(scene) + R"(, "name": "Main", "objects": [
  {"name": "Root", "components": [)" +
           components + R"(],
   "children": [{"name": "A"}, {"name": "B", "components": [{"type": "CtMark"}]}]})" +
           extraRoots + "]}";
}

// The path as messages show it: it begins at the content folder and leaves out the temporary
// directory above it.
const std::string kSceneFile = "content/scenes/main.json";

// The cases keep pointers into the texts, so these are static and stay in place after the return.
// A case finds its text by position: inserting one in the middle shifts the numbers of those
// behind it, and the cases below have to follow.
std::vector<BrokenCase> brokenCases() {
    static const std::string probe = R"("type": "CtProbe")";
    static const std::vector<std::string> texts = {
        // 0 malformed JSON: the array is closed with a brace (line 2, column 15)
        "{\"scene\": 1, \"name\": \"Main\",\n  \"objects\": [}\n",
        sceneWith(R"({"type": "CtNope"})"),
        sceneWith("{" + probe + R"(, "speeed": 1})"),
        sceneWith("{" + probe + R"(, "count": 1.5})"),
        sceneWith("{" + probe + R"(, "count": 2.0})"),
        sceneWith("{" + probe + R"(, "flag": "true"})"),
        sceneWith("{" + probe + R"(, "label": 3})"),
        sceneWith("{" + probe + R"(, "offset": [1, 2]})"),
        sceneWith("{" + probe + R"(, "tint": "#12345"})"),
        sceneWith("{" + probe + R"(, "palette": ["#ffffff", [2, 0, 0]]})"),
        sceneWith("{" + probe + R"(, "target": "Root/C"})"),
        sceneWith("{" + probe + R"(, "targets": ["Root", "Nowhere"]})"),
        sceneWith("{" + probe + R"(, "mark": "Root/A"})"),
        sceneWith("{" + probe + R"(, "onTap": {"target": "Root", "handler": "CtPong"}})"),
        sceneWith("{" + probe + R"(, "onTap": {"target": "Root/B", "handler": "CtPing"}})"),
        sceneWith("{" + probe + R"(, "onTap": {"target": "Root", "handler": "CtPingWith"}})"),
        sceneWith("{" + probe + R"(, "onTap": {"target": "Root", "handler": "CtPing", "arg": 1}})"),
        sceneWith("{" + probe + R"(, "spawn": "Barrel"})"),
        sceneWith("", R"(, {"template": "Barrel", "name": "B1"})"),
        R"({"scene": 1, "name": "Other", "objects": []})",
        R"({"scene": 1, "name": "Main", "objects": [
  {"name": "Root", "components": [{"type": "CtProbe", "target": "Root/B"}],
   "children": [{"name": "B"}, {"name": "B"}]}]})",
        sceneWith("", R"(, {"name": "Extra", "colour": "#fff"})"),
        R"({"templates": [{"name": "Crate"}]})",
        R"({"templates": [{"name": "Ping", "children": [{"template": "Pong"}]},
                          {"name": "Pong", "children": [{"template": "Ping"}]}]})",
        sceneWith("", R"(, {"name": "Left/Right"})"),
    };
    // Items are counted from 0, so the bad colour [2, 0, 0], second in its palette, is item 1. For
    // an int field the way a number is written matters: 2.0 is refused although its value is
    // whole. In the malformed text, two spaces, the nine characters of the quoted key, a colon, a
    // space and the bracket fill columns 1 to 14, which puts the brace at 15. Where two files
    // clash over a scene index or a template name, the added file is reported and the message
    // names the earlier one.
    return {
        {"malformed JSON", "scenes/main.json", texts[0].c_str(),
         {kSceneFile, "line 2, column 15", "malformed JSON"}},
        {"unknown component type", "scenes/main.json", texts[1].c_str(),
         {kSceneFile, "object \"Root\"", "component \"CtNope\"", "unknown component type"}},
        {"unknown field", "scenes/main.json", texts[2].c_str(),
         {kSceneFile, "object \"Root\"", "component \"CtProbe\"", "unknown field \"speeed\""}},
        {"int given 1.5", "scenes/main.json", texts[3].c_str(),
         {kSceneFile, "object \"Root\"", "component \"CtProbe\"", "field \"count\"", "expected an integer, got 1.5"}},
        {"int given 2.0", "scenes/main.json", texts[4].c_str(),
         {kSceneFile, "field \"count\"", "expected an integer, got 2.0"}},
        {"string for bool", "scenes/main.json", texts[5].c_str(),
         {kSceneFile, "field \"flag\"", "expected a boolean, got \"true\""}},
        {"number for string", "scenes/main.json", texts[6].c_str(),
         {kSceneFile, "field \"label\"", "expected a string, got 3"}},
        {"two numbers for a vector of three", "scenes/main.json", texts[7].c_str(),
         {kSceneFile, "field \"offset\"", "expected an array of 3 numbers, got [1,2]"}},
        {"short colour", "scenes/main.json", texts[8].c_str(),
         {kSceneFile, "field \"tint\"", "expected a colour", "\"#12345\""}},
        {"colour channel out of range", "scenes/main.json", texts[9].c_str(),
         {kSceneFile, "field \"palette\", item 1", "colour channels are 0..1"}},
        {"unresolved object reference", "scenes/main.json", texts[10].c_str(),
         {kSceneFile, "object \"Root\"", "component \"CtProbe\"", "field \"target\"",
          "no object at path \"Root/C\" (\"Root\" has no child \"C\")"}},
        {"unresolved reference in an array", "scenes/main.json", texts[11].c_str(),
         {kSceneFile, "field \"targets\", item 1", "no object at path \"Nowhere\""}},
        {"component reference to an object without one", "scenes/main.json", texts[12].c_str(),
         {kSceneFile, "field \"mark\"", "the object at \"Root/A\" has no \"CtMark\" component"}},
        {"unknown handler", "scenes/main.json", texts[13].c_str(),
         {kSceneFile, "object \"Root\"", "component \"CtProbe\"", "field \"onTap\"", "unknown handler \"CtPong\""}},
        {"handler the target lacks", "scenes/main.json", texts[14].c_str(),
         {kSceneFile, "field \"onTap\"", "no component of the object at \"Root/B\" has the handler \"CtPing\""}},
        {"handler arg missing", "scenes/main.json", texts[15].c_str(),
         {kSceneFile, "field \"onTap\"", "\"CtPingWith\" takes an integer: the binding needs an \"arg\""}},
        {"handler arg extra", "scenes/main.json", texts[16].c_str(),
         {kSceneFile, "field \"onTap\"", "the handler \"CtPing\" takes no \"arg\""}},
        {"unknown template in a field", "scenes/main.json", texts[17].c_str(),
         {kSceneFile, "field \"spawn\"", "unknown template \"Barrel\""}},
        {"unknown template to copy", "scenes/main.json", texts[18].c_str(),
         {kSceneFile, "object \"B1\"", "unknown template \"Barrel\""}},
        {"duplicate scene index", "scenes/other.json", texts[19].c_str(),
         {"content/scenes/other.json", "scene 1 is also in content/scenes/main.json"}},
        {"duplicate sibling name in a path", "scenes/main.json", texts[20].c_str(),
         {kSceneFile, "field \"target\"", "the path \"Root/B\" is ambiguous: \"Root\" has 2 children named \"B\""}},
        {"unknown object key", "scenes/main.json", texts[21].c_str(),
         {kSceneFile, "object \"Extra\"", "unknown key \"colour\""}},
        {"duplicate template name", "templates/zmore.json", texts[22].c_str(),
         {"content/templates/zmore.json", "object \"Crate\"", "the template name \"Crate\" is taken (also in content/templates/things.json)"}},
        {"templates copying each other", "templates/zmore.json", texts[23].c_str(),
         {"content/templates/zmore.json", "object \"Pong/Ping\"", "copies of templates form a cycle: \"Ping\" -> \"Pong\" -> \"Ping\""}},
        {"slash in a name", "scenes/main.json", texts[24].c_str(),
         {kSceneFile, "object \"Left/Right\"", "\"name\" is a name without \"/\", got \"Left/Right\""}},
    };
}

// Used for failure messages, so that a wrong number of problems shows the lines themselves.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST_F(ContentTest, BrokenContentNamesFileObjectComponentAndField) {
    for (const BrokenCase& c : brokenCases()) {
        SCOPED_TRACE(c.name);
        // A valid folder (the templates and a scene), then the one broken file.
        fs::remove_all(root);
        // The folder is built anew for each case because some cases add a file, such as
        // zmore.json, instead of replacing the scene. Left in place, it would break the cases that
        // follow.
        writeFile(root / "templates" / "things.json", kTemplates);
        writeFile(root / "scenes" / "main.json", sceneWith(R"({"type": "CtProbe"})"));
        // With the folder known to be valid here, whatever is reported afterwards comes from the
        // one file written next.
        ASSERT_TRUE(engine::content::validateDirectory(root).empty());
        writeFile(root / c.file, c.text);

        // Stays empty when the load succeeds, which the check below takes as a failure. Another
        // type of exception is not caught here and fails the test as well.
        std::string thrown;
        try {
            Library lib;
            lib.loadDirectory(root);
        } catch (const ContentError& e) {
            thrown = e.what();
        }
        ASSERT_FALSE(thrown.empty()) << "the content loaded";
        EXPECT_EQ(thrown.find('\n'), std::string::npos) << "one line: " << thrown;
        // A missing fragment does not stop the loop, so one run shows which parts of the message
        // are absent.
        for (const auto& f : c.fragments) EXPECT_NE(thrown.find(f), std::string::npos) << "no " << f << " in: " << thrown;

        std::vector<std::string> problems;
        ASSERT_NO_THROW(problems = engine::content::validateDirectory(root));
        // One fault must give one line, without further lines that merely follow from it. The
        // check ends the test on failure, since the next line reads the first item.
        ASSERT_EQ(problems.size(), 1u) << joined(problems);
        EXPECT_EQ(problems[0], thrown) << "validation reports what loading stops on";
    }
}

TEST_F(ContentTest, ValidationReportsEveryBrokenFileAndKeepsGoing) {
    // Two broken files, and a scene copying a template from a broken file:
    // that follows from the first problem and is not reported again.
    writeFile(root / "templates" / "things.json", R"({"templates": [{"name": "Crate", "components": [{"type": "CtNope"}]}]})");
    // This scene is sound in itself and fails only because Crate could not be read, so three files
    // are written but two problems are expected.
    writeFile(root / "scenes" / "main.json", R"({"scene": 1, "name": "Main", "objects": [{"template": "Crate"}]})");
    // Index 2 keeps this scene from clashing with scene 1 in main.json, which would be a problem
    // of its own.
    writeFile(root / "scenes" / "zeta.json", sceneWith(R"({"type": "CtProbe", "count": "many"})", "", 2));
    std::vector<std::string> problems;
    ASSERT_NO_THROW(problems = engine::content::validateDirectory(root));
    // The order is fixed as well: the problem in the template comes before the one in the scene.
    ASSERT_EQ(problems.size(), 2u) << joined(problems);
    EXPECT_NE(problems[0].find("content/templates/things.json: object \"Crate\", component \"CtNope\""), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("content/scenes/zeta.json: object \"Root\", component \"CtProbe\", field \"count\""),
              std::string::npos)
        << problems[1];

    // The result must hold at least one line, so a mistyped folder cannot pass for valid content.
    EXPECT_FALSE(engine::content::validateDirectory(dir.path() / "missing").empty())
        << "a folder that is not there is a problem too, not an exception";
}

}  // namespace
