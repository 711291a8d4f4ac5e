// Broken content and the crumblo program: what --validate-content refuses,
// the game refuses too, with the same lines, each beginning with its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/game_support.hpp"
#include "tests/process_support.hpp"
#include "tests/scene_json.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Outcome;
using testsupport::readAll;
using testsupport::runCrumblo;

// Reads and parses the whole file before opening it for writing, because truncating first would
// leave nothing to parse. If the text is not valid JSON, parse throws and the file stays as it
// was. The temporary stream is flushed and closed at the end of its statement, so a program
// started afterwards reads the complete document.
void editJson(const fs::path& file, const std::function<void(json&)>& edit) {
    json doc = json::parse(readAll(file));
    edit(doc);
    std::ofstream(file, std::ios::trunc) << doc.dump(2);
}

// The edit receives a reference into the document that editJson holds, so a change to the one part
// is written back with the rest of the scene.
void editRunPart(const fs::path& content, const std::string& type, const std::function<void(json&)>& edit) {
    editJson(content / "scenes" / "game.json", [&](json& g) { edit(testsupport::runPart(g, type)); });
}

void makeFifo(const fs::path& file) {
    // mkfifo fails when the name already exists, so the old file has to go first. Removing a name
    // that isn't there is no error, which lets the same helper replace settings.json and add a new
    // extra.json.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
}

// loop.json -> loop2.json -> loop.json
void linkLoop(const fs::path& folder) {
    // A link can be made before its target exists, so the order of the two doesn't matter. The
    // targets are relative and resolve against the folder that holds the links, so the loop closes
    // wherever the scratch copy lies.
    fs::create_symlink("loop2.json", folder / "loop.json");
    fs::create_symlink("loop.json", folder / "loop2.json");
}

