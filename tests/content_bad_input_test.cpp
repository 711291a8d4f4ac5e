// Content files that are broken in ways a parser or a field check meets
// rarely: numbers too large, towers of brackets, values that make no sense.
// Each gives one line naming its file (and object and field), never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/content/library.hpp"
#include "engine/render/material.hpp"
#include "engine/tween/paths.hpp"
#include "game/register_types.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::content::ContentError;

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string nested(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// A scene of one object "Root" with these components (and extra keys of its own).
std::string sceneWith(const std::string& components, const std::string& rootKeys = "") {
    return R"({"scene": 1, "name": "Main", "objects": [
  {"name": "Root")" + rootKeys + R"(, "components": [)" + components + "]}]}";
}

const std::string kTooDeep = nested(50000);

struct BadCase {
    const char* name;
    const char* file;  // under the content folder
    std::string text;
    std::vector<std::string> fragments;
};

std::vector<BadCase> badCases() {
    const std::string scene = "content/scenes/main.json", materials = "content/materials.json", path = "content/paths/p.json";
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
    };
}

// The first problem of the content folder, as the game's start-up finds it
// for the file's kind; the library's lines also come out of validation alike.
std::string problemOf(const fs::path& root, const std::string& file) {
    if (file == "materials.json") {
        engine::render::MaterialLibrary local;  // not the process-wide one other tests read
        try {
            local.loadFile(root / file, engine::content::shownPath(root, file));
        } catch (const ContentError& e) {
            return e.what();
        }
        return "";
    }
    if (file.rfind("paths/", 0) == 0) {
        engine::tween::PathStore local;
        const auto lines = local.loadDirectory(root);
        EXPECT_LE(lines.size(), 1u);
        return lines.empty() ? "" : lines.front();
    }
    std::string thrown;
    try {
        engine::content::Library library;
        library.loadDirectory(root);
    } catch (const ContentError& e) {
        thrown = e.what();
    }
    const auto lines = engine::content::validateDirectory(root);
    EXPECT_EQ(lines, thrown.empty() ? std::vector<std::string>{} : std::vector<std::string>{thrown})
        << "validation reports what loading stops on";
    return thrown;
}

TEST(ContentBadInput, EachBrokenFileGivesOneLineNamingItsPlace) {
    registerAllTypes();
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const fs::path root = dir.path() / "content";
        writeFile(root / "scenes" / "main.json", sceneWith(""));
        ASSERT_EQ(problemOf(root, "scenes/main.json"), "");
        writeFile(root / c.file, c.text);
        const std::string line = problemOf(root, c.file);
        ASSERT_FALSE(line.empty()) << "loaded";
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_LT(line.size(), 400u) << "short enough to read";
        for (const auto& f : c.fragments) EXPECT_NE(line.find(f), std::string::npos) << "no " << f << " in: " << line;
    }
}

TEST(ContentBadInput, TheDepthLimitLetsRealNestingThrough) {
    using engine::content::kMaxJsonDepth;
    EXPECT_NO_THROW(engine::content::parseJsonText(nested(kMaxJsonDepth), "x.json"));
    EXPECT_THROW(engine::content::parseJsonText(nested(kMaxJsonDepth + 1), "x.json"), ContentError);
    // Brackets inside strings are text, and so are escaped quotes before them.
    const std::string inString = "{\"a\": \"\\\"" + std::string(500, '[') + "\"}";
    EXPECT_NO_THROW(engine::content::parseJsonText(inString, "x.json"));
    // A number that only underflows is a zero, not an error.
    EXPECT_EQ(engine::content::parseJsonText("[1e-999]", "x.json")[0].get<double>(), 0.0);
}

}  // namespace
