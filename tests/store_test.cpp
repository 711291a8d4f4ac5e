// The key-to-integer store and the data folder it lives in.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/services/analytics.hpp"
#include "engine/services/notifications.hpp"
#include "engine/services/paths.hpp"
#include "engine/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Store;

// A folder of its own for one test, removed at the end.
class TempDir {
public:
    // The process id keeps parallel test processes apart, the counter keeps folders within one
    // process apart, and the random number guards against a folder left by an earlier run whose
    // process id has come round again.
    TempDir() {
        static int counter = 0;
        std::random_device rd;
        path_ = fs::temp_directory_path() /
                ("crumblo-store-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
                 std::to_string(rd()));
        fs::create_directories(path_);
    }
    // Some tests take the write permission off the folder, and then its contents could not be
    // deleted, so the owner's rights are added back first. The error_code overloads keep a failed
    // clean-up from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the original is still in
    // use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, the same
// as an empty file, so callers that care about the difference check existence separately.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the bytes are out of its buffer
// before a Store opens the file.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The generator's output is fixed by the C++ standard for a given seed, so the same garbage
// appears on every run and a failure can be repeated.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// The files the store moved aside in `dir` (not their companions).
std::vector<fs::path> movedAside(const fs::path& dir) {
    // The pattern asks for eight date digits, six time digits and an optional counter. regex_match
    // needs the whole name to fit, which is what leaves out companions ending in "-wal".
    static const std::regex name(R"(store\.db\.damaged-\d{8}-\d{6}(-\d+)?)");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
    return found;
}

// Goes through plain SQLite to make files the Store would not write itself. sqlite3_open creates a
// missing file and opens an existing one, so this also serves to insert rows into a finished
// store. A failed ASSERT leaves only this function, so a caller has to ask HasFatalFailure() if it
// must stop too.
void makeDatabase(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Runs `body` in a forked child and returns what it returned ("" means all
// went well). The child never returns into the test runner.
std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // An exception must not leave this block: it would unwind into the child's copy of the
        // test runner, which would then go on running tests. It is turned into a report instead.
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("exception: ") + e.what();
        }
        std::size_t done = 0;
        // write() may accept fewer bytes than asked, so the rest is sent in further calls until
        // the report is out or the pipe fails.
        while (done < result.size()) {
            ssize_t n = ::write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The report is read to its end before waiting for the child. The other way round, a report
    // larger than the pipe's buffer would block the child in write() while the parent waited for
    // its exit. End-of-file arrives because the parent has closed its own write end.
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal, such as the alarm of a hanging test, may leave an empty report,
    // which would read as success; its exit status is what gives it away.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " [child did not exit cleanly]";
    return result;
}

// Permission checks do not apply to root, so a test that needs them runs its
// child as the unprivileged "nobody" and hands it the files first.
constexpr uid_t kNobody = 65534;
// The effective user id is the one that counts, as it decides whether permission checks apply.
bool isRoot() { return ::geteuid() == 0; }
// Does nothing without root, because the child then runs as the same user that already owns the
// files.
void giveToChild(const fs::path& p) {
    if (isRoot()) {
        EXPECT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
    }
}
// The order matters: groups and group id are dropped while the process is still root, since after
// setuid() it no longer has the right to change them. An empty string means success, as inChild()
// expects from its body.
std::string becomeUnprivileged() {
    if (!isRoot()) return "";
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return "could not drop root";
    return "";
}

// A file system that can be made full: wraps the default SQLite VFS and fails
// every write with SQLITE_FULL while `full` is set.
struct FullDiskVfs {
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline bool full = false;

    // SQLite allocates one block per open file and sees it as `base`, which must stay the first
    // member for the casts to hold. The real file system's own file object lies in the same block
    // directly behind this struct, and `inner` points to it.
    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };
    static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
        int rc = real->xOpen(real, name, file->inner, flags, outFlags);
        // The wrapper's methods are set only after a successful open. A null pMethods tells SQLite
        // that there is nothing to close.
        file->base.pMethods = rc == SQLITE_OK ? &methods : nullptr;
        return rc;
    }

    // Makes it the default VFS (in a child process only).
    static void install() {
        // The default has to be looked up before this one is registered, or `real` would find the
        // wrapper itself. Copying it keeps its path, delete and time functions; only the name, the
        // size and the open call change.
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "full-disk";
        // Asks for room for both objects, this struct and the real file behind it; with less, the
        // real file system would write past the block.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
        vfs.xOpen = &open;
        // Version 2 includes the shared-memory methods that write-ahead logging needs. The
        // memory-mapped reads of version 3 are not forwarded, so SQLite must not be told of them.
        methods.iVersion = 2;
        methods.xClose = [](sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); };
        methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return inner(f)->pMethods->xRead(inner(f), b, n, o);
        };
        // Only writing is refused. Reads, locks and syncs still reach the real file, so a store on
        // the full disk can be opened and read as before.
        methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return full ? SQLITE_FULL : inner(f)->pMethods->xWrite(inner(f), b, n, o);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return inner(f)->pMethods->xTruncate(inner(f), s); };
        methods.xSync = [](sqlite3_file* f, int fl) { return inner(f)->pMethods->xSync(inner(f), fl); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return inner(f)->pMethods->xFileSize(inner(f), s); };
        methods.xLock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return inner(f)->pMethods->xCheckReservedLock(inner(f), r);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return inner(f)->pMethods->xFileControl(inner(f), op, a);
        };
        methods.xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
            return inner(f)->pMethods->xShmMap(inner(f), r, s, e, p);
        };
        methods.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
            return inner(f)->pMethods->xShmLock(inner(f), o, n, fl);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int d) { return inner(f)->pMethods->xShmUnmap(inner(f), d); };
        // The second argument makes this the default, so a Store picks it up without being told.
        // It stays registered for the rest of the process, hence the forked child.
        sqlite3_vfs_register(&vfs, 1);
    }
};

// --- reading and writing ------------------------------------------------------

TEST(StoreTest, AbsentKeysReadAsTheDefaultGiven) {
    TempDir dir;
    // Capturing starts before the open, because creating a store in an empty folder must itself
    // pass without a log line.
    engine::log::Capture log;
    Store s;
    ASSERT_TRUE(s.open(dir / "store.db"));
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.getInt("musicOnOrOff", 1), 1);
    EXPECT_EQ(s.getInt("totalCoins", 0), 0);
    // An unusual default shows that the caller's value comes back, not a built-in 0 or 1.
    EXPECT_EQ(s.getInt("isSkinsUnlocked3", -7), -7);
    EXPECT_FALSE(s.hasKey("HighestUnlockedLevel"));
    EXPECT_TRUE(fs::is_regular_file(dir / "store.db"));
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
}

