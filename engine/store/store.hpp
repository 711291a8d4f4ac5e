#pragma once
// The player's saved settings and progress: a key-to-integer store on SQLite.
//
// One table, kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL), in one file (the
// game uses dataDir()/"store.db"). The whole table is read into memory when the
// store opens, so reads never touch the disk; every write goes to memory at
// once and then to the file in one commit, durable when it returns. Writes made
// while a Transaction lives reach the file together in one commit when it
// ends: all of them or none, whatever happens to the process.
//
// Three kinds of write: setInt() stores a value as it is (a setting);
// raiseInt() only ever raises what is stored (progress: the highest level, an
// owned skin); addInt() changes what is stored by an amount (the balance). So
// two copies of the game on one folder never take back what the other saved.
//
// The store never stops the game:
// - a damaged file (not a database, fails the integrity check, holds other tables,
//   an empty file, cannot be opened, not a regular file or a symbolic link) is
//   renamed to "<name>.damaged-<YYYYMMDD-HHMMSS>" (with "-2", "-3", ... when that
//   name is taken) together with its -wal/-shm/-journal files, a fresh store is
//   created, and one line is logged naming both files; a -wal/-shm/-journal
//   that is not a regular file is moved aside the same way;
// - when no file can be used at all, one line is logged and the store runs from
//   memory only for this session;
// - a write that fails (disk full, read-only folder or file) logs one line
//   naming the key; the value is kept in memory so the session plays on;
// - a write refused because another process holds the file waits no more than
//   a few milliseconds: it stays pending and goes in with the next commit, at
//   the next retryPending() or at close(), whichever comes first once the file
//   is free; a file that is locked when it is opened is read and written as soon
//   as it is free (its values merged under what this session changed).
// A process killed at any moment leaves every key at its old or new value.
//
// Several processes may share one file (two copies of the game started at
// once): they open it one at a time under the folder's lock, and a new store
// appears under its name complete or not at all and never replaces one that
// is there.
//
// Main thread only.
#include <chrono>
#include <climits>
#include <cstdint>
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

    // Stores `value` as it is.
    void setInt(std::string_view key, int value);
    // Stores the greater of `value` and what is stored (a key that is absent,
    // or not a 32-bit integer, takes `value`).
    void raiseInt(std::string_view key, int value);
    // Adds `delta` to what is stored, or to `absent` where the key is absent
    // (or not a 32-bit integer); a value below `floor` counts as `floor`, and
    // the sum stops at the ends of the int range.
    void addInt(std::string_view key, int delta, int absent, int floor = INT_MIN);
    void deleteKey(std::string_view key);
    void deleteAll();

    // Reads `key` again from the file (another copy of the game may have
    // changed it) and returns it; `defaultValue` when it is absent. Without a
    // file, or while the file is locked, it returns what memory holds.
    int refresh(std::string_view key, int defaultValue);

    // Writes made while one lives reach the file in one commit when the
    // outermost ends. The store must outlive it.
    class Transaction {
    public:
        explicit Transaction(Store& store) : store_(store) { ++store_.openTransactions_; }
        ~Transaction() {
            if (--store_.openTransactions_ == 0) store_.commitPending();
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Store& store_;
    };

    // Tries again, without waiting, to write what a lock refused (or to open a
    // file that was locked at open); at most every 100 ms, and nothing at all
    // when nothing waits. Called once a frame.
    void retryPending();
    // Changes waiting for the file (refused by a lock, or made in a transaction
    // that has not ended).
    std::size_t pendingWrites() const { return pending_.size(); }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    using Values = std::unordered_map<std::string, int, KeyHash, std::equal_to<>>;

    enum class Kind : unsigned char { Set, Raise, Add, Erase, EraseAll };
    // One change on its way to the file.
    struct Write {
        Kind kind;
        std::string key;
        int value = 0;   // the value, the floor or the amount
        int absent = 0;  // Add: what an absent key counts as
        int floor = 0;   // Add: the least the value before it counts as
    };

    // How attaching to the file went.
    enum class Attached { Yes, Locked, No };

    static void apply(Values& values, const Write& write);
    void record(Write write);
    // The stored value of `key` (nothing when absent or not an int); `rc` is
    // SQLITE_OK when it could be read.
    std::optional<int> readStored(std::string_view key, int& rc);
    // Opens file_ and merges its values under the pending writes.
    Attached attachFile(int waitMs);
    bool prepareWrites();
    // Commits every pending write in one transaction, waiting up to `waitMs`
    // for another process. True when nothing is left pending.
    bool commitPending(int waitMs = kFrameWaitMs);
    // Runs one pending write inside the open transaction; SQLite's code.
    int runWrite(const Write& write);
    std::string describePending() const;

    // How long a write made during a frame, or a retry, waits for another
    // process; how long close() keeps trying before it gives up.
    static constexpr int kFrameWaitMs = 2;
    static constexpr int kCloseWaitMs = 10000;

    Values values_;
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* raise_ = nullptr;
    sqlite3_stmt* add_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    sqlite3_stmt* readOne_ = nullptr;

    std::vector<Write> pending_;
    int openTransactions_ = 0;
    bool lockedAtOpen_ = false;  // the file is there but was locked: attach when it is free
    bool waiting_ = false;       // a lock refused the pending writes
    bool waitLogged_ = false;
    std::chrono::steady_clock::time_point waitingSince_{}, nextRetry_{};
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
