// Content files that are broken in ways a parser or a field check meets
// rarely: numbers too large, towers of brackets, values that make no sense.
// Each gives one line naming its file (and object and field), never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/content/library.hpp"
#include "engine/render/material.hpp"
#include "engine/tween/paths.hpp"
#include "app/validate.hpp"
#include "game/register_types.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::content::ContentError;

// Creates the folders first, because an ofstream makes none itself. Truncating lets a test write a
// good scenes/main.json and later replace it whole with a broken one. The unnamed stream is
// flushed and closed at the end of the statement, so a load on the next line reads the complete
// text.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Builds `depth` opening brackets and then as many closing ones: nested(2) gives "[[]]". The
// result is well-formed JSON, so a parser can refuse it for its depth alone.
std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// A scene of one object "Root" with these components (and extra keys of its own).
std::string sceneWith(const std::string& components, const std::string& rootKeys = "") {
    return R"({"scene": 1, "name": "Main", "objects": [
  {"name": "Root")" + rootKeys + R"(, "components": [)" + components + "]}]}";
}

// 100,000 characters of brackets, far beyond the 128 levels allowed: deep enough that the refusal
// has to come before any recursive walk over the value.
const std::string kTooDeep = nested(50000);

// One broken file and what its problem line has to say. The fragments are looked up one by one, so
// their order and the words between them are left open.
struct BadCase {
    const char* name;
    // Given without the "content/" that the expected lines show in front of it. Its start also
    // picks the loader in problemOf.
    const char* file;  // under the content folder
    std::string text;
    std::vector<std::string> fragments;
};

