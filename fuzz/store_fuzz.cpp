// The save file. The bytes become the store file of a fresh data folder,
// then the game's Store opens it, reads and writes a little, and opens it
// again. It must never crash, and it must never silently lose progress:
// every entry a plain SQLite reader finds in the file is either in the
// opened store, or the store said so in a line and the file's bytes were
// kept aside, untouched.
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "fuzz/fuzz_support.hpp"

namespace fs = std::filesystem;

namespace {

using Entries = std::map<std::string, int>;

// What any SQLite reader gets from the file: every kv row whose value is a
// 32-bit integer (the store's own rule), or nothing when the file cannot be
// read as a store. The file is opened immutable, so nothing is written.
Entries readable(const fs::path& file) {
    Entries out;
    sqlite3* db = nullptr;
    const std::string uri = "file:" + file.string() + "?mode=ro&immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &rows, nullptr) == SQLITE_OK) {
            Entries found;
            int rc;
            while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
                const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
                const sqlite3_int64 value = sqlite3_column_int64(rows, 1);
                if (key == nullptr || sqlite3_column_type(rows, 1) != SQLITE_INTEGER || value < INT_MIN || value > INT_MAX)
                    continue;
                found[std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(rows, 0)))] = static_cast<int>(value);
            }
            // A read that stops half-way is a damaged file: what it gave is not all there is.
            if (rc == SQLITE_DONE) out = std::move(found);
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close_v2(db);
    return out;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file beside the store that holds exactly `bytes` (the damaged file kept aside).
bool keptAside(const fs::path& folder, const std::string& bytes) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos &&
            entry.path().filename().string().find("-wal") == std::string::npos && contents(entry.path()) == bytes)
            return true;
    return false;
}

// Counts the store's warning and error lines while it lives.
struct Complaints {
    int lines = 0;
    int id;
    Complaints()
        : id(engine::log::addSink([this](engine::log::Level level, std::string_view) {
              if (level != engine::log::Level::Info) ++lines;
          })) {}
    ~Complaints() { engine::log::removeSink(id); }
};

[[noreturn]] void lost(const std::string& what) {
    std::fprintf(stderr, "store fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = fuzz::scratch() / "data";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "store.db";
    const std::string bytes(fuzz::asText(data, size));
    fuzz::writeFile(file, bytes);
    const Entries before = readable(file);

    Complaints complaints;
    {
        engine::Store store;
        store.open(file);
        bool allThere = true;
        for (const auto& [key, value] : before)
            allThere = allThere && store.hasKey(key) && store.getInt(key, value ^ 1) == value;
        // Left where it was (the store runs from memory) or moved aside, but said.
        const bool kept = contents(file) == bytes || keptAside(folder, bytes);
        if (!allThere && (complaints.lines == 0 || !kept))
            lost("entries readable in the file are gone from the opened store, and the file was not kept");

        const int coins = store.getInt("totalCoins", 0);
        store.setInt("totalCoins", coins == INT_MAX ? 0 : coins + 1);
        store.setInt("HighestUnlockedLevel", 12);
        store.deleteKey("musicOnOrOff");
        if (store.getInt("HighestUnlockedLevel", 0) != 12 || store.hasKey("musicOnOrOff")) lost("a write did not read back");
    }
    // The writes of a store that said nothing were durable.
    const int saidBefore = complaints.lines;
    engine::Store again;
    const bool persistent = again.open(file);
    if (saidBefore == 0 && persistent && complaints.lines == 0 && again.getInt("HighestUnlockedLevel", 0) != 12)
        lost("a saved value was not there when the store was opened again");
    return 0;
}
