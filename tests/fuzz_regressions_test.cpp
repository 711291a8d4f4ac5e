// Inputs the fuzz targets (fuzz/) found faults with, each kept as a case so
// the fault stays fixed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A store whose key index points at a row that holds another key: the table
// says "HighesoUkntcledLevel" = 3 where the index says "HighestUnlockedLevel".
// The quick check passes such a file; a write of the level then went through
// the index into that row, and the next start read the level as never saved.
std::string storeWithAStrayIndex(const fs::path& folder) {
    const fs::path made = folder / "made.db";
    {
        engine::Store s;
        s.open(made);
        s.setInt("HighestUnlockedLevel", 3);
    }  // closing folds the WAL into the file
    std::string bytes = testsupport::readAll(made);
    // Page 2 is the table, page 3 its key index (4096-byte pages).
    const std::size_t at = bytes.find("HighestUnlockedLevel", 4096);
    EXPECT_LT(at, 8192u) << "the key is not on the table's page";
    if (at < 8192) bytes.replace(at, 20, "HighesoUkntcledLevel");
    return bytes;
}

}  // namespace

TEST(FuzzRegressions, AStoreWhoseKeyIndexPointsAtAnotherRowIsKeptAsideAndTheLevelIsSaved) {
    testsupport::TempDir dir;
    const std::string damaged = storeWithAStrayIndex(dir.path());
    const fs::path file = dir.path() / "store.db";
    writeFile(file, damaged);

    engine::log::Capture log;
    {
        engine::Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_TRUE(log.contains("is damaged (fails the integrity check")) << testing::PrintToString(log.lines());
        s.setInt("HighestUnlockedLevel", 12);
    }
    engine::Store again;
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.getInt("HighestUnlockedLevel", 1), 12);

    bool kept = false;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        kept = kept || (entry.path().filename().string().find("store.db.damaged-") == 0 &&
                        testsupport::readAll(entry.path()) == damaged);
    EXPECT_TRUE(kept) << "the damaged file's bytes are kept aside";
}

TEST(FuzzRegressions, ASoundRecipeWithANumberBeyondADoubleIsRefusedInOneLine) {
    testsupport::TempDir dir;
    const fs::path recipe = dir.path() / "Boom.json";
    // As the fuzzer found it: a number the JSON reader refuses as out of range.
    writeFile(recipe, R"({"duraSraviutSeconds": 2e308} 0O]})");
    const std::string command =
        std::string("'") + CRUMBLO_SFX_SYNTH + "' --out '" + (dir.path() / "out").string() + "' '" + recipe.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    const int raw = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw)) << "the synthesizer died: " << output;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << output;
    const auto lines = testsupport::linesOf(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_NE(lines[0].find(recipe.string() + ": not valid JSON"), std::string::npos) << lines[0];
}
