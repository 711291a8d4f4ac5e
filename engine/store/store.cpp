#include "engine/store/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"

// Journal choice: WAL with synchronous=FULL. A commit appends the changed pages
// to the -wal file and syncs that one file, so setInt() is durable when it
// returns at the cost of one fsync. The rollback journal with synchronous=FULL
// is just as safe but syncs the journal, the database and the folder on every
// commit: about three times slower here (0.3 ms against 0.9-1 ms per write on
// the development disk), and phone flash makes every extra sync dearer. WAL's
// one drawback for us, that a WAL database cannot be read in a folder where its
// -shm file cannot be created, is covered by the read-only fallback in
// attach().

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};
// Another copy of the game may have made the table a moment ago.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
// How long a write, or an open, waits for another process on the same folder
// before it gives up.
constexpr int kWaitMs = 5000;
constexpr std::string_view kBuildingMark = ".creating";

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    std::string s = p.string();
    s.append(suffix);
    return fs::path(std::move(s));
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Non-empty companion file (an unfinished WAL or rollback journal).
bool hasPendingJournal(const fs::path& file) {
    for (const char* suffix : {"-wal", "-journal"}) {
        std::error_code ec;
        auto size = fs::file_size(withSuffix(file, suffix), ec);
        if (!ec && size > 0) return true;
    }
    return false;
}

void syncFolder(const fs::path& file) {
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string percentEncoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// How an attempt to use a file went.
enum class Verdict {
    Ok,
    Damaged,      // the file is not a usable store: move it aside
    Denied,       // the file may be fine but cannot be opened for writing
    Unavailable,  // the file may be fine but cannot be used now (locked by another process, out of memory)
};

Verdict classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_INTERRUPT:
        case SQLITE_FULL:
            return Verdict::Unavailable;
        case SQLITE_IOERR:
            // A read that fails means bad bytes; other I/O errors (writing,
            // syncing, locking, shared memory) say nothing about the file.
            return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ || rc == SQLITE_IOERR_CORRUPTFS
                       ? Verdict::Damaged
                       : Verdict::Unavailable;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return Verdict::Denied;
        default:
            return Verdict::Damaged;  // NOTADB, CORRUPT, FORMAT, IOERR, ...
    }
}

struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& o) noexcept : db(std::exchange(o.db, nullptr)) {}
    Connection& operator=(Connection&& o) noexcept {
        std::swap(db, o.db);
        return *this;
    }
    ~Connection() {
        if (db != nullptr) sqlite3_close_v2(db);
    }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

struct Attempt {
    Verdict verdict = Verdict::Ok;
    std::string reason;
    Connection connection;
    bool readOnly = false;
    std::vector<std::pair<std::string, int>> values;
    int skipped = 0;  // rows whose value is not a 32-bit integer
};

Attempt fail(Verdict verdict, std::string reason) {
    Attempt a;
    a.verdict = verdict;
    a.reason = std::move(reason);
    return a;
}

