#pragma once
// The player's saved settings and progress: a key-to-integer store on SQLite.
//
// One table, kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL), in one file (the
// game uses dataDir()/"store.db"). The whole table is read into memory when the
// store opens, so reads never touch the disk; every write goes to memory and
// then to the file, and is durable when it returns.
//
// The store never stops the game:
// - a damaged file (not a database, fails the integrity check, holds other tables,
//   an empty file, cannot be opened) is renamed to
//   "<name>.damaged-<YYYYMMDD-HHMMSS>" (with "-2", "-3", ... when that name is
//   taken) together with its -wal/-shm/-journal files, a fresh store is
//   created, and one line is logged naming both files;
// - when no file can be used at all, one line is logged and the store runs from
//   memory only for this session;
// - a write that fails (disk full, read-only folder or file) logs one line
//   naming the key; the value is kept in memory so the session plays on.
// A process killed at any moment leaves every key at its old or new value.
//
// Several processes may share one file (two copies of the game started at
// once): they open it one at a time under the folder's lock, a new store
// appears under its name complete or not at all and never replaces one that
// is there, and a write waits up to 5 s for another process's to finish.
//
// Main thread only.
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (or creates) the store at `file` and loads every key. Returns true
    // when the store is backed by a file (possibly a fresh one that replaced a
    // damaged file, possibly one that turned out read-only), false when it runs
    // from memory only. An open store is closed first; its keys are dropped.
    bool open(const std::filesystem::path& file);

    // Closes the file. The keys stay readable and writable in memory.
    void close();

    // True while a file backs the store.
    bool persistent() const { return db_ != nullptr; }
    // The file given to the last open(), empty before.
    const std::filesystem::path& file() const { return file_; }

    int getInt(std::string_view key, int defaultValue) const;
    bool hasKey(std::string_view key) const;
    // Every key and its value, in key order (a replay starts from them).
    std::vector<std::pair<std::string, int>> entries() const;

    void setInt(std::string_view key, int value);
    void deleteKey(std::string_view key);
    void deleteAll();

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    // Runs a prepared write whose parameters are bound. Returns SQLite's
    // message when it fails.
    std::optional<std::string> runWrite(sqlite3_stmt* statement);

    std::unordered_map<std::string, int, KeyHash, std::equal_to<>> values_;
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
};

// The store the game reads and writes. It is a built-in instance that runs from
// memory until the application opens it on its file at start-up.
Store& store();

// Makes store() return `replacement` (tests give each case a fresh store; the
// caller keeps it alive while it is installed). nullptr goes back to the
// built-in instance.
void setStore(Store* replacement);

namespace detail {
// The name a damaged `file` is moved to at local time `when`:
// "<name>.damaged-YYYYMMDD-HHMMSS", or with "-2", "-3", ... appended when that
// name or one of its -wal/-shm/-journal companions already exists.
std::filesystem::path damagedName(const std::filesystem::path& file, const std::tm& when);
}  // namespace detail

}  // namespace engine