std::vector<BadCase> badCases() {
    // The names as problem lines show them, relative to the parent of the content folder, so the
    // temporary folder's own path does not matter.
    const std::string scene = "content/scenes/main.json", materials = "content/materials.json", path = "content/paths/p.json";
    // Lines and columns count from 1. In "deep scene" the text before the tower is 40 characters
    // long, so its first bracket is at column 41. The object around it is already level 1, so 127
    // brackets still fit, up to column 167, and the one at column 168 opens level 129.
    return {
        // Numbers a double cannot hold, in every kind of file.
        {"huge scale in a scene", "scenes/main.json", sceneWith("", ",\n   \"scale\": 1e999"),
         {scene, "line 3, column 13", "the number 1e999 is too large"}},
        {"huge number in a template", "templates/t.json", R"({"templates": [{"name": "T", "position": [0, -1e400, 0]}]})",
         {"content/templates/t.json", "line 1, column 46", "the number -1e400 is too large"}},
        {"huge number in the materials", "materials.json", "{\"materials\": [{\"name\": \"Clay\",\n \"rim\": 2e308}]}",
         {materials, "line 2, column 9", "the number 2e308 is too large"}},
        {"huge number in a path", "paths/p.json", R"({"name": "p", "points": [[0, 0, 0], [1e999, 0, 0]]})",
         {path, "line 1, column 38", "the number 1e999 is too large"}},
        // Towers of brackets, refused before anything walks them.
        {"deep scene", "scenes/main.json", R"({"scene": 1, "name": "Main", "objects": )" + kTooDeep + "}",
         {scene, "line 1, column 168", "nested more than 128 levels deep"}},
        {"deep template", "templates/t.json", R"({"templates": )" + kTooDeep + "}", {"content/templates/t.json", "nested"}},
        {"deep materials", "materials.json", R"({"materials": )" + kTooDeep + "}", {materials, "nested"}},
        {"deep path", "paths/p.json", R"({"name": "p", "points": )" + kTooDeep + "}", {path, "nested"}},
        {"deep in a field", "scenes/main.json", sceneWith(R"({"type": "Rigidbody", "mass": )" + kTooDeep + "}"), {scene, "nested"}},
        // Values that make no sense.
        {"scale 0", "scenes/main.json", sceneWith("", R"(, "scale": 0)"),
         {scene, "object \"Root\"", "key \"scale\"", "must be above 0, got 0"}},
        {"one scale component negative", "scenes/main.json", sceneWith("", R"(, "scale": [1, -1, 1])"),
         {scene, "object \"Root\"", "key \"scale\"", "every number must be above 0, got [1,-1,1]"}},
        {"mass 0", "scenes/main.json", sceneWith(R"({"type": "Rigidbody", "mass": 0})"),
         {scene, "object \"Root\"", "component \"Rigidbody\"", "field \"mass\"", "must be above 0, got 0"}},
        {"negative mass in a template", "templates/t.json",
         R"({"templates": [{"name": "T", "components": [{"type": "Fracture", "mass": -2}]}]})",
         {"content/templates/t.json", "object \"T\"", "component \"Fracture\"", "field \"mass\"", "must be above 0, got -2"}},
        {"negative move time", "scenes/main.json", sceneWith(R"({"type": "pathCustomTween", "moveTime": -1})"),
         {scene, "component \"pathCustomTween\"", "field \"moveTime\"", "must be 0 or more, got -1"}},
        {"negative delay", "scenes/main.json", sceneWith(R"({"type": "MoveTweenForFlowerGears", "delay": -0.5})"),
         {scene, "component \"MoveTweenForFlowerGears\"", "field \"delay\"", "must be 0 or more, got -0.5"}},
        {"negative duration", "scenes/main.json", sceneWith(R"({"type": "CameraShake", "shakeDuration": -0.1})"),
         {scene, "component \"CameraShake\"", "field \"shakeDuration\"", "must be 0 or more"}},
        {"path of one point", "paths/p.json", R"({"name": "p", "points": [[0, 1, 0]]})",
         {path, "field \"points\"", "at least two points, got 1"}},
        {"path of no points", "paths/p.json", R"({"name": "p", "points": []})", {path, "field \"points\"", "got 0"}},
        {"path point beyond a float", "paths/p.json", R"({"name": "p", "points": [[0, 0, 0], [0, 1e39, 0]]})",
         {path, "field \"points\", point 1", "the number 1e+39 is out of range"}},
        // Places, sizes and moves far past anything the game shows.
        {"path point far away", "paths/p.json", R"({"name": "p", "points": [[0, 0, 0], [1.8e19, 0, 0]]})",
         {path, "field \"points\", point 1", "the number 1.8e+19 is out of range (at most 100000 either way)"}},
        {"object far away", "scenes/main.json", sceneWith("", R"(, "position": [0, 0, -2e5])"),
         {scene, "object \"Root\"", "key \"position\"", "out of range"}},
        {"huge scale", "scenes/main.json", sceneWith("", R"(, "scale": 1e6)"), {scene, "key \"scale\"", "out of range"}},
        {"a collider far from its object", "scenes/main.json",
         sceneWith(R"({"type": "SphereCollider", "center": [3e7, 0, 0]})"),
         {scene, "component \"SphereCollider\"", "field \"center\"", "out of range"}},
        {"a turn faster than anything", "scenes/main.json", sceneWith(R"({"type": "PlayerRotater", "rotSpeed": 1e30})"),
         {scene, "component \"PlayerRotater\"", "field \"rotSpeed\"", "out of range"}},
        {"negative sphere radius", "scenes/main.json", sceneWith(R"({"type": "SphereCollider", "radius": -0.5})"),
         {scene, "component \"SphereCollider\"", "field \"radius\"", "must be 0 or more, got -0.5"}},
        {"negative box size", "templates/t.json",
         R"({"templates": [{"name": "T", "components": [{"type": "BoxCollider", "size": [1, -1, 1]}]}]})",
         {"content/templates/t.json", "object \"T\"", "component \"BoxCollider\"", "field \"size\"",
          "every number must be 0 or more, got [1,-1,1]"}},
        {"negative capsule height", "scenes/main.json", sceneWith(R"({"type": "CapsuleCollider", "height": -2})"),
         {scene, "component \"CapsuleCollider\"", "field \"height\"", "must be 0 or more"}},
        {"negative 2D box size", "scenes/main.json", sceneWith(R"({"type": "BoxCollider2D", "size": [-1, 1]})"),
         {scene, "component \"BoxCollider2D\"", "field \"size\"", "0 or more"}},
        {"negative drag", "scenes/main.json", sceneWith(R"({"type": "Rigidbody", "drag": -3})"),
         {scene, "component \"Rigidbody\"", "field \"drag\"", "must be 0 or more"}},
        {"a billion pieces", "scenes/main.json", sceneWith(R"({"type": "Fracture", "pieces": 1000000000})"),
         {scene, "component \"Fracture\"", "field \"pieces\"", "must be from 1 to 10000, got 1000000000"}},
        {"a billion levels", "scenes/main.json", sceneWith(R"({"type": "LevelsHandler", "levelCount": 1000000000})"),
         {scene, "component \"LevelsHandler\"", "field \"levelCount\"", "must be from 1 to 10000"}},
    };
}