Attempt failFrom(sqlite3* db, int rc) {
    return fail(classify(rc), db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// Checks that `db` is a sound store and reads its rows into `a`.
void inspect(sqlite3* db, Attempt& a) {
    auto failed = [&](int rc) {
        a.verdict = classify(rc);
        a.reason = sqlite3_errmsg(db);
    };
    {
        Statement check;
        // The full check, not the quick one: the quick check does not compare
        // the key index with the table, and a write through an index that
        // points at another row saves the value under the wrong key.
        int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check.s, nullptr);
        if (rc != SQLITE_OK) return failed(rc);
        std::string first;
        int rows = 0;
        while ((rc = sqlite3_step(check.s)) == SQLITE_ROW) {
            if (rows++ == 0) {
                const auto* text = sqlite3_column_text(check.s, 0);
                first = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            }
        }
        if (rc != SQLITE_DONE) return failed(rc);
        if (rows != 1 || first != "ok") {
            a.verdict = Verdict::Damaged;
            a.reason = "fails the integrity check: " + first;
            return;
        }
    }
    bool hasTable = false;
    {
        Statement objects;
        int rc = sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                    -1, &objects.s, nullptr);
        if (rc != SQLITE_OK) return failed(rc);
        while ((rc = sqlite3_step(objects.s)) == SQLITE_ROW) {
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(objects.s, 0));
            const auto* name = sqlite3_column_text(objects.s, 1);
            std::string nameText = name != nullptr ? reinterpret_cast<const char*>(name) : "";
            if (type == "table" && nameText == "kv") {
                hasTable = true;
            } else {
                a.verdict = Verdict::Damaged;
                a.reason = "wrong schema: it holds the " + type + " " + nameText;
                return;
            }
        }
        if (rc != SQLITE_DONE) return failed(rc);
    }
    if (!hasTable) {
        if (sqlite3_db_readonly(db, "main") == 1) {
            a.verdict = Verdict::Denied;
            a.reason = "it holds no table and cannot be written";
            return;
        }
        // A database with nothing in it yet (created by hand, or an earlier
        // run that stopped before its first commit): make it a store.
        int rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(rc);
    } else {
        Statement columns;
        int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &columns.s, nullptr);
        if (rc != SQLITE_OK) return failed(rc);
        // cid, name, type, notnull, dflt_value, pk
        int count = 0;
        bool good = true;
        while ((rc = sqlite3_step(columns.s)) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns.s, 1));
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(columns.s, 2));
            for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            bool notNull = sqlite3_column_int(columns.s, 3) != 0;
            bool key = sqlite3_column_int(columns.s, 5) == 1;
            if (count == 0) good = good && name == "key" && type == "TEXT" && key;
            if (count == 1) good = good && name == "value" && type == "INTEGER" && notNull && !key;
            ++count;
        }
        if (rc != SQLITE_DONE) return failed(rc);
        if (!good || count != 2) {
            a.verdict = Verdict::Damaged;
            a.reason = "wrong schema: the table kv has other columns";
            return;
        }
    }
    Statement rows;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &rows.s, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows.s, 0));
        sqlite3_int64 value = sqlite3_column_int64(rows.s, 1);
        if (key == nullptr || sqlite3_column_type(rows.s, 1) != SQLITE_INTEGER || value < INT_MIN || value > INT_MAX) {
            ++a.skipped;
            continue;
        }
        a.values.emplace_back(std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(rows.s, 0))),
                              static_cast<int>(value));
    }
    if (rc != SQLITE_DONE) return failed(rc);
}

// Opens an existing file with a read-only connection that never writes
// anything, not even a -shm file: for a folder or file we may not write.
Attempt attachReadOnly(const fs::path& file) {
    std::error_code ec;
    fs::path full = fs::absolute(file, ec);
    if (ec) full = file;
    std::string uri = "file:" + percentEncoded(full.string()) + "?mode=ro&immutable=1";
    Attempt a;
    int rc = sqlite3_open_v2(uri.c_str(), &a.connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return failFrom(a.connection.db, rc);
    sqlite3_extended_result_codes(a.connection.db, 1);
    inspect(a.connection.db, a);
    a.readOnly = true;
    return a;
}

// Opens an existing file, checks it and reads its rows.
Attempt attach(const fs::path& file) {
    Attempt a;
    int rc = sqlite3_open_v2(file.c_str(), &a.connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3* db = a.connection.db;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kWaitMs);
        // Until the file has passed the checks, closing must not write into it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        inspect(db, a);
    } else {
        a = failFrom(a.connection.db, rc);
    }
    if (a.verdict == Verdict::Ok && sqlite3_db_readonly(a.connection.db, "main") == 1) {
        // The file itself is read-only: SQLite fell back to reading it.
        a.readOnly = true;
    }
    if (a.verdict == Verdict::Denied && !hasPendingJournal(file)) {
        // Typically a WAL store in a folder we cannot write. With no unfinished
        // journal next to it, the file alone holds every committed value.
        Attempt ro = attachReadOnly(file);
        if (ro.verdict == Verdict::Denied) {
            ro.verdict = Verdict::Damaged;
            ro.reason = "cannot be opened: " + ro.reason;
        }
        return ro;
    }
    if (a.verdict != Verdict::Ok || a.readOnly) return a;

    sqlite3* db = a.connection.db;
    // Stores made by this code are WAL already. A file in rollback mode that
    // cannot switch now (disk full) stays in it: still safe with a FULL sync.
    // The WAL is folded back into the file every 100 pages, so it stays small.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=100", nullptr, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return a;
}

fs::path folderOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// The data folder's advisory lock, held while a store is opened: creating,
// checking and repairing the store happen one process at a time, so no copy
// of the game takes a store another is making for damaged, or moves aside a
// store another has just made. A process that dies lets go of it at once.
// Where the folder cannot be locked (or the holder hangs), the store opens
// without it: publishing a new store never replaces one that is there.
class FolderLock {
public:
    explicit FolderLock(const fs::path& file) {
        fd_ = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) return;
            ::usleep(1000);
        }
        held_ = true;
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

