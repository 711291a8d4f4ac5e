// The key-to-integer store: a read (from memory), a durable write (one
// SQLite commit with a full sync), a purchase (two writes in one commit), a
// write while another process holds the file (how long it holds up the
// frame), plus opening a store of typical size.
//
// The store lives in a folder next to this program (the build folder), or in
// $CRUMBLO_BENCH_DIR, so that the writes hit the disk the build is on. Targets:
// a read at most 1 us, a write or a purchase at most 2 ms, a write refused by
// a lock at most 4 ms (median of the repetitions).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one benchmark, removed at the end.
class BenchDir {
public:
    BenchDir() {
        fs::path base;
        if (const char* dir = std::getenv("CRUMBLO_BENCH_DIR"); dir != nullptr && *dir != '\0') {
            base = dir;
        } else {
            std::error_code ec;
            base = fs::read_symlink("/proc/self/exe", ec).parent_path();
            if (ec || base.empty()) base = fs::temp_directory_path();
        }
        path_ = base / ("bench-store-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file() const { return path_ / "store.db"; }

private:
    fs::path path_;
};

// What the game keeps: the settings, the progress and one key per skin.
void fillLikeTheGame(engine::Store& s) {
    s.setInt("musicOnOrOff", 1);
    s.setInt("vibrateOnOrOff", 1);
    s.setInt("HighestUnlockedLevel", 37);
    s.setInt("totalCoins", 12345);
    s.setInt("currentSelectedSkin", 4);
    for (int i = 1; i <= 30; ++i) s.setInt("isSkinsUnlocked" + std::to_string(i), i % 2);
}

void BM_StoreRead(benchmark::State& state) {
    BenchDir dir;
    engine::Store s;
    s.open(dir.file());
    fillLikeTheGame(s);
    int key = 0;
    constexpr std::string_view keys[] = {"totalCoins", "isSkinsUnlocked17", "musicOnOrOff", "absentKey"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.getInt(keys[key], 0));
        key = (key + 1) & 3;
    }
}
BENCHMARK(BM_StoreRead);

void BM_StoreWriteDurable(benchmark::State& state) {
    BenchDir dir;
    engine::Store s;
    s.open(dir.file());
    fillLikeTheGame(s);
    int value = 0;
    for (auto _ : state) s.setInt("totalCoins", ++value);
}
BENCHMARK(BM_StoreWriteDurable)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StorePurchase(benchmark::State& state) {
    BenchDir dir;
    engine::Store s;
    s.open(dir.file());
    fillLikeTheGame(s);
    int skin = 0;
    for (auto _ : state) {
        engine::Store::Transaction purchase(s);
        s.addInt("totalCoins", -1, 0, 0);
        s.setInt("isSkinsUnlocked" + std::to_string(++skin % 30 + 1), 1);
    }
}
BENCHMARK(BM_StorePurchase)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Another connection holds the file with BEGIN EXCLUSIVE: each write is
// refused after its short wait and stays pending.
void BM_StoreWriteWhileLocked(benchmark::State& state) {
    BenchDir dir;
    engine::Store s;
    s.open(dir.file());
    fillLikeTheGame(s);
    sqlite3* holder = nullptr;
    sqlite3_open(dir.file().c_str(), &holder);
    if (sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("could not lock the store");
    }
    int value = 0;
    for (auto _ : state) s.setInt("totalCoins", ++value);
    state.counters["pending"] = static_cast<double>(s.pendingWrites());
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}
BENCHMARK(BM_StoreWriteWhileLocked)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_StoreOpen(benchmark::State& state) {
    BenchDir dir;
    {
        engine::Store s;
        s.open(dir.file());
        fillLikeTheGame(s);
    }
    for (auto _ : state) {
        engine::Store s;
        benchmark::DoNotOptimize(s.open(dir.file()));
    }
}
BENCHMARK(BM_StoreOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
