// The key-to-integer store: a read (from memory) and a durable write (one
// SQLite commit with a full sync), plus opening a store of typical size.
//
// The store lives in a folder next to this program (the build folder), or in
// $CRUMBLO_BENCH_DIR, so that the writes hit the disk the build is on. Targets:
// a read at most 1 us, a write at most 2 ms (median of the repetitions).
#include <benchmark/benchmark.h>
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