void removeWithCompanions(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    for (const char* suffix : kCompanions) fs::remove(withSuffix(p, suffix), ec);
}

// Files a creator killed half-way left behind ("store.db.creating-..." and
// their journals). Only while the folder lock is held: every living creator
// holds it, so whatever is there belongs to one that is gone.
void removeLeftovers(const fs::path& file) {
    const std::string prefix = file.filename().string() + std::string(kBuildingMark);
    std::error_code ec;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folderOf(file), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    for (const auto& p : found) fs::remove(p, ec);
}

// A name of this process's own to build a new store under.
fs::path buildingName(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    return withSuffix(file, std::string(kBuildingMark) + "-" + std::to_string(::getpid()) + "-" +
                                std::to_string(++counter));
}

enum class Creation { Made, AlreadyThere, Failed };

// Creates an empty store at `file` (which does not exist). It is built under
// a name of this process's own and then linked into place, so the store's
// name only ever shows a complete store, and a store another process put
// there first is kept (it is used instead).
Creation createFresh(const fs::path& file, std::string& why) {
    const fs::path building = buildingName(file);
    removeWithCompanions(building);
    {
        Connection c;
        int rc = sqlite3_open_v2(building.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc == SQLITE_OK) {
            std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; ") + kCreateTable;
            rc = sqlite3_exec(c.db, setup.c_str(), nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            why = c.db != nullptr ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc);
            c = Connection();
            removeWithCompanions(building);
            return Creation::Failed;
        }
        // Closing checkpoints the WAL into the file (with a sync) and deletes it.
        if (sqlite3_close(c.release()) != SQLITE_OK) {
            why = "could not close the new file";
            removeWithCompanions(building);
            return Creation::Failed;
        }
    }
    std::error_code ec;
    if (existsNoFollow(file)) {
        removeWithCompanions(building);
        return Creation::AlreadyThere;
    }
    // Journals left by a store that is gone would be applied to the new file.
    for (const char* suffix : kCompanions) fs::remove(withSuffix(file, suffix), ec);
    Creation result = Creation::Made;
    if (::link(building.c_str(), file.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            result = Creation::AlreadyThere;
        } else if (error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP) {
            // A file system without hard links: a plain rename, which the
            // folder lock keeps from meeting another creator.
            fs::rename(building, file, ec);
            if (ec) {
                why = ec.message();
                result = Creation::Failed;
            }
        } else {
            why = std::generic_category().message(error);
            result = Creation::Failed;
        }
    }
    removeWithCompanions(building);
    if (result == Creation::Made) syncFolder(file);
    return result;
}

// Renames `file` and its companions to the damaged name. Returns the new name
// of the main file, or nothing (with `why`) when it stays where it is.
std::optional<fs::path> moveAside(const fs::path& file, std::string& why) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    fs::path aside = detail::damagedName(file, local);
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    for (const char* suffix : kCompanions) {
        fs::path companion = withSuffix(file, suffix);
        if (!existsNoFollow(companion)) continue;
        fs::rename(companion, withSuffix(aside, suffix), ec);
        if (ec) fs::remove(companion, ec);  // must not meet the fresh store
    }
    return aside;
}

Store*& installed() {
    static Store* replacement = nullptr;
    return replacement;
}

}  // namespace

namespace detail {

fs::path damagedName(const fs::path& file, const std::tm& when) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
    std::string base = file.string() + ".damaged-" + stamp;
    for (int n = 1;; ++n) {
        fs::path candidate = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        bool taken = existsNoFollow(candidate);
        for (const char* suffix : kCompanions) taken = taken || existsNoFollow(withSuffix(candidate, suffix));
        if (!taken) return candidate;
    }
}

}  // namespace detail

Store::~Store() { close(); }