// One way to break the content. breakIt changes the copied folder it is given, in place; file and
// problem must then both be matched by a single printed line, while name only labels a failure.
struct Breakage {
    const char* name;
    std::function<void(const fs::path& content)> breakIt;
    std::string file;     // the line that names it begins with this
    std::string problem;  // and says this
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The lambdas capture nothing: each depends only on the folder passed in.
const std::vector<Breakage>& breakages() {
    static const std::vector<Breakage> cases = {
        {"missing path file", [](const fs::path& c) { fs::remove(c / "paths" / "zigzag.json"); },
         "content/templates/blocksets_low.json", "no path is named \"zigzag\""},
        {"empty block-set list",
         [](const fs::path& c) {
             // The key stays with an empty array, so this case is about a list with nothing in it,
             // not about an absent field.
             editRunPart(c, "LevelBoard", [](json& b) { b["MediumLevelsGraphicsPrefabs"] = json::array(); });
         },
         "content/scenes/game.json", "component \"LevelBoard\", field \"MediumLevelsGraphicsPrefabs\": no block sets"},
        // The controller's parts hold their own fields and are named by typed references.
        {"a level-end field left on the controller",
         [](const fs::path& c) {
             editRunPart(c, "GameplayManager",
                         [](json& g) { g["reviveBtn"] = "Canvas/LevelPassFailMenuParent/ReviveBtn"; });
         },
         "content/scenes/game.json", "component \"GameplayManager\": unknown field \"reviveBtn\""},
        {"a part named on an object without it",
         [](const fs::path& c) { editRunPart(c, "GameplayManager", [](json& g) { g["levelEndRef"] = "Menus"; }); },
         "content/scenes/game.json",
         "component \"GameplayManager\", field \"levelEndRef\": the object at \"Menus\" has no \"LevelEnd\" component"},
        {"a part's reference to nothing",
         [](const fs::path& c) { editRunPart(c, "LevelOffers", [](json& o) { o["coinCounterRef"] = "NoSuchThing"; }); },
         "content/scenes/game.json",
         "component \"LevelOffers\", field \"coinCounterRef\": no object at path \"NoSuchThing\""},
        {"block set without level variables",
         [](const fs::path& c) {
             // Only the first template loses its components; the others in the file are left
             // alone.
             editJson(c / "templates" / "blocksets_low.json", [](json& t) { t["templates"][0].erase("components"); });
         },
         "content/templates/blocksets_low.json", "block set \"LowLevel01\": no LevelsVariables"},
        {"missing launch scene", [](const fs::path& c) { fs::remove(c / "scenes" / "launch.json"); },
         "content/scenes/launch.json", "no scene file holds scene 0"},
        {"missing game scene", [](const fs::path& c) { fs::remove(c / "scenes" / "game.json"); },
         "content/scenes/game.json", "no scene file holds scene 1"},
        // Files that are not files: refused at once, never waited on, never skipped unsaid.
        {"settings are a FIFO", [](const fs::path& c) { makeFifo(c / "settings.json"); }, "content/settings.json",
         "a FIFO, not a plain file"},
        {"materials are a FIFO", [](const fs::path& c) { makeFifo(c / "materials.json"); }, "content/materials.json",
         "a FIFO, not a plain file"},
        {"a template file is a FIFO", [](const fs::path& c) { makeFifo(c / "templates" / "extra.json"); },
         "content/templates/extra.json", "a FIFO, not a plain file"},
        {"a path file is a folder", [](const fs::path& c) { fs::create_directory(c / "paths" / "extra.json"); },
         "content/paths/extra.json", "a folder, not a plain file"},
        {"symbolic link loop in paths", [](const fs::path& c) { linkLoop(c / "paths"); }, "content/paths/loop.json",
         "a loop of symbolic links"},
        {"symbolic link loop in animators", [](const fs::path& c) { linkLoop(c / "animators"); },
         "content/animators/loop.json", "a loop of symbolic links"},
        {"symbolic link loop in clips", [](const fs::path& c) { linkLoop(c / "animators" / "clips"); },
         "content/animators/clips/loop.json", "a loop of symbolic links"},
        {"symbolic link loop in templates", [](const fs::path& c) { linkLoop(c / "templates"); },
         "content/templates/loop.json", "a loop of symbolic links"},
        {"symbolic link loop for the skins", [](const fs::path& c) {
             // The real file must be removed before a link can take its name. The link then points
             // to itself, a loop of one.
             fs::remove(c / "skins.json");
             fs::create_symlink("skins.json", c / "skins.json");
         },
         "content/skins.json", "a loop of symbolic links"},
        {"a path file links to nothing",
         [](const fs::path& c) {
             fs::create_symlink("nowhere.json", c / "paths" / "extra.json");
             // This name also ends in .json, so a filter on the extension alone would take it for
             // a path file. The test fails if any problem line mentions it.
             fs::create_symlink("user@host.1234", c / "paths" / ".#zigzag.json");  // an editor's lock: not content
         },
         "content/paths/extra.json", "a symbolic link to nothing"},
        {"the paths folder is a loop", [](const fs::path& c) {
             // The folder has files in it, so remove_all is needed before the self-link can take
             // its place.
             fs::remove_all(c / "paths");
             fs::create_symlink("paths", c / "paths");
         },
         "content/paths", "cannot be listed"},
    };
    return cases;
}

// The lines a run printed for problems, without the "crumblo: " before each.
std::vector<std::string> problemLines(const Outcome& r) {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the line. The prefix is nine characters,
    // so "crumblo: content/skins.json: ..." becomes "content/skins.json: ...". Lines without it
    // are dropped; the others keep their order and any repeats.
    for (const auto& l : r.errLines())
        if (l.rfind("crumblo: ", 0) == 0) out.push_back(l.substr(9));
    return out;
}

TEST(ContentCli, WhatTheValidatorRefusesTheGameRefusesWithTheSameLines) {
    for (const Breakage& b : breakages()) {
        SCOPED_TRACE(b.name);
        // Declared inside the loop, so each case starts from its own content copy and data folder,
        // and one breakage can't affect the next.
        testsupport::TempDir scratch, data;
        const fs::path content = scratch.path() / "content";
        fs::copy(CRUMBLO_CONTENT_DIR, content, fs::copy_options::recursive);
        b.breakIt(content);

        const Outcome check = runCrumblo({"--validate-content", "--content", content.string()}, scratch.path());
        EXPECT_EQ(check.exitCode, 2) << check.out << check.err;
        const Outcome game = runCrumblo(
            {"--headless", "--seconds", "0.1", "--content", content.string(), "--data-dir", data.path().string()}, scratch.path());
        EXPECT_EQ(game.exitCode, 2) << game.err;

        const auto lines = problemLines(check);
        // Two runs that printed no problems would compare equal below, so an empty list has to
        // fail here. Being an ASSERT, it also ends the loop, leaving the remaining cases unrun.
        ASSERT_FALSE(lines.empty()) << check.err;
        // Compares whole vectors, so the count and order of the lines must agree as well as their
        // text.
        EXPECT_EQ(problemLines(game), lines) << game.err;
        bool named = false;
        for (const auto& l : lines) {
            // The content folder is passed as a path inside the scratch folder, yet the lines must
            // start at "content/", so a line showing the full path fails.
            EXPECT_EQ(l.rfind("content/", 0), 0u) << "every line begins with its file: " << l;
            EXPECT_EQ(l.find("/.#"), std::string::npos) << "a hidden file is not content: " << l;
            // File and problem must be on the same line; a match split over two lines doesn't
            // count. Other problem lines may stand beside it, since one match is enough.
            named = named || (l.rfind(b.file + ": ", 0) == 0 && l.find(b.problem) != std::string::npos);
        }
        EXPECT_TRUE(named) << "no line of " << b.file << " saying " << b.problem << " in:\n" << check.err;
        // Only the game run was given this data folder, so a store.db here could come from that
        // run alone.
        EXPECT_FALSE(fs::exists(data.path() / "store.db")) << "nothing starts: the store is not even opened";
    }
}

TEST(ContentCli, EnvironmentPointsTheGameAtItsContent) {
    // CRUMBLO_CONTENT names the folder when --content does not.
    testsupport::TempDir scratch, data;
    const fs::path content = scratch.path() / "content";
    fs::copy(CRUMBLO_CONTENT_DIR, content, fs::copy_options::recursive);
    // The missing scene marks this copy: a complaint about launch.json shows that the folder named
    // by the variable was the one read.
    fs::remove(content / "scenes" / "launch.json");
    const Outcome r = runCrumblo({"--headless", "--seconds", "0.1", "--data-dir", data.path().string()}, scratch.path(),
                                 {{"CRUMBLO_CONTENT", content.string()}});
    EXPECT_EQ(r.exitCode, 2);
    // Searches the raw error text, so the program's own prefix is part of what must be found.
    EXPECT_NE(r.err.find("crumblo: content/scenes/launch.json: "), std::string::npos) << r.err;
}

}  // namespace
