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
// How long an open waits for another copy of the game that is opening the
// same folder, and for another process that holds the file, before it gives
// up (a file still locked then is attached later; a write waits a few
// milliseconds at most: see Store).
constexpr int kWaitMs = 5000;
constexpr int kOpenBusyMs = 1000;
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
    bool locked = false;  // another process holds the file
};

bool isLock(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

Attempt fail(Verdict verdict, std::string reason) {
    Attempt a;
    a.verdict = verdict;
    a.reason = std::move(reason);
    return a;
}

Attempt failFrom(sqlite3* db, int rc) {
    Attempt a = fail(classify(rc), db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    a.locked = isLock(rc);
    return a;
}

// Checks that `db` is a sound store and reads its rows into `a`.
void inspect(sqlite3* db, Attempt& a) {
    auto failed = [&](int rc) {
        a.verdict = classify(rc);
        a.reason = sqlite3_errmsg(db);
        a.locked = isLock(rc);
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

// Opens an existing file, checks it and reads its rows, waiting up to
// `waitMs` for another process that holds it.
Attempt attach(const fs::path& file, int waitMs) {
    Attempt a;
    int rc = sqlite3_open_v2(file.c_str(), &a.connection.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3* db = a.connection.db;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, waitMs);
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
    FolderLock(const fs::path& file, int waitMs) {
        fd_ = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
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
        int rc = sqlite3_open_v2(building.c_str(), &c.db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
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

namespace {

// A -wal, -shm or -journal file that is a symbolic link, a pipe or anything
// else but a plain file would be followed, or hang the first read: it is moved
// aside (under the damaged name, beside nothing else) before SQLite looks.
// False, with `why`, when one stays in place.
bool clearOddCompanions(const fs::path& file, std::string& why) {
    for (const char* suffix : kCompanions) {
        const fs::path companion = withSuffix(file, suffix);
        std::error_code ec;
        const auto status = fs::symlink_status(companion, ec);
        if (ec || !fs::exists(status) || fs::is_regular_file(status)) continue;
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const fs::path aside = withSuffix(detail::damagedName(file, local), suffix);
        fs::rename(companion, aside, ec);
        if (ec) {
            why = companion.string() + " is not a regular file and could not be moved aside (" + ec.message() + ")";
            return false;
        }
        log::warn("store: " + companion.string() + " is not a regular file; moved it to " + aside.string());
    }
    return true;
}

// A value SQLite holds that reads as an int: an integer in range.
std::optional<int> intColumn(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 v = sqlite3_column_int64(s, column);
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Binds `key` as the first parameter. SQLite takes the length, so the view
// needs no terminator; it is only read during the step that follows.
void bindKey(sqlite3_stmt* statement, std::string_view key) {
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

// What a stored value counts as in a raise or an addition: an integer in the
// int range, else the given fallback (the value is absent or unreadable).
#define CRUMBLO_STORED_OR(fallback) \
    "CASE WHEN typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647 THEN value ELSE " fallback " END"

}  // namespace

Store::~Store() { close(); }

void Store::close() {
    if (!pending_.empty() || lockedAtOpen_) {
        // The last chance to save what a lock held back: keep trying a while.
        openTransactions_ = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
        while (!commitPending(250) && std::chrono::steady_clock::now() < giveUp) {
            if (db_ == nullptr) ::usleep(50 * 1000);
        }
        if (!pending_.empty()) {
            log::error("store: could not save " + describePending() + " in " + file_.string() +
                       " (another process kept it locked)");
        }
    }
    pending_.clear();
    lockedAtOpen_ = waiting_ = waitLogged_ = false;
    for (sqlite3_stmt** s : {&upsert_, &raise_, &add_, &erase_, &eraseAll_, &readOne_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Store::open(const std::filesystem::path& file) {
    close();
    values_.clear();
    file_ = file;
    return attachFile(kOpenBusyMs) == Attached::Yes;
}

Store::Attached Store::attachFile(int waitMs) {
    const fs::path& file = file_;
    const bool again = lockedAtOpen_;  // a later try at a file that was locked
    const std::string name = file.string();
    const std::string memoryOnly = "; progress is kept for this session only";
    auto giveUp = [&]() {
        lockedAtOpen_ = false;
        pending_.clear();
        return Attached::No;
    };

    // Until this store is open, no other copy of the game on the folder
    // creates, checks or repairs it. A later try does not wait for the lock.
    const FolderLock lock(file, again ? 0 : kWaitMs);
    if (again && !lock.held()) return Attached::Locked;
    if (lock.held()) removeLeftovers(file);
    std::error_code ec;
    Creation creation = Creation::AlreadyThere;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        std::string why;
        creation = createFresh(file, why);
        if (creation == Creation::Failed) {
            log::error("store: could not create " + name + " (" + why + ")" + memoryOnly);
            return giveUp();
        }
    }
    Attempt a;
    if (std::string why; !clearOddCompanions(file, why)) {
        log::error("store: could not open " + name + " (" + why + ")" + memoryOnly);
        return giveUp();
    }
    if (creation == Creation::Made) {
        a = attach(file, waitMs);
        if (a.verdict != Verdict::Ok) {
            log::error("store: could not open the new store " + name + " (" + a.reason + ")" + memoryOnly);
            return giveUp();
        }
    } else {
        const auto status = fs::symlink_status(file, ec);
        if (fs::is_symlink(status)) {
            a = fail(Verdict::Damaged, "a symbolic link");
        } else if (!fs::is_regular_file(status)) {
            a = fail(Verdict::Damaged, "not a regular file");
        } else if (fs::file_size(file, ec) == 0 && !ec) {
            a = fail(Verdict::Damaged, "empty file");
        } else {
            a = attach(file, waitMs);
        }
        if (a.verdict == Verdict::Damaged) {
            const std::string damaged = "store: " + name + " is damaged (" + a.reason + ")";
            a = Attempt();
            std::string why;
            auto aside = moveAside(file, why);
            if (!aside) {
                log::error(damaged + " and could not be moved aside (" + why + ")" + memoryOnly);
                return giveUp();
            }
            const std::string moved = damaged + "; moved it to " + aside->string();
            if (createFresh(file, why) == Creation::Failed) {
                log::error(moved + ", but a new store could not be created (" + why + ")" + memoryOnly);
                return giveUp();
            }
            a = attach(file, waitMs);
            if (a.verdict != Verdict::Ok) {
                log::error(moved + ", but the new store could not be opened (" + a.reason + ")" + memoryOnly);
                return giveUp();
            }
            log::warn(moved + " and started a new store");
        } else if (a.verdict == Verdict::Unavailable && a.locked) {
            // Another process holds the file (a rollback-journal store in the
            // middle of its write, or held on purpose): it is read, and the
            // session's changes saved, as soon as it lets go.
            if (!again) {
                log::warn("store: " + name + " is locked by another process; progress is read from it and saved in it "
                          "as soon as it is free");
            }
            lockedAtOpen_ = true;
            return Attached::Locked;
        } else if (a.verdict != Verdict::Ok) {
            log::error("store: could not open " + name + " (" + a.reason + ")" + memoryOnly);
            return giveUp();
        }
    }

    db_ = a.connection.release();
    if (!prepareWrites()) {
        log::error("store: could not prepare writes to " + name + " (" + sqlite3_errmsg(db_) + ")" + memoryOnly);
        giveUp();
        close();
        values_.clear();
        return Attached::No;
    }
    // What the file holds, with this session's changes (made while it was
    // locked) on top, in the order they were made.
    Values stored;
    stored.reserve(a.values.size());
    for (auto& [key, value] : a.values) stored.insert_or_assign(std::move(key), value);
    for (const Write& w : pending_) apply(stored, w);
    values_ = std::move(stored);
    lockedAtOpen_ = false;
    if (a.skipped > 0) {
        log::warn("store: " + name + " has " + std::to_string(a.skipped) +
                  " entries whose value is not a 32-bit integer; they read as their defaults");
    }
    if (again) log::info("store: " + name + " is free again; progress is read from it and saved in it");
    return Attached::Yes;
}

bool Store::prepareWrites() {
    // The write statements stay prepared for the life of the connection. On a
    // read-only connection they prepare fine and fail at each write, which logs.
    const char* sql[] = {
        "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
        "max(" CRUMBLO_STORED_OR("?2") ", ?2)",
        "INSERT INTO kv(key, value) VALUES(?1, max(-2147483648, min(2147483647, max(?4, ?3) + ?2))) "
        "ON CONFLICT(key) DO UPDATE SET value = "
        "max(-2147483648, min(2147483647, max(?4, " CRUMBLO_STORED_OR("?3") ") + ?2))",
        "DELETE FROM kv WHERE key = ?1",
        "DELETE FROM kv",
        "SELECT value FROM kv WHERE key = ?1",
    };
    sqlite3_stmt** targets[] = {&upsert_, &raise_, &add_, &erase_, &eraseAll_, &readOne_};
    for (std::size_t i = 0; i < std::size(sql); ++i) {
        if (sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

#undef CRUMBLO_STORED_OR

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

void Store::apply(Values& values, const Write& w) {
    auto it = values.find(w.key);
    switch (w.kind) {
        case Kind::Set:
        case Kind::Raise:
        case Kind::Add: {
            int value = w.value;
            if (w.kind == Kind::Raise && it != values.end()) value = std::max(it->second, w.value);
            if (w.kind == Kind::Add) {
                const int before = std::max(w.floor, it != values.end() ? it->second : w.absent);
                value = clampToInt(static_cast<long long>(before) + w.value);
            }
            if (it != values.end()) {
                it->second = value;
            } else {
                values.emplace(w.key, value);
            }
            break;
        }
        case Kind::Erase:
            if (it != values.end()) values.erase(it);
            break;
        case Kind::EraseAll:
            values.clear();
            break;
    }
}

void Store::record(Write write) {
    apply(values_, write);
    if (db_ == nullptr && !lockedAtOpen_) return;  // memory only
    pending_.push_back(std::move(write));
    commitPending();
}

void Store::setInt(std::string_view key, int value) { record({Kind::Set, std::string(key), value}); }

void Store::raiseInt(std::string_view key, int value) { record({Kind::Raise, std::string(key), value}); }

void Store::addInt(std::string_view key, int delta, int absent, int floor) {
    record({Kind::Add, std::string(key), delta, absent, floor});
}

void Store::deleteKey(std::string_view key) { record({Kind::Erase, std::string(key)}); }

void Store::deleteAll() { record({Kind::EraseAll, {}}); }

int Store::runWrite(const Write& w) {
    sqlite3_stmt* statement = nullptr;
    switch (w.kind) {
        case Kind::Set: statement = upsert_; break;
        case Kind::Raise: statement = raise_; break;
        case Kind::Add: statement = add_; break;
        case Kind::Erase: statement = erase_; break;
        case Kind::EraseAll: statement = eraseAll_; break;
    }
    if (w.kind != Kind::EraseAll) bindKey(statement, w.key);
    if (w.kind == Kind::Set || w.kind == Kind::Raise || w.kind == Kind::Add) sqlite3_bind_int(statement, 2, w.value);
    if (w.kind == Kind::Add) {
        sqlite3_bind_int(statement, 3, w.absent);
        sqlite3_bind_int(statement, 4, w.floor);
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc;
}

std::optional<int> Store::readStored(std::string_view key, int& rc) {
    bindKey(readOne_, key);
    rc = sqlite3_step(readOne_);
    std::optional<int> value;
    if (rc == SQLITE_ROW) {
        value = intColumn(readOne_, 0);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_reset(readOne_);
    return value;
}

bool Store::commitPending(int waitMs) {
    if (openTransactions_ > 0) return pending_.empty();
    if (db_ == nullptr) {
        if (!lockedAtOpen_ || attachFile(waitMs) != Attached::Yes) return pending_.empty();
    }
    if (pending_.empty()) return true;
    sqlite3_busy_timeout(db_, waitMs);
    // Every key the writes touch, read back before the commit: with raises and
    // additions the stored value is this copy's change on top of every other
    // copy's, and memory takes it.
    std::vector<std::pair<std::string, std::optional<int>>> after;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        for (const Write& w : pending_) {
            if ((rc = runWrite(w)) != SQLITE_DONE) break;
            if (w.kind == Kind::EraseAll) continue;
            if (std::none_of(after.begin(), after.end(), [&](const auto& a) { return a.first == w.key; }))
                after.emplace_back(w.key, std::nullopt);
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        for (auto it = after.begin(); rc == SQLITE_OK && it != after.end(); ++it)
            it->second = readStored(it->first, rc);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db_);
        // Disk full and I/O errors roll the transaction back on their own; make
        // sure nothing is left open whatever the error was.
        if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (isLock(rc)) {
            if (!waiting_) waitingSince_ = std::chrono::steady_clock::now();
            waiting_ = true;
            return false;
        }
        log::error("store: could not save " + describePending() + " in " + file_.string() + " (" + message +
                   "); the session goes on with the values in memory");
        pending_.clear();
        waiting_ = waitLogged_ = false;
        return true;
    }
    for (auto& [key, value] : after) {
        if (value) {
            values_.insert_or_assign(std::move(key), *value);
        } else if (auto it = values_.find(key); it != values_.end()) {
            values_.erase(it);
        }
    }
    pending_.clear();
    if (waitLogged_) log::info("store: the changes that waited are saved in " + file_.string());
    waiting_ = waitLogged_ = false;
    return true;
}

void Store::retryPending() {
    if ((pending_.empty() && !lockedAtOpen_) || openTransactions_ > 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextRetry_) return;
    nextRetry_ = now + std::chrono::milliseconds(100);
    if (commitPending(kFrameWaitMs) || !waiting_ || waitLogged_) return;
    if (now - waitingSince_ >= std::chrono::seconds(1)) {
        waitLogged_ = true;
        log::warn("store: " + file_.string() + " is locked by another process; " + describePending() +
                  " wait and are saved as soon as it is free");
    }
}

int Store::refresh(std::string_view key, int defaultValue) {
    if (db_ != nullptr && openTransactions_ == 0) {
        sqlite3_busy_timeout(db_, kFrameWaitMs);
        int rc = SQLITE_OK;
        const std::optional<int> stored = readStored(key, rc);
        if (rc == SQLITE_OK) {
            // Changes of this copy that have not reached the file stay on top.
            Values one;
            if (stored) one.emplace(std::string(key), *stored);
            for (const Write& w : pending_)
                if (w.kind == Kind::EraseAll || w.key == key) apply(one, w);
            auto it = values_.find(key);
            if (auto got = one.find(key); got != one.end()) {
                if (it != values_.end()) {
                    it->second = got->second;
                } else {
                    values_.emplace(std::string(key), got->second);
                }
            } else if (it != values_.end()) {
                values_.erase(it);
            }
        }
    }
    return getInt(key, defaultValue);
}

std::string Store::describePending() const {
    std::string out;
    for (const Write& w : pending_) {
        if (!out.empty()) out += ", ";
        const std::string key = "\"" + w.key + "\"";
        switch (w.kind) {
            case Kind::Set: out += key + " = " + std::to_string(w.value); break;
            case Kind::Raise: out += key + " = " + std::to_string(w.value) + " or more"; break;
            case Kind::Add:
                out += key + (w.value < 0 ? " - " : " + ") + std::to_string(std::abs(static_cast<long long>(w.value)));
                break;
            case Kind::Erase: out += "the deletion of " + key; break;
            case Kind::EraseAll: out += "the deletion of every key"; break;
        }
    }
    return out;
}

Store& store() {
    static Store builtin;
    Store* replacement = installed();
    return replacement != nullptr ? *replacement : builtin;
}

void setStore(Store* replacement) { installed() = replacement; }

}  // namespace engine