// The first problem of the content folder, as the game's start-up finds it
// for the file's kind; the library's lines also come out of validation alike.
std::string problemOf(const fs::path& root, const std::string& file) {
    // Each kind of file has its own loader and its own way to report: materials throw, paths
    // return lines, and scenes and templates throw from the library. All three are brought down to
    // one string here, where an empty one means that the content loaded.
    if (file == "materials.json") {
        engine::render::MaterialLibrary local;  // not the process-wide one other tests read
        try {
            // The first argument is the file to open, the second the name that its problem lines
            // carry.
            local.loadFile(root / file, engine::content::shownPath(root, file));
        } catch (const ContentError& e) {
            return e.what();
        }
        return "";
    }
    // rfind with a start position of 0 can match only at the very beginning, so this is a test for
    // the prefix "paths/".
    if (file.rfind("paths/", 0) == 0) {
        engine::tween::PathStore local;
        const auto lines = local.loadDirectory(root);
        // A case breaks a single path file, so a second line would mean that one fault was
        // reported twice.
        EXPECT_LE(lines.size(), 1u);
        return lines.empty() ? "" : lines.front();
    }
    // Scenes and templates load together from the whole folder, and `file` plays no part from here
    // on. The line returned may come from any of them, so a caller must keep the other files
    // valid.
    std::string thrown;
    try {
        engine::content::Library library;
        library.loadDirectory(root);
    } catch (const ContentError& e) {
        thrown = e.what();
    }
    // Validation runs over the same folder with a library of its own making no difference to the
    // answer: no lines if the load went through, otherwise exactly the one line that was thrown.
    const auto lines = engine::content::validateDirectory(root);
    EXPECT_EQ(lines, thrown.empty() ? std::vector<std::string>{} : std::vector<std::string>{thrown})
        << "validation reports what loading stops on";
    return thrown;
}

TEST(ContentBadInput, EachBrokenFileGivesOneLineNamingItsPlace) {
    // The cases name game components such as Fracture and pathCustomTween. Their types have to be
    // known before loading, or the complaint would be about the type instead of its field.
    registerAllTypes();
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that one case's broken file cannot cause the next one's
        // line.
        testsupport::TempDir dir;
        const fs::path root = dir.path() / "content";
        writeFile(root / "scenes" / "main.json", sceneWith(""));
        // The plain scene must load first; only then can a later line be put down to the case's
        // own file. A scene case overwrites this file, while the other kinds are written beside
        // it.
        ASSERT_EQ(problemOf(root, "scenes/main.json"), "");
        writeFile(root / c.file, c.text);
        const std::string line = problemOf(root, c.file);
        // Being an ASSERT, this leaves the whole test at the first file that loads, and the cases
        // after it do not run.
        ASSERT_FALSE(line.empty()) << "loaded";
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // Keeps a message from quoting the offending text whole, which for the towers would be
        // 100,000 characters.
        EXPECT_LT(line.size(), 400u) << "short enough to read";
        for (const auto& f : c.fragments) EXPECT_NE(line.find(f), std::string::npos) << "no " << f << " in: " << line;
    }
}

// Templates whose copies multiply: small files that would build billions of objects.
std::string templateChain(int count, int copies) {
    // T0 holds `copies` copies of T1, T1 as many of T2, and so on. With ten templates and ten
    // copies, counted from the end, T9 makes 1 object, T8 11, T7 111, T6 1,111 and T5 11,111. T5
    // is thus the first past 5,000 and the one the line must name.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        nlohmann::json t = {{"name", "T" + std::to_string(i)}, {"children", nlohmann::json::array()}};
        // The last template gets no children; otherwise it would name a template that is not in
        // the list.
        if (i + 1 < count)
            for (int c = 0; c < copies; ++c) t["children"].push_back({{"template", "T" + std::to_string(i + 1)}});
        list.push_back(t);
    }
    return nlohmann::json{{"templates", list}}.dump();
}