TEST(StoreTest, ValuesSurviveReopening) {
    struct Entry {
        std::string key;
        int value;
    };
    // The keys cover what could go wrong on the way to SQL: quotes and a whole statement,
    // non-ASCII text, the empty key, a shared prefix and 2000 characters. The values include 0 and
    // both ends of the int range.
    const std::vector<Entry> entries = {
        {"totalCoins", 0},
        {"HighestUnlockedLevel", INT_MAX},
        {"below", INT_MIN},
        {"isSkinsUnlocked1", 1},
        {"isSkinsUnlocked10", 0},  // shares a prefix with the one above
        {"it's a \"key\"'); DROP TABLE kv; --", 7},
        {"ключ ✓", -5},
        {"", 42},
        {std::string(2000, 'k'), 3},
    };
    TempDir dir;
    {
        Store s;
        ASSERT_TRUE(s.open(dir / "store.db"));
        s.setInt("overwritten", 1);
        s.setInt("deleted", 1);
        for (const auto& e : entries) s.setInt(e.key, e.value);
        s.setInt("overwritten", 2);
        s.deleteKey("deleted");
        // Deleting an absent key is allowed and must leave the other entries alone.
        s.deleteKey("never there");
        EXPECT_EQ(s.getInt("overwritten", 0), 2);
        EXPECT_FALSE(s.hasKey("deleted"));
    }
    engine::log::Capture log;
    Store s;
    ASSERT_TRUE(s.open(dir / "store.db"));
    for (const auto& e : entries) {
        EXPECT_TRUE(s.hasKey(e.key)) << e.key;
        // 999 is not among the stored values, so a missing key cannot pass by returning the
        // default.
        EXPECT_EQ(s.getInt(e.key, 999), e.value) << e.key;
    }
    EXPECT_EQ(s.getInt("overwritten", 0), 2);
    EXPECT_FALSE(s.hasKey("deleted"));
    // "isSkinsUnlocked" is a prefix of two stored keys but not a key itself, so lookups must match
    // the whole name.
    EXPECT_FALSE(s.hasKey("isSkinsUnlocked"));

    s.deleteAll();
    EXPECT_FALSE(s.hasKey("totalCoins"));
    // Opened while `s` is still alive, so the emptied state has to come from the file and not from
    // memory that `s` clears or a flush when it closes.
    Store again;
    ASSERT_TRUE(again.open(dir / "store.db"));
    for (const auto& e : entries) EXPECT_FALSE(again.hasKey(e.key)) << e.key;
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
}

TEST(StoreTest, WritesOfAnotherProcessAreReadAtOpen) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    // The Store is destroyed when the body returns, before the child leaves through _exit(), which
    // would skip the destructors of anything still alive.
    const std::string childFailure = inChild([&]() -> std::string {
        Store s;
        if (!s.open(file)) return "child could not open";
        s.setInt("totalCoins", 120);
        s.setInt("HighestUnlockedLevel", 7);
        return "";
    });
    EXPECT_EQ(childFailure, "");
    Store s;
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("totalCoins", 0), 120);
    EXPECT_EQ(s.getInt("HighestUnlockedLevel", 1), 7);
}

TEST(StoreTest, ProcessWideStoreCanBeSwappedForATest) {
    Store& builtin = engine::store();
    EXPECT_EQ(&engine::store(), &builtin);
    Store mine;
    // The process-wide store is switched by address, so the built-in one must be put back before
    // the local `mine` goes out of scope.
    engine::setStore(&mine);
    EXPECT_EQ(&engine::store(), &mine);
    engine::store().setInt("totalCoins", 3);  // in memory: `mine` is not opened
    EXPECT_EQ(mine.getInt("totalCoins", 0), 3);
    engine::setStore(nullptr);
    EXPECT_EQ(&engine::store(), &builtin);
}

// --- damaged files --------------------------------------------------------------

struct DamageCase {
    const char* name;
    // Damages `file`; returns the bytes that must survive in the moved-aside
    // file (nothing for a folder).
    std::function<std::optional<std::string>(const fs::path& file)> damage;
    bool withWal = false;  // a garbage -wal sits next to it and must travel along
};

// gtest looks this up when it prints a parameter; without it the failure message would show the
// struct's raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class StoreDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(StoreDamageTest, IsMovedAsideAndReplacedByAFreshStore) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    std::optional<std::string> bytes = GetParam().damage(file);
    // A failed ASSERT inside makeDatabase() ends only that function, so the test stops here and
    // does not judge a file that was never prepared.
    if (HasFatalFailure()) return;
    const std::string wal = randomBytes(3000, 99);
    // The garbage log is written after the main file, so that the store meets both together when
    // it opens.
    if (GetParam().withWal) writeBytes(dir / "store.db-wal", wal);

    engine::log::Capture log;
    {
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_EQ(s.getInt("totalCoins", 5), 5);
        EXPECT_FALSE(s.hasKey("HighestUnlockedLevel"));
        s.setInt("totalCoins", 9);
    }
    auto aside = movedAside(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    // The single line must name both paths, the original and the new one, so that a player can
    // find the file again.
    ASSERT_EQ(log.lines().size(), 1u) << joined(log.lines());
    EXPECT_NE(log.lines()[0].find(file.string()), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(aside[0].string()), std::string::npos) << log.lines()[0];
    // An exact comparison means the store may not change the damaged file before moving it. A
    // folder gives no bytes to compare, so for that case only the move is checked.
    if (bytes) {
        EXPECT_EQ(bytesOf(aside[0]), *bytes);
    }
    if (GetParam().withWal) {
        EXPECT_EQ(bytesOf(aside[0].string() + "-wal"), wal);
        // Whether or not a new log exists by now, it must differ from the old one; a missing file
        // reads as empty and passes too.
        EXPECT_NE(bytesOf(dir / "store.db-wal"), wal);
    }

    // The fresh store is sound: it keeps what was written and opens quietly.
    log.clear();
    Store s;
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("totalCoins", 0), 9);
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
    // Still one file moved aside: reopening the fresh store did not take it for damaged.
    EXPECT_EQ(movedAside(dir.path()).size(), 1u);
}

std::optional<std::string> garbage(const fs::path& file) {
    std::string bytes = randomBytes(8192, 7);
    writeBytes(file, bytes);
    return bytes;
}

// A real store with enough keys to span many pages, cut in half.
std::optional<std::string> truncatedStore(const fs::path& file) {
    {
        // The scope closes the store before its bytes are read, so they are those of a finished
        // database and not of one in use.
        Store s;
        EXPECT_TRUE(s.open(file));
        for (int i = 0; i < 600; ++i) s.setInt("isSkinsUnlocked" + std::to_string(i) + std::string(40, 'x'), i);
    }
    std::string bytes = bytesOf(file);
    // Eight pages of 4096 bytes are 32768, so half of the file still leaves over 16384 bytes. The
    // start of the file stays intact, which means the damage does not show in its header alone.
    EXPECT_GT(bytes.size(), 8 * 4096u);
    bytes.resize(bytes.size() / 2);
    writeBytes(file, bytes);
    return bytes;
}