void Store::close() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(eraseAll_);
    upsert_ = erase_ = eraseAll_ = nullptr;
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Store::open(const std::filesystem::path& file) {
    close();
    values_.clear();
    file_ = file;
    const std::string name = file.string();
    const std::string memoryOnly = "; progress is kept for this session only";

    // Until this store is open, no other copy of the game on the folder
    // creates, checks or repairs it.
    const FolderLock lock(file);
    if (lock.held()) removeLeftovers(file);
    std::error_code ec;
    Creation creation = Creation::AlreadyThere;
    if (!fs::exists(fs::status(file, ec))) {
        std::string why;
        creation = createFresh(file, why);
        if (creation == Creation::Failed) {
            log::error("store: could not create " + name + " (" + why + ")" + memoryOnly);
            return false;
        }
    }
    Attempt a;
    if (creation == Creation::Made) {
        a = attach(file);
        if (a.verdict != Verdict::Ok) {
            log::error("store: could not open the new store " + name + " (" + a.reason + ")" + memoryOnly);
            return false;
        }
    } else {
        const auto status = fs::status(file, ec);
        if (!fs::is_regular_file(status)) {
            a = fail(Verdict::Damaged, "not a regular file");
        } else if (fs::file_size(file, ec) == 0 && !ec) {
            a = fail(Verdict::Damaged, "empty file");
        } else {
            a = attach(file);
        }
        if (a.verdict == Verdict::Damaged) {
            const std::string damaged = "store: " + name + " is damaged (" + a.reason + ")";
            a = Attempt();
            std::string why;
            auto aside = moveAside(file, why);
            if (!aside) {
                log::error(damaged + " and could not be moved aside (" + why + ")" + memoryOnly);
                return false;
            }
            const std::string moved = damaged + "; moved it to " + aside->string();
            if (createFresh(file, why) == Creation::Failed) {
                log::error(moved + ", but a new store could not be created (" + why + ")" + memoryOnly);
                return false;
            }
            a = attach(file);
            if (a.verdict != Verdict::Ok) {
                log::error(moved + ", but the new store could not be opened (" + a.reason + ")" + memoryOnly);
                return false;
            }
            log::warn(moved + " and started a new store");
        } else if (a.verdict != Verdict::Ok) {
            log::error("store: could not open " + name + " (" + a.reason + ")" + memoryOnly);
            return false;
        }
    }

    // The write statements stay prepared for the life of the connection. On a
    // read-only connection they prepare fine and fail at each write, which logs.
    db_ = a.connection.release();
    const char* sql[] = {
        "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        "DELETE FROM kv WHERE key = ?1",
        "DELETE FROM kv",
    };
    sqlite3_stmt** targets[] = {&upsert_, &erase_, &eraseAll_};
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK) {
            log::error("store: could not prepare writes to " + name + " (" + sqlite3_errmsg(db_) + ")" + memoryOnly);
            close();
            values_.clear();
            return false;
        }
    }
    values_.reserve(a.values.size());
    for (auto& [key, value] : a.values) values_.insert_or_assign(std::move(key), value);
    if (a.skipped > 0) {
        log::warn("store: " + name + " has " + std::to_string(a.skipped) +
                  " entries whose value is not a 32-bit integer; they read as their defaults");
    }
    return true;
}

int Store::getInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool Store::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::vector<std::pair<std::string, int>> Store::entries() const {
    std::vector<std::pair<std::string, int>> all(values_.begin(), values_.end());
    std::sort(all.begin(), all.end());
    return all;
}

namespace {

// Binds `key` as the first parameter. SQLite takes the length, so the view
// needs no terminator; it is only read during the step that follows.
void bindKey(sqlite3_stmt* statement, std::string_view key) {
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

}  // namespace

void Store::setInt(std::string_view key, int value) {
    if (auto it = values_.find(key); it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    if (db_ == nullptr) return;
    bindKey(upsert_, key);
    sqlite3_bind_int(upsert_, 2, value);
    if (auto error = runWrite(upsert_)) {
        log::error("store: could not save \"" + std::string(key) + "\" = " + std::to_string(value) + " in " +
                   file_.string() + " (" + *error + "); the value is kept for this session");
    }
}

void Store::deleteKey(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    if (db_ == nullptr) return;
    bindKey(erase_, key);
    if (auto error = runWrite(erase_)) {
        log::error("store: could not delete \"" + std::string(key) + "\" from " + file_.string() + " (" + *error +
                   "); it stays deleted for this session");
    }
}

void Store::deleteAll() {
    values_.clear();
    if (db_ == nullptr) return;
    if (auto error = runWrite(eraseAll_)) {
        log::error("store: could not delete every key from " + file_.string() + " (" + *error +
                   "); they stay deleted for this session");
    }
}

std::optional<std::string> Store::runWrite(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE) return std::nullopt;
    std::string message = sqlite3_errmsg(db_);
    // Disk full and I/O errors roll the transaction back on their own; make sure
    // nothing is left open whatever the error was.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return message;
}

Store& store() {
    static Store builtin;
    Store* replacement = installed();
    return replacement != nullptr ? *replacement : builtin;
}

void setStore(Store* replacement) { installed() = replacement; }

}  // namespace engine