// A template named `name` of `children` children with `each` components apiece
// (the root itself holds them when there are no children).
nlohmann::json heavy(const std::string& name, int children, std::size_t each) {
    // Makes `children` times `each` components in all, or just `each` on the root when there are
    // no children. The split lets a case pass the limit per object and still break the one per
    // template.
    nlohmann::json components = nlohmann::json::array();
    for (std::size_t i = 0; i < each; ++i) components.push_back({{"type", "Rigidbody"}});
    nlohmann::json t = {{"name", name}};
    if (children == 0) t["components"] = components;
    // t["children"] does not exist before the first push_back, which turns the null into an array.
    // Without children the key is left out altogether.
    for (int i = 0; i < children; ++i) t["children"].push_back({{"name", "C" + std::to_string(i)}, {"components", components}});
    return t;
}

// A template of 1,000 components, each of 100 others holding five copies of
// it: every one of them within the bounds, all together past them.
std::string copiedByMany() {
    // Leaf has 20 children of 50 components, 1,000 in all. The users hold 100 times 5 copies, and
    // Leaf itself counts once more: 501 times 1,000 is 501,000, past the 400,000 allowed together.
    // A single user makes only 5,000, well under the 20,000 for one template.
    nlohmann::json list = nlohmann::json::array({heavy("Leaf", 20, 50)});
    for (int u = 0; u < 100; ++u) {
        nlohmann::json user = {{"name", "User" + std::to_string(u)}, {"children", nlohmann::json::array()}};
        for (int c = 0; c < 5; ++c) user["children"].push_back({{"template", "Leaf"}, {"name", "L" + std::to_string(c)}});
        list.push_back(user);
    }
    return nlohmann::json{{"templates", list}}.dump();
}

// Works only beside a templates file that defines T0. The number 2 keeps the scene apart from
// main.json, which is scene 1.
std::string manyCopiesScene(int copies) {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < copies; ++i) objects.push_back({{"template", "T0"}, {"name", "C" + std::to_string(i)}});
    return nlohmann::json{{"scene", 2}, {"name", "Crowd"}, {"objects", objects}}.dump();
}