// Builds a sound SQLite file whose contents do not fit the store, so opening it as a database
// works and the schema has to be looked at.
std::optional<std::string> databaseFrom(const fs::path& file, const char* sql) {
    makeDatabase(file, sql);
    return bytesOf(file);
}

// The last argument turns the case names into test names. gtest accepts only letters, digits and
// underscores there, and the names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreDamageTest,
    testing::Values(
        DamageCase{"GarbageBytes", garbage},
        DamageCase{"GarbageWithItsWal", garbage, true},
        DamageCase{"TruncatedStore", truncatedStore},
        DamageCase{"EmptyFile",
                   [](const fs::path& f) -> std::optional<std::string> {
                       // SQLite itself accepts a file of zero bytes as an empty database, so this
                       // case needs the store's own check. The empty string returned still asks
                       // for the comparison, unlike nullopt.
                       writeBytes(f, "");
                       return std::string();
                   }},
        DamageCase{"OtherTable",
                   [](const fs::path& f) {
                       return databaseFrom(f, "CREATE TABLE settings(name TEXT, v INTEGER); "
                                              "INSERT INTO settings VALUES('totalCoins', 5)");
                   }},
        DamageCase{"KvWithTextValues",
                   [](const fs::path& f) {
                       // The table and column names fit, but the value is declared and stored as
                       // text.
                       return databaseFrom(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value TEXT); "
                                              "INSERT INTO kv VALUES('totalCoins', 'lots')");
                   }},
        DamageCase{"KvWithATrigger",
                   [](const fs::path& f) {
                       // Here the table itself fits and only the trigger is wrong: it would empty
                       // the table after each insert, so every saved value would vanish.
                       return databaseFrom(f, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL); "
                                              "CREATE TRIGGER t AFTER INSERT ON kv BEGIN DELETE FROM kv; END");
                   }},
        DamageCase{"FolderInItsPlace",
                   [](const fs::path& f) -> std::optional<std::string> {
                       fs::create_directory(f);
                       writeBytes(f / "inside", "kept");
                       return std::nullopt;
                   }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(StoreTest, DamagedNameTakesTheNextCounterWhenTaken) {
    TempDir dir;
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 124 and 4 stand for May 2024, and the
    // name reads 20240501-090507.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 1;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    const fs::path file = dir / "store.db";
    const std::string base = file.string() + ".damaged-20240501-090507";
    EXPECT_EQ(engine::detail::damagedName(file, when), fs::path(base));
    writeBytes(base, "x");
    // The first name has no counter and the second ends in "-2", so there is no "-1".
    EXPECT_EQ(engine::detail::damagedName(file, when), fs::path(base + "-2"));
    writeBytes(base + "-2-wal", "x");  // a companion alone also takes the name
    EXPECT_EQ(engine::detail::damagedName(file, when), fs::path(base + "-3"));
}

// --- no usable file at all --------------------------------------------------------

struct MemoryOnlyCase {
    const char* name;
    // Returns the store's path; may prepare files. `unprivileged` says whether
    // the child must drop root for the case to mean anything.
    std::function<fs::path(const TempDir&)> prepare;
    bool unprivileged;
};

// Names the case in failure messages instead of dumping the struct.
void PrintTo(const MemoryOnlyCase& c, std::ostream* os) { *os << c.name; }

class StoreMemoryOnlyTest : public testing::TestWithParam<MemoryOnlyCase> {};

TEST_P(StoreMemoryOnlyTest, LogsOneLineAndPlaysOnFromMemory) {
    TempDir dir;
    const fs::path file = GetParam().prepare(dir);
    // A missing file is recorded as an empty string, and the comparison after the child runs only
    // if the file exists.
    const std::string before = fs::exists(file) ? bytesOf(file) : "";
    const bool unprivileged = GetParam().unprivileged;
    // Both cases run in a child, though only one drops root: giving up root cannot be undone, so
    // the test runner itself must not do it.
    const std::string childFailure = inChild([&]() -> std::string {
        if (unprivileged) {
            if (auto e = becomeUnprivileged(); !e.empty()) return e;
        }
        engine::log::Capture log;
        Store s;
        // open() reports false because there is no file behind the store, yet the object must stay
        // usable; the reads and writes below go to memory.
        if (s.open(file)) return "open claims a file";
        if (s.persistent()) return "persistent";
        if (log.lines().size() != 1) return "log lines:\n" + joined(log.lines());
        if (log.lines()[0].find(file.string()) == std::string::npos) return "line misses the file";
        s.setInt("totalCoins", 4);
        s.deleteKey("totalCoins");
        s.setInt("HighestUnlockedLevel", 3);
        if (s.getInt("HighestUnlockedLevel", 1) != 3 || s.hasKey("totalCoins")) return "memory lost a value";
        // Still the single line from open(): once the store is known to live in memory, writes to
        // it are not reported one by one.
        if (log.lines().size() != 1) return "writes logged:\n" + joined(log.lines());
        return "";
    });
    EXPECT_EQ(childFailure, "");
    if (fs::exists(file)) {
        EXPECT_EQ(bytesOf(file), before);
    }
    // A file that could not be replaced must stay where it is, with its bytes unchanged.
    EXPECT_TRUE(movedAside(dir.path()).empty());
}

// The first case also fixes a rule of open(): it does not create the missing folder above the
// file.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreMemoryOnlyTest,
    testing::Values(MemoryOnlyCase{"FolderMissing",
                                   [](const TempDir& d) { return d.path() / "not-there" / "store.db"; }, false},
                    MemoryOnlyCase{"DamagedInAFolderThatCannotBeWritten",
                                   [](const TempDir& d) {
                                       // The folder stays root's, so the unprivileged child cannot
                                       // write it; without root, take the write bit away.
                                       fs::path f = d / "store.db";
                                       writeBytes(f, randomBytes(5000, 3));
                                       if (!isRoot())
                                           fs::permissions(d.path(), fs::perms::owner_write, fs::perm_options::remove);
                                       return f;
                                   },
                                   true}),
    [](const testing::TestParamInfo<MemoryOnlyCase>& info) { return std::string(info.param.name); });

// --- writes that fail -------------------------------------------------------------

enum class Unwritable { DiskFull, ReadOnlyFolder, ReadOnlyFile };

// Serves both the printed parameter and the test's name, so the strings have to stay valid in
// gtest names. The return after the switch covers values outside the enumerators.
std::string nameOf(Unwritable kind) {
    switch (kind) {
        case Unwritable::DiskFull: return "DiskFull";
        case Unwritable::ReadOnlyFolder: return "ReadOnlyFolder";
        case Unwritable::ReadOnlyFile: return "ReadOnlyFile";
    }
    return "";
}
void PrintTo(Unwritable kind, std::ostream* os) { *os << nameOf(kind); }

