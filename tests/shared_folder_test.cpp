// The data folder shared: two copies of the game playing at once on it (two
// windows, or two tabs on the web), or another program holding the store.
// Nobody loses what another saved.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/store.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

namespace {

// What one copy's bot reported as saved: the level after each won one, and
// the coins each next-level press credited.
struct Reported {
    int level = 1;
    long long coins = 0;
    int won = 0;
};

Reported reportedIn(const std::string& out) {
    Reported r;
    for (const std::string& line : testsupport::linesOf(out)) {
        int level = 0, credited = 0;
        if (std::sscanf(line.c_str(), "level %d: won in %*f s, %*d taps, %*d/%*d broken, %*d coins revealed, %d credited",
                        &level, &credited) == 2) {
            r.level = std::max(r.level, level + 1);
            r.coins += credited;
            ++r.won;
        }
    }
    return r;
}

TEST(SharedFolderTest, TwoGamesOnOneFolderKeepEachOthersCoinsAndLevels) {
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::TempDir data, scratchA, scratchB;
        testsupport::Outcome a, b;
        const std::string dir = data.path().string();
        // One plays five levels, the other one, started together.
        auto play = [&](const char* levels, const testsupport::TempDir& scratch) {
            return testsupport::runCrumblo({"--headless", "--autoplay", levels, "--data-dir", dir}, scratch.path());
        };
        std::thread first([&] { a = play("5", scratchA); });
        std::thread second([&] { b = play("1", scratchB); });
        first.join();
        second.join();
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const Reported ra = reportedIn(a.out), rb = reportedIn(b.out);
        ASSERT_EQ(ra.won, 5) << a.out;
        ASSERT_EQ(rb.won, 1) << b.out;

        engine::Store s;
        ASSERT_TRUE(s.open(data.path() / "store.db"));
        EXPECT_EQ(s.getInt("totalCoins", 0), ra.coins + rb.coins)
            << "the first credited " << ra.coins << ", the second " << rb.coins;
        EXPECT_GE(s.getInt("HighestUnlockedLevel", 1), std::max(ra.level, rb.level));
    }
}

// Another program holds the store with BEGIN EXCLUSIVE while a game plays a
// level, and lets go a while after. The game neither waits for it at each
// write nor drops what it refused: the level and its coins are saved once it
// is free, on top of what was there, in WAL and in rollback-journal mode alike
// (in the latter the game cannot even read the store at its start).
TEST(SharedFolderTest, ALevelPlayedWhileAnotherProgramHoldsTheStoreIsSaved) {
    for (const char* journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(journal);
        testsupport::TempDir data, scratch;
        const auto file = data.path() / "store.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string setup = std::string("PRAGMA journal_mode=") + journal +
                                  "; CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                  "INSERT INTO kv VALUES('totalCoins', 100);";
        ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Longer than any wait for a lock that a write could make.
        std::thread holder([db] {
            std::this_thread::sleep_for(std::chrono::milliseconds(6000));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        const testsupport::Outcome r = testsupport::runCrumblo(
            {"--headless", "--autoplay", "1", "--data-dir", data.path().string()}, scratch.path());
        holder.join();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Reported won = reportedIn(r.out);
        ASSERT_EQ(won.won, 1) << r.out;

        engine::Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_EQ(s.getInt("totalCoins", 0), 100 + won.coins) << r.err;
        EXPECT_EQ(s.getInt("HighestUnlockedLevel", 1), 2) << r.err;
    }
}

}  // namespace