TEST(ContentBadInput, TemplatesThatGrowPastTheBoundsAreRefusedNamingTheTemplate) {
    registerAllTypes();
    using engine::content::kMaxExpansion;
    const std::string t = "content/templates/t.json";
    // 400 children of 60 components make 24,000, above the 20,000 for a template, while 60 stays
    // within the 64 an object may hold and 401 objects within the 5,000.
    const std::string manyComponents = nlohmann::json{{"templates", nlohmann::json::array({heavy("Heavy", 400, 60)})}}.dump();
    const std::string crowdedObject = nlohmann::json{{"templates", nlohmann::json::array({heavy("Crowded", 0, engine::content::kMaxObjectComponents + 1)})}}.dump();
    // In the chain of single copies T49 is 1 deep and each template before it one deeper, so T2
    // reaches exactly 48 and is allowed, and T1 at 49 is the one named.
    const std::vector<BadCase> cases = {
        {"ten copies of the next, ten times", "templates/t.json", templateChain(10, 10),
         {t, "object \"T5\"", "the template makes more than 5000 objects"}},
        {"one template of many components", "templates/t.json", manyComponents,
         {t, "object \"Heavy\"", "the template makes more than 20000 components"}},
        {"an object of many components", "templates/t.json", crowdedObject,
         {t, "object \"Crowded\"", "key \"components\"", "an object holds at most 64 components, this one 65"}},
        {"a chain of copies deeper than the bound", "templates/t.json", templateChain(50, 1),
         {t, "object \"T1\"", "nests objects more than 48 deep"}},
        {"a heavy template copied by many", "templates/t.json", copiedByMany(),
         {t, "object \"Leaf\"",
          "the templates together make more than 400000 components once their copies are made, 501000 of them this "
          "template's own (it is made 501 times)"}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path root = dir.path() / "content";
        writeFile(root / "scenes" / "main.json", sceneWith(""));
        writeFile(root / c.file, c.text);
        const std::string line = problemOf(root, c.file);
        for (const auto& f : c.fragments) EXPECT_NE(line.find(f), std::string::npos) << "no " << f << " in: " << line;
    }
    // Each copy small, but too many of them in one scene.
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    writeFile(root / "scenes" / "main.json", sceneWith(""));
    writeFile(root / "templates" / "t.json", templateChain(2, 1));
    // T0 with its one child makes 2 objects. Half the bound plus one is 2,501 copies, so 5,002
    // objects against 5,000, just past the limit.
    writeFile(root / "scenes" / "crowd.json", manyCopiesScene(static_cast<int>(kMaxExpansion.objects / 2 + 1)));
    const std::string line = problemOf(root, "scenes/crowd.json");
    // Compared whole: the line names the scene file but no object, since no single copy is to
    // blame.
    EXPECT_EQ(line, "content/scenes/crowd.json: the scene makes more than 5000 objects once its copies of templates are made");
}

TEST(ContentBadInput, TheShippedContentStaysWellInsideTheExpansionBounds) {
    engine::content::Library library;
    // An ASSERT, because figures measured on content that failed to load would say nothing.
    ASSERT_EQ(app::loadContent(CRUMBLO_CONTENT_DIR, library, {}), std::vector<std::string>{});
    const auto largest = library.largestExpansion();
    const auto bound = engine::content::kMaxExpansion;
    // A lower limit as well, since figures left at zero would pass every check below.
    EXPECT_GT(largest.objects, 100u) << "the figures are measured";
    // Tenfold room: with a bound of 5,000 the largest expansion may have at most 499 objects.
    EXPECT_LT(largest.objects * 10, bound.objects);
    EXPECT_LT(largest.components * 10, bound.components);
    EXPECT_LT(largest.depth * 4, bound.depth) << "depth grows by one a level, not tenfold";
    const auto together = library.templatesTogether();
    EXPECT_GT(together.objects, largest.objects);
    EXPECT_LT(together.objects * 10, engine::content::kMaxTemplatesTogether.objects);
    EXPECT_LT(together.components * 10, engine::content::kMaxTemplatesTogether.components);
}

TEST(ContentBadInput, OnlyPlainFilesWithinTheSizeBoundAreRead) {
    using engine::content::readContentBytes;
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "x.json";
    writeFile(file, std::string(100, ' '));
    // The bound is inclusive: 100 bytes pass a limit of 100, and the 101 written next to the same
    // file are refused in the first case.
    EXPECT_EQ(readContentBytes(file, "x.json", 100).size(), 100u);
    writeFile(file, std::string(101, ' '));
    struct Case {
        fs::path path;
        std::string line;
    };
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The kind
    // of file must be found out without such a wait, or the test would hang.
    ASSERT_EQ(mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    // Relative targets are resolved from the link's own folder, so this link points to itself and
    // the next one to a name that does not exist.
    fs::create_symlink("loop.json", dir.path() / "loop.json");
    fs::create_symlink("nowhere", dir.path() / "dangling.json");
    // Each case passes "x.json" as the shown name, whatever the path, so the lines must be built
    // from that name. A path with nothing there is "missing", while a link that leads nowhere gets
    // a line of its own.
    const Case cases[] = {
        {file, "x.json: is larger than 100 bytes, more than any content file needs"},
        {dir.path() / "fifo.json", "x.json: cannot be read: it is a FIFO, not a plain file"},  // at once, with no writer
        {"/dev/zero", "x.json: cannot be read: it is a device, not a plain file"},
        {dir.path(), "x.json: cannot be read: it is a folder, not a plain file"},
        {dir.path() / "loop.json", "x.json: cannot be read: a loop of symbolic links"},
        {dir.path() / "none.json", "x.json: is missing"},
        {dir.path() / "dangling.json", "x.json: cannot be read: a symbolic link to nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            readContentBytes(c.path, "x.json", 100);
            // Records the failure without throwing or returning, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const ContentError& e) {
            EXPECT_EQ(std::string(e.what()), c.line);
        }
    }
}

TEST(ContentBadInput, TheDepthLimitLetsRealNestingThrough) {
    using engine::content::kMaxJsonDepth;
    // The limit itself is allowed and one level more is not: 128 brackets parse, 129 throw.
    EXPECT_NO_THROW(engine::content::parseJsonText(nested(kMaxJsonDepth), "x.json"));
    EXPECT_THROW(engine::content::parseJsonText(nested(kMaxJsonDepth + 1), "x.json"), ContentError);
    // Brackets inside strings are text, and so are escaped quotes before them.
    const std::string inString = "{\"a\": \"\\\"" + std::string(500, '[') + "\"}";
    // The text is {"a": "\"[[[..."}, only one level deep. A scan that took the escaped quote for
    // the end of the string would count the 500 brackets after it and refuse the file.
    EXPECT_NO_THROW(engine::content::parseJsonText(inString, "x.json"));
    // A number that only underflows is a zero, not an error.
    EXPECT_EQ(engine::content::parseJsonText("[1e-999]", "x.json")[0].get<double>(), 0.0);
}

}  // namespace