class StoreUnwritableTest : public testing::TestWithParam<Unwritable> {};

TEST_P(StoreUnwritableTest, KeepsValuesInMemoryAndLogsEachFailedWrite) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    {
        // The store is created and filled before anything is made unwritable, and closed by the
        // scope, so the child finds two saved values to read.
        Store s;
        ASSERT_TRUE(s.open(file));
        s.setInt("a", 1);
        s.setInt("b", 2);
    }
    const Unwritable kind = GetParam();
    if (kind == Unwritable::ReadOnlyFolder) {
        // The child gets the file but not the folder, so the file itself stays writable while
        // SQLite cannot create its companion files beside it.
        giveToChild(file);
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    } else if (kind == Unwritable::ReadOnlyFile) {
        // The opposite of the case above: the child may create files in the folder, but the
        // store's own file has lost its write bits.
        giveToChild(dir.path());
        giveToChild(file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    const std::string childFailure = inChild([&]() -> std::string {
        if (kind != Unwritable::DiskFull) {
            if (auto e = becomeUnprivileged(); !e.empty()) return e;
        } else {
            // Must come before the Store opens its file, because files already open would not go
            // through the wrapper. Root does no harm in this case, as no permission is involved.
            FullDiskVfs::install();
        }
        engine::log::Capture log;
        Store s;
        if (!s.open(file)) return "open failed:\n" + joined(log.lines());
        if (!log.lines().empty()) return "open logged:\n" + joined(log.lines());
        if (s.getInt("a", 0) != 1 || s.getInt("b", 0) != 2) return "stored values not read";
        // Set only after the open and the first reads have succeeded. In the two permission cases
        // the wrapper is not installed, so the flag has no effect there, and in the disk case it
        // changes only the child's copy of the variable.
        FullDiskVfs::full = true;
        s.setInt("a", 10);
        s.setInt("c", 30);
        s.deleteKey("b");
        const auto& l = log.lines();
        // Three changes must give three lines, in the order of the changes and with the key in
        // quotes. This differs from a write refused by a lock, which waits without a log line.
        if (l.size() != 3) return "expected 3 lines:\n" + joined(l);
        if (l[0].find("\"a\"") == std::string::npos || l[1].find("\"c\"") == std::string::npos ||
            l[2].find("\"b\"") == std::string::npos)
            return "lines do not name the keys:\n" + joined(l);
        if (s.getInt("a", 0) != 10 || s.getInt("c", 0) != 30 || s.hasKey("b")) return "memory lost a change";
        return "";
    });
    EXPECT_EQ(childFailure, "");

    // The runner needs its rights back before it opens the store, or without root it would fail
    // for the same reason as the child.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    engine::log::Capture log;
    Store s;
    ASSERT_TRUE(s.open(file));
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
    // The old values must still stand: 1 and not 10, b still there and c absent. The child's
    // changes lived in its memory and ended with it.
    EXPECT_EQ(s.getInt("a", 0), 1);
    EXPECT_EQ(s.getInt("b", 0), 2);
    EXPECT_FALSE(s.hasKey("c"));
    EXPECT_TRUE(movedAside(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Store, StoreUnwritableTest,
                         testing::Values(Unwritable::DiskFull, Unwritable::ReadOnlyFolder, Unwritable::ReadOnlyFile),
                         [](const testing::TestParamInfo<Unwritable>& info) { return nameOf(info.param); });

// --- killed writer ------------------------------------------------------------------

// Forks a child that runs `child` (it reports through the file descriptor it
// is given), kills it after `delayUs` microseconds and returns its reports.
std::string reportsOfKilledChild(int delayUs, const std::function<void(int report)>& child) {
    int fds[2];
    if (::pipe(fds) != 0) return "";
    pid_t pid = ::fork();
    if (pid < 0) return "";
    if (pid == 0) {
        ::close(fds[0]);
        // Log lines of the killed child would otherwise mix with the test runner's output.
        engine::log::setStderrEnabled(false);
        // If the body returns, the child waits in pause() below, so it is still there when the
        // kill comes.
        child(fds[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Reading after the kill loses nothing, because what was written stays in the pipe until it is
    // read. A child that fills the pipe merely blocks in write(), and the kill ends that too.
    std::string reports;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) reports.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return reports;
}

// A child writes ever larger values to a few keys and reports each value once
// setInt() has returned; it is killed at a random moment. Every key must then
// hold the last value reported (the write was durable) or the one after it
// (written, not yet reported), and the store must open without complaint.
TEST(StoreTest, KilledWriterLeavesEveryKeyAtAValueItWrote) {
    constexpr int kKeys = 4;
    constexpr int kRounds = 24;
    const std::string keys[kKeys] = {"totalCoins", "HighestUnlockedLevel", "musicOnOrOff", "isSkinsUnlocked2"};
    TempDir dir;
    const fs::path file = dir / "store.db";
    // The seed differs on every run, so the kills fall at different moments over time; the trace
    // prints it with a failure.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(2000, 40000);
    int start[kKeys] = {};  // each key's value before the round (0 = absent)
    long progress = 0;

    for (int round = 0; round < kRounds; ++round) {
        const std::string reported = reportsOfKilledChild(delayUs(rng), [&](int report) {
            Store s;
            s.open(file);
            int value[kKeys];
            // The child goes on from the values left by the round before, so they keep rising
            // across all rounds on the same file.
            for (int k = 0; k < kKeys; ++k) value[k] = s.getInt(keys[k], 0);
            for (;;) {
                for (int k = 0; k < kKeys; ++k) {
                    s.setInt(keys[k], ++value[k]);
                    // A record is two ints, far below the size up to which a pipe write is atomic,
                    // so the kill cannot leave half of one in the pipe.
                    int record[2] = {k, value[k]};
                    if (::write(report, record, sizeof record) != sizeof record) ::_exit(1);
                }
            }
        });
        int acked[kKeys];
        // A key without a report in this round must still hold its old value or the next one, so
        // the comparison starts from the values before the round.
        std::copy(std::begin(start), std::end(start), std::begin(acked));
        int record[2];
        for (std::size_t at = 0; at + sizeof record <= reported.size(); at += sizeof record) {
            std::memcpy(record, reported.data() + at, sizeof record);
            ASSERT_TRUE(record[0] >= 0 && record[0] < kKeys);
            // Later reports overwrite earlier ones. If a key started at 10 and the child reported
            // 11 and 12, then 12 is kept here, and the file may hold 12 or 13.
            acked[record[0]] = record[1];
        }

        engine::log::Capture log;
        Store s;
        ASSERT_TRUE(s.open(file)) << "round " << round;
        EXPECT_TRUE(log.lines().empty()) << "round " << round << ":\n" << joined(log.lines());
        ASSERT_TRUE(movedAside(dir.path()).empty()) << "round " << round;
        for (int k = 0; k < kKeys; ++k) {
            int got = s.getInt(keys[k], 0);
            EXPECT_TRUE(got == acked[k] || got == acked[k] + 1)
                << "round " << round << " key " << keys[k] << ": " << got << ", last reported " << acked[k];
            // Adds up what the keys gained over all rounds. Without this sum the test would pass
            // even if each child had been killed before its first write.
            progress += got - start[k];
            start[k] = got;
        }
    }
    EXPECT_GT(progress, 0) << "the writer never got to write";
}

// --- several processes on one folder ---------------------------------------------------

// What a folder holds besides the store itself and its -wal/-shm files.
std::vector<std::string> strayFiles(const fs::path& dir) {
    // The -wal and -shm files are let through because SQLite keeps them beside a store that is
    // open, as it still is when the tests ask.
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "store.db" && name != "store.db-wal" && name != "store.db-shm") stray.push_back(name);
    }
    return stray;
}

// Forks `count` children that wait at a gate, opens the gate so that they all
// start at once, and returns what went wrong in any of them.
std::string atOnce(int count, const std::function<std::string(int child)>& body) {
    // The gate is a pipe nobody writes to. Each child blocks reading it until the last write end
    // is closed, and then they all see end-of-file together.
    int gate[2];
    if (::pipe(gate) != 0) return "pipe failed";
    std::vector<std::pair<pid_t, int>> children;  // pid, read end of its report
    for (int i = 0; i < count; ++i) {
        int report[2];
        if (::pipe(report) != 0) return "pipe failed";
        pid_t pid = ::fork();
        if (pid < 0) return "fork failed";
        if (pid == 0) {
            ::close(gate[1]);
            ::close(report[0]);
            char c;
            // A signal can interrupt the read, which is then repeated. End-of-file returns 0 and
            // ends the loop.
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            engine::log::setStderrEnabled(false);
            const std::string result = body(i);
            if (!result.empty() && ::write(report[1], result.data(), result.size()) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(report[1]);
        // The parent closed this report's write end just above, before the next fork. A later
        // child would otherwise inherit it, and the report would not end until that child had
        // exited as well.
        children.emplace_back(pid, report[0]);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child reads end-of-file at once
    std::string failures;
    // The children run side by side, but their reports are collected one after another; those not
    // yet read wait in their own pipes.
    for (auto [pid, fd] : children) {
        char buffer[1024];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) failures.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures += " [a child did not exit cleanly]";
    }
    return failures;
}

// Two copies of the game started together on a new data folder: each opens
// the store and saves its own progress. Nothing is lost, nothing is taken for
// damaged, and the folder holds the store alone.
TEST(StoreSharedFolderTest, CopiesStartedTogetherOnANewFolderKeepEveryWrite) {
    // A folder is new only once, so every round gets its own to repeat the race to create the
    // store.
    constexpr int kRounds = 10, kCopies = 4, kWrites = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const fs::path file = dir / "store.db";
        const std::string failures = atOnce(kCopies, [&](int copy) -> std::string {
            engine::log::Capture log;
            Store s;
            // A false result from open() would mean that this copy saved to memory alone, which
            // the later checks could not tell from a lost write.
            if (!s.open(file) || !s.persistent()) return "copy " + std::to_string(copy) + " runs from memory\n";
            // Several writes each, so that writers meet and wait their turn.
            for (int n = 1; n <= kWrites; ++n) s.setInt("copy" + std::to_string(copy), n * (copy + 1));
            // All copies set this one key, and the last to write wins. Which one that is stays
            // open, so the check below accepts 10, 20, 30 or 40 and nothing in between.
            s.setInt("totalCoins", 10 * (copy + 1));
            if (!log.lines().empty()) return "copy " + std::to_string(copy) + " logged:\n" + joined(log.lines());
            return "";
        });
        EXPECT_EQ(failures, "");
        engine::log::Capture log;
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
        for (int copy = 0; copy < kCopies; ++copy)
            EXPECT_EQ(s.getInt("copy" + std::to_string(copy), 0), kWrites * (copy + 1)) << "copy " << copy;
        const int coins = s.getInt("totalCoins", 0);
        EXPECT_TRUE(coins % 10 == 0 && coins >= 10 && coins <= 10 * kCopies) << coins;
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>());
    }
}

// A creator killed while it built a new store leaves its files behind under
// their building names. The next start clears them away; a store that is
// there keeps every value, and nothing is taken for damaged.
TEST(StoreSharedFolderTest, LeftoversOfAKilledCreatorAreClearedAway) {
    for (const bool goodStore : {true, false}) {
        SCOPED_TRACE(goodStore ? "beside a good store" : "with no store yet");
        TempDir dir;
        const fs::path file = dir / "store.db";
        // With a good store the saved 12 and 340 must come back; without one the defaults 1 and 0
        // show that nothing was taken from the leftovers.
        if (goodStore) {
            Store s;
            ASSERT_TRUE(s.open(file));
            s.setInt("HighestUnlockedLevel", 12);
            s.setInt("totalCoins", 340);
        }
        // Random bytes under a building name must be neither read as a store nor kept as damaged,
        // and a companion file has to go along with its main file.
        writeBytes(dir / "store.db.creating-4242-1", randomBytes(1500, 5));  // cut short
        writeBytes(dir / "store.db.creating-4242-1-wal", randomBytes(900, 6));
        writeBytes(dir / "store.db.creating", "");  // an older build's name
        engine::log::Capture log;
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
        EXPECT_EQ(s.getInt("HighestUnlockedLevel", 1), goodStore ? 12 : 1);
        EXPECT_EQ(s.getInt("totalCoins", 0), goodStore ? 340 : 0);
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>());
    }
}

// The first start on a new folder is killed at a random moment, creating
// included; the next start opens quietly and keeps what was saved.
TEST(StoreSharedFolderTest, FirstStartKilledAtAnyMomentLeavesAUsableFolder) {
    constexpr int kRounds = 20;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The delay starts at 0, so that some kills fall into the creation of the file, and reaches 8
    // ms, so that others come after the save.
    std::uniform_int_distribution<int> delayUs(0, 8000);
    int saved = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const fs::path file = dir / "store.db";
        const std::string reported = reportsOfKilledChild(delayUs(rng), [&](int report) {
            Store s;
            s.open(file);
            s.setInt("HighestUnlockedLevel", 2);
            // Reported only after setInt() has returned, so a report in hand means the level must
            // be found in the file.
            if (::write(report, "saved", 5) != 5) ::_exit(1);
        });

        engine::log::Capture log;
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
        // Without a report the level may or may not have been written, so nothing is asked of its
        // value; the folder must be usable either way.
        if (!reported.empty()) {
            EXPECT_EQ(s.getInt("HighestUnlockedLevel", 1), 2) << "a saved level was lost";
            ++saved;
        }
        EXPECT_EQ(strayFiles(dir.path()), std::vector<std::string>());
    }
    EXPECT_LT(saved, kRounds) << "no start was killed before it saved: the test checks nothing";
}

// --- changes of several writes, and locks held by other processes ----------------------

// A child buys over and over: each purchase takes one coin and adds one to a
// count of things owned, in one transaction. However the kill falls, the coins
// and the count always add up to what there was.
TEST(StoreTransactionTest, AKilledChangeLeavesAllOfItOrNothing) {
    // The starting sum is large so that the child does not run out of coins in the few
    // milliseconds it lives.
    constexpr int kRounds = 16, kStart = 100000;
    TempDir dir;
    const fs::path file = dir / "store.db";
    {
        Store s;
        ASSERT_TRUE(s.open(file));
        s.setInt("totalCoins", kStart);
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(3000, 30000);
    int owned = 0;
    for (int round = 0; round < kRounds; ++round) {
        reportsOfKilledChild(delayUs(rng), [&](int) {
            Store s;
            s.open(file);
            for (;;) {
                // The transaction ends with each pass of the loop, where its destructor commits
                // both changes together. Without it the kill could fall between the coin and the
                // count.
                Store::Transaction purchase(s);
                s.addInt("totalCoins", -1, 0);
                s.addInt("owned", 1, 0);
            }
        });
        engine::log::Capture log;
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
        // The rounds share one file, so the count keeps growing. With 250 owned, for example, the
        // coins must stand at 99750.
        owned = s.getInt("owned", 0);
        EXPECT_EQ(s.getInt("totalCoins", 0) + owned, kStart) << "round " << round << ": a purchase was cut in two";
    }
    EXPECT_GT(owned, 0) << "the child never got to buy";
}

// Nothing reaches the file before the outermost transaction ends.
TEST(StoreTransactionTest, NestedTransactionsCommitOnceAtTheOutermostEnd) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    Store s;
    ASSERT_TRUE(s.open(file));
    // Reads through a separate Store, which sees only what is committed in the file. The result -1
    // means the key is not there yet.
    auto stored = [&](const char* key) {
        Store other;
        other.open(file);
        return other.getInt(key, -1);
    };
    {
        Store::Transaction outer(s);
        s.setInt("a", 1);
        {
            Store::Transaction inner(s);
            s.addInt("b", 2, 0);
        }
        // The inner transaction has already ended here, yet the file must not show its change. `s`
        // itself sees the new value at once, and both writes, a and b, count as pending.
        EXPECT_EQ(stored("b"), -1);
        EXPECT_EQ(s.getInt("b", -1), 2);
        EXPECT_EQ(s.pendingWrites(), 2u);
    }
    // Only the end of the outer scope commits, and it brings both changes to the file together.
    EXPECT_EQ(s.pendingWrites(), 0u);
    EXPECT_EQ(stored("a"), 1);
    EXPECT_EQ(stored("b"), 2);
}

// What a raise and an addition make of each stored value, in memory and in
// the file alike: a value that is not a 32-bit integer counts as absent, and
// a sum stops at the ends of the int range.
TEST(StoreTransactionTest, RaisesAndAdditionsAgreeInMemoryAndInTheFile) {
    enum class Op { Raise, Add };
    struct Case {
        const char* name;
        const char* stored;  // an SQL value, or nullptr: absent
        Op op;
        int value, absent;
        int expected;
        int floor = INT_MIN;
    };
    // The floor applies to the stored value before the addition: -50 is lifted to 0, and 30 more
    // gives 30, while 50 less 30 gives 20 unaffected. The same holds for the default of an absent
    // key, so -10 becomes 0 and then 30. A sum past the int range stops at its end, as 2147483646
    // plus 5 does.
    const Case cases[] = {
        {"raise above", "2", Op::Raise, 4, 0, 4},
        {"raise below keeps", "9", Op::Raise, 4, 0, 9},
        {"raise absent", nullptr, Op::Raise, 4, 0, 4},
        {"raise over a huge value", "1099511627776", Op::Raise, 3, 0, 3},
        {"raise over text", "'lots'", Op::Raise, 3, 0, 3},
        {"add", "100", Op::Add, -30, 0, 70},
        {"add to absent", nullptr, Op::Add, 5, 10, 15},
        {"add to text", "'lots'", Op::Add, 5, 10, 15},
        {"add up to the top", "2147483646", Op::Add, 5, 0, INT_MAX},
        {"add down to the bottom", "-2147483647", Op::Add, -5, 0, INT_MIN},
        {"add over a value below the floor", "-50", Op::Add, 30, 0, 30, 0},
        {"add over a value above the floor", "50", Op::Add, -30, 0, 20, 0},
        {"add to absent below the floor", nullptr, Op::Add, 30, -10, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "store.db";
        {
            Store s;
            ASSERT_TRUE(s.open(file));
        }
        if (c.stored != nullptr) {
            // The Store has created the table by now, so plain SQL can put in values that setInt()
            // could not write, such as text or a number beyond 32 bits. SQLite keeps text that is
            // no number even in an INTEGER column.
            makeDatabase(file, (std::string("INSERT INTO kv VALUES('k', ") + c.stored + ")").c_str());
        }
        engine::log::Capture log;
        {
            Store s;
            ASSERT_TRUE(s.open(file));
            // raiseInt() takes no default for an absent key, so the `absent` field matters for
            // additions only.
            c.op == Op::Raise ? s.raiseInt("k", c.value) : s.addInt("k", c.value, c.absent, c.floor);
            EXPECT_EQ(s.getInt("k", -1), c.expected) << "in memory";
        }
        // The store above is closed by its scope, so this one reads the result the file holds,
        // which must equal the one computed in memory.
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_EQ(s.getInt("k", -1), c.expected) << "in the file";
    }
}

// Two copies of the game on one file: each one's coins and levels stay,
// whatever the other believed, and each reads back what is stored.
TEST(StoreSharedFolderTest, TwoCopiesNeverTakeBackWhatTheOtherSaved) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    // Both are opened before either writes, so each starts with its own picture of an empty store.
    Store a, b;
    ASSERT_TRUE(a.open(file));
    ASSERT_TRUE(b.open(file));
    a.addInt("totalCoins", 264, 0);
    a.raiseInt("HighestUnlockedLevel", 6);
    b.addInt("totalCoins", 107, 0);  // b still believes in 0 coins
    b.raiseInt("HighestUnlockedLevel", 4);
    // 264 and 107 make 371: the addition went onto the stored value, not onto b's own 0. Raising
    // the level to 4 leaves the 6 that a had saved.
    EXPECT_EQ(b.getInt("totalCoins", 0), 371);
    EXPECT_EQ(b.getInt("HighestUnlockedLevel", 1), 6);
    b.addInt("totalCoins", -71, 0);
    // getInt() answers from memory, so a still says 264 although the file holds 371 - 71 = 300.
    // refresh() is the call that goes to the file, and it gives the default for a key that is not
    // there.
    EXPECT_EQ(a.getInt("totalCoins", 0), 264) << "a has not looked yet";
    EXPECT_EQ(a.refresh("totalCoins", 0), 300);
    EXPECT_EQ(a.refresh("absent", 5), 5);

    Store c;
    ASSERT_TRUE(c.open(file));
    EXPECT_EQ(c.getInt("totalCoins", 0), 300);
    EXPECT_EQ(c.getInt("HighestUnlockedLevel", 1), 6);
}

// Another connection that holds the file: BEGIN EXCLUSIVE, as a program
// (or a second copy in the middle of its commit) would.
class Holder {
public:
    explicit Holder(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        // In write-ahead mode this lock keeps out other writers but lets readers in; in
        // rollback-journal mode it keeps out readers as well. The two lock tests below build on
        // that difference.
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }
    void release() {
        // May be called more than once: the connection is set to null after the first release, so
        // the destructor then has nothing left to do.
        if (db_ == nullptr) return;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }
    ~Holder() { release(); }
    // A copy would commit and close the same connection a second time.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// A write the lock refuses does not wait for it: it stays pending, later
// writes go on, and all of them land once the file is free, by whichever way
// comes first.
TEST(StoreLockTest, AWriteRefusedByALockStaysPendingAndLandsOnceItIsFree) {
    enum class Lands { AtTheNextWrite, AtARetry, AtClose };
    for (const Lands lands : {Lands::AtTheNextWrite, Lands::AtARetry, Lands::AtClose}) {
        SCOPED_TRACE(static_cast<int>(lands));
        TempDir dir;
        const fs::path file = dir / "store.db";
        {
            Store s;
            ASSERT_TRUE(s.open(file));
            s.setInt("totalCoins", 50);
        }
        engine::log::Capture log;
        {
            Store s;
            // Opened before the lock is taken, so the store knows the 50 coins and only its writes
            // are refused.
            ASSERT_TRUE(s.open(file));
            {
                Holder holder(file);
                s.setInt("isSkinsUnlocked1", 1);
                EXPECT_EQ(s.pendingWrites(), 1u) << "the write waited for the lock";
                s.addInt("totalCoins", 25, 0);
                EXPECT_EQ(s.pendingWrites(), 2u);
                // A retry while the lock is still held must leave both writes in the queue, and
                // the game goes on with the new values: 50 plus 25 reads as 75.
                s.retryPending();
                EXPECT_EQ(s.pendingWrites(), 2u);
                EXPECT_EQ(s.getInt("isSkinsUnlocked1", 0), 1);
                EXPECT_EQ(s.getInt("totalCoins", 0), 75);
            }
            // The holder's scope has ended, so the file is free. Each of the three ways must save
            // both waiting writes, not just the newest.
            switch (lands) {
                case Lands::AtTheNextWrite: s.setInt("musicOnOrOff", 0); break;
                case Lands::AtARetry:
                    ::usleep(150 * 1000);  // past the pause between retries
                    s.retryPending();
                    break;
                case Lands::AtClose: s.close(); break;
            }
            EXPECT_EQ(s.pendingWrites(), 0u);
        }
        // A write that waits for a lock is not a failed write, so nothing is logged on the way.
        EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
        Store s;
        ASSERT_TRUE(s.open(file));
        EXPECT_EQ(s.getInt("isSkinsUnlocked1", 0), 1);
        EXPECT_EQ(s.getInt("totalCoins", 0), 75);
        // This key is written only in the first variant; in the others it must read as the
        // default.
        EXPECT_EQ(s.getInt("musicOnOrOff", 1), lands == Lands::AtTheNextWrite ? 0 : 1);
    }
}

// A store in rollback-journal mode that another process holds when the game
// starts: no reader gets in. The session's changes wait, and once the file
// is free it is read, with those changes on top, and they are saved.
TEST(StoreLockTest, ARollbackJournalStoreLockedAtOpenIsReadAndSavedOnceItIsFree) {
    TempDir dir;
    const fs::path file = dir / "store.db";
    makeDatabase(file,
                 "PRAGMA journal_mode=DELETE; CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                 "INSERT INTO kv VALUES('totalCoins', 300), ('HighestUnlockedLevel', 6), ('vibrateOnOrOff', 0);");
    engine::log::Capture log;
    Store s;
    {
        Holder holder(file);
        // open() returns false with one log line because the file cannot be read yet, but the
        // store must remember the path for later.
        EXPECT_FALSE(s.open(file));
        ASSERT_EQ(log.lines().size(), 1u) << joined(log.lines());
        EXPECT_TRUE(log.contains(file.string()));
        // The store does not know the 300 coins yet, so the three changes have to be kept as what
        // they are, an addition, a raise and a set, and not as finished values.
        s.addInt("totalCoins", 40, 0);
        s.raiseInt("HighestUnlockedLevel", 3);
        s.setInt("musicOnOrOff", 0);
        EXPECT_EQ(s.pendingWrites(), 3u);
        s.retryPending();
        // The retry meets the same lock, so the store still runs from memory.
        EXPECT_FALSE(s.persistent());
    }
    ::usleep(150 * 1000);  // past the pause between retries
    s.retryPending();
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.pendingWrites(), 0u);
    // The file is read first and the waiting changes are applied on top: 300 plus 40 gives 340,
    // raising 6 to 3 keeps 6, and vibrateOnOrOff comes from the file as 0. Saving the bare session
    // values would have left 40 coins.
    EXPECT_EQ(s.getInt("totalCoins", 0), 340);
    EXPECT_EQ(s.getInt("HighestUnlockedLevel", 1), 6);
    EXPECT_EQ(s.getInt("vibrateOnOrOff", 1), 0);
    s.close();
    Store again;
    ASSERT_TRUE(again.open(file));
    EXPECT_EQ(again.getInt("totalCoins", 0), 340);
    EXPECT_EQ(again.getInt("HighestUnlockedLevel", 1), 6);
    EXPECT_EQ(again.getInt("musicOnOrOff", 1), 0);
    // A locked file must not be taken for a damaged one.
    EXPECT_TRUE(movedAside(dir.path()).empty());
}

// --- the data folder ------------------------------------------------------------------

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copies the old value into a string, since the pointer from getenv() may become invalid
        // once the variable is changed. The name is kept only as a pointer, so it must outlive the
        // object, as a literal does.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        // A variable that did not exist before is removed again, not left behind empty.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(StoreDataFolderTest, DefaultFollowsXdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expected;
    };
    // The XDG rules ask for an absolute path, so a relative value is ignored, and an empty one
    // counts as unset. In these cases the folder is derived from HOME.
    const Case cases[] = {
        {"/srv/data", "/srv/data/crumblo"},
        {nullptr, "/home/player/.local/share/crumblo"},
        {"", "/home/player/.local/share/crumblo"},
        {"relative/data", "/home/player/.local/share/crumblo"},
    };
    EnvVar home("HOME", "/home/player");
    for (const auto& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(engine::paths::defaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(StoreDataFolderTest, DataDirIsCreatedOnFirstUseOrLoggedWhenItCannotBe) {
    TempDir dir;
    engine::log::Capture log;
    const fs::path nested = dir / "a" / "b";
    // Two levels are missing below the test's folder, so both have to be created, and without a
    // log line.
    engine::paths::setDataDir(nested);
    EXPECT_EQ(engine::paths::dataDir(), nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());

    writeBytes(dir / "file", "x");
    const fs::path blocked = dir / "file" / "data";  // a file stands in the way
    engine::paths::setDataDir(blocked);
    EXPECT_EQ(engine::paths::dataDir(), blocked);
    // The second call must give the same path without logging again, which is why one line is
    // expected below for two calls.
    EXPECT_EQ(engine::paths::dataDir(), blocked);
    EXPECT_EQ(log.lines().size(), 1u) << joined(log.lines());
    EXPECT_TRUE(log.contains(blocked.string()));
    // The setting belongs to the whole process, so it is cleared before the folder it points into
    // is removed.
    engine::paths::setDataDir({});
}

// Something other than a plain file where a file of the data folder belongs:
// a symbolic link (to a file of the player's elsewhere) or a pipe. Whatever
// writes there never writes through the link and never waits on the pipe:
// the odd file is moved aside with one line and a plain file takes its place.
TEST(StoreDataFolderTest, ALinkOrAPipeWhereADataFileBelongsIsMovedAsideAndReplaced) {
    enum class Odd { Link, Pipe };
    enum class Writer { Analytics, Reminder, Store };
    struct Case {
        const char* name;  // in the data folder
        Writer writer;
        bool storeThere;  // a store with 3 coins stands beside it
    };
    // reminder.json.tmp is the name the scheduler writes to on its way to reminder.json. The
    // store's companion files are tried beside a filled store, so that losing its coins would
    // show.
    const Case cases[] = {
        {"analytics.jsonl", Writer::Analytics, false}, {"reminder.json.tmp", Writer::Reminder, false},
        {"store.db", Writer::Store, false},            {"store.db-wal", Writer::Store, true},
        {"store.db-journal", Writer::Store, true},     {"store.db-shm", Writer::Store, true},
    };
    for (const Case& c : cases) {
        for (const Odd odd : {Odd::Link, Odd::Pipe}) {
            SCOPED_TRACE(std::string(c.name) + (odd == Odd::Link ? " as a link" : " as a pipe"));
            TempDir dir, elsewhere;
            const fs::path victim = elsewhere / "notes.txt";
            writeBytes(victim, "the player's own file");
            if (c.storeThere) {
                Store s;
                ASSERT_TRUE(s.open(dir / "store.db"));
                // The store is closed by its scope before the odd file is made. SQLite removes the
                // companion files when the last connection closes, so their names are free for the
                // link or the pipe.
                s.setInt("totalCoins", 3);
            }
            const fs::path oddFile = dir / c.name;
            if (odd == Odd::Link) {
                fs::create_symlink(victim, oddFile);
            } else {
                // Opening a pipe normally blocks until somebody opens its other end, which is how
                // a writer that does not check the file first would hang.
                ASSERT_EQ(::mkfifo(oddFile.c_str(), 0644), 0);
            }
            // A hang shows as the child killed by its alarm.
            const std::string failure = inChild([&]() -> std::string {
                ::alarm(20);
                engine::log::Capture log;
                switch (c.writer) {
                    case Writer::Analytics: {
                        engine::services::FileAnalytics a(oddFile);
                        a.initialise();
                        a.progressionEvent(engine::services::ProgressionStatus::Start, "1.0.0", "1");
                        break;
                    }
                    case Writer::Reminder:
                        engine::services::FileNotificationScheduler(dir / "reminder.json")
                            .schedule("Crumblo", "m", 60, "bell", {1, 1, 1, 1});
                        break;
                    case Writer::Store: {
                        Store s;
                        if (!s.open(dir / "store.db")) return "the store runs from memory:\n" + joined(log.lines());
                        // The odd file must not disturb the store beside it: 3 coins are expected
                        // where a store stood, and 0 where the odd file took the store's own
                        // place.
                        if (s.getInt("totalCoins", 0) != (c.storeThere ? 3 : 0)) return "the stored coins changed";
                        s.addInt("totalCoins", 4, 0);
                        break;
                    }
                }
                if (log.lines().size() != 1) return "log lines:\n" + joined(log.lines());
                if (log.lines()[0].find(oddFile.string()) == std::string::npos) return "the line misses the file";
                return "";
            });
            EXPECT_EQ(failure, "");
            EXPECT_EQ(bytesOf(victim), "the player's own file");
            int aside = 0;
            for (const auto& e : fs::directory_iterator(dir.path())) {
                const std::string n = e.path().filename().string();
                // Two forms of name are accepted for the moved file: its old name with something
                // after a dot, or the store's ".damaged-" form.
                if (n.rfind(std::string(c.name) + ".", 0) == 0 || n.find(".damaged-") != std::string::npos) {
                    // symlink_status() does not follow a link, so the moved file is judged by what
                    // it is itself. Opening it to look would block on a pipe.
                    const auto st = fs::symlink_status(e.path());
                    if (odd == Odd::Link ? fs::is_symlink(st) : fs::is_fifo(st)) ++aside;
                }
            }
            EXPECT_EQ(aside, 1) << "the odd file is not beside the new one";
            switch (c.writer) {
                case Writer::Analytics: EXPECT_NE(bytesOf(oddFile).find("\"start\""), std::string::npos); break;
                case Writer::Reminder:
                    EXPECT_TRUE(fs::is_regular_file(dir / "reminder.json"));
                    // The temporary name must be gone altogether. Asking through symlink_status()
                    // also catches a link that points nowhere, which a plain exists() would report
                    // as absent.
                    EXPECT_FALSE(fs::exists(fs::symlink_status(oddFile)));
                    break;
                case Writer::Store: {
                    Store s;
                    ASSERT_TRUE(s.open(dir / "store.db"));
                    // The 4 coins added in the child come on top of what was there: 3 plus 4 makes
                    // 7 beside a filled store, and 4 in a fresh one.
                    EXPECT_EQ(s.getInt("totalCoins", 0), c.storeThere ? 7 : 4);
                    break;
                }
            }
        }
    }
}

}  // namespace
