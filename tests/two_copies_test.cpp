// Two copies of the game playing at once on one data folder (two windows, or
// two tabs on the web): neither loses what the other saved.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(TwoCopiesTest, TwoGamesOnOneFolderKeepEachOthersCoinsAndLevels) {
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

}  // namespace
