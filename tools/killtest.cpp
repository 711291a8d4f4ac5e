// The kill test: a game that is saving progress is killed (SIGKILL) at a
// random moment, again and again on one data folder, so any damage would
// pile up. After each kill the store must pass SQLite's integrity check, the
// next start must succeed without finding a damaged store, and the stored
// level and balance must never be below what the game had reported as saved.
//
// What counts as saved: the bot prints "level L: won ... C credited" after
// pressing next level, and that press has already written the balance
// (creditCollectedCoins) and, at the win itself, the next level; each write
// is durable when it returns. So a line on the pipe means level L+1 and C
// more coins are on disk. Lost runs' lines come before their coins are
// credited and count for nothing.
//
// Then kills inside a commit, right after SQLite ran one of its writes
// (tools/kill_on_write.cpp, loaded with LD_PRELOAD): inside a purchase (a
// store of 100,000 coins, the shop opened and skin 3 bought), after the
// balance's write and after the skin's, where the store must hold neither;
// and inside the bot's Nth level credit, where the balance must be exactly
// what the bot reported before it.
//
//   crumblo_killtest [--kills N] [--seed S] [--max-delay SECONDS] [--game PATH] [--dir FOLDER]
//
// Prints a line per damaged store or lost progress, then the totals; exits 1
// when there is any.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long the output of a killed game may take to run dry, and the longest
// a start of half a second may take.
constexpr double kDrainSeconds = 2.0;
constexpr double kStartSeconds = 60.0;

struct Options {
    int kills = 100;
    std::uint64_t seed = 1;
    double maxDelay = 1.5;  // a start, then several won levels
    fs::path game = CRUMBLO_BINARY;
    fs::path killer = CRUMBLO_KILL_ON_WRITE;
    fs::path dir;
};

// What the game reported as saved.
struct Saved {
    int level = 1;
    long long coins = 0;
};

// A child process with its stdout on a pipe (stderr to `errFile`).
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// `killAfterWrite` ("KEY:N"), when given, loads the killer into the child.
Child spawn(const std::vector<std::string>& args, const fs::path& errFile, const std::string& killAfterWrite = "",
            const fs::path& killer = {}) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err >= 0) ::dup2(err, 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (!killAfterWrite.empty()) {
            ::setenv("LD_PRELOAD", killer.c_str(), 1);
            ::setenv("CRUMBLO_KILL_AFTER_WRITE", killAfterWrite.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads "level L: won ... C credited" into `saved`.
void readLine(std::string_view line, Saved& saved) {
    int level = 0, credited = 0;
    const std::string text(line);
    if (std::sscanf(text.c_str(), "level %d: won in %*f s, %*d taps, %*d/%*d broken, %*d coins revealed, %d credited",
                    &level, &credited) == 2) {
        saved.level = std::max(saved.level, level + 1);
        saved.coins += credited;
    }
}

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Reads whole lines from `fd` until `deadline` or the end of the output;
// returns false at the end.
bool readUntil(int fd, Clock::time_point deadline, std::string& pending, Saved& saved) {
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready == 0) return true;
        if (ready < 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            readLine(std::string_view(pending).substr(0, nl), saved);
            pending.erase(0, nl + 1);
        }
    }
}

int waitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The store as the kill left it: checked on a copy (with its WAL), so the
// check itself repairs nothing the next start would have to.
struct Checked {
    bool exists = false;
    std::string integrity;  // "ok" when sound
    std::optional<int> level, coins;
    std::map<std::string, int> values;
};

Checked checkStore(const fs::path& dir, const fs::path& scratch) {
    Checked c;
    const fs::path file = dir / "store.db";
    if (!fs::exists(file)) return c;
    c.exists = true;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        fs::copy_file(fs::path(file.string() + suffix), scratch / (std::string("store.db") + suffix), ec);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((scratch / "store.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        c.integrity = std::string("cannot be opened: ") + sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return c;
    }
    auto each = [&](const char* sql, auto&& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            if (c.integrity.empty() || c.integrity == "ok") c.integrity = sqlite3_errmsg(db);
            return;
        }
        while (sqlite3_step(s) == SQLITE_ROW) row(s);
        sqlite3_finalize(s);
    };
    each("PRAGMA integrity_check", [&](sqlite3_stmt* s) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        if (c.integrity.empty()) c.integrity = text ? text : "";
    });
    each("SELECT key, value FROM kv", [&](sqlite3_stmt* s) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const int value = sqlite3_column_int(s, 1);
        c.values[key] = value;
        if (key == "totalCoins") c.coins = value;
        if (key == "HighestUnlockedLevel") c.level = value;
    });
    sqlite3_close_v2(db);
    return c;
}

int damagedFiles(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) ++n;
    return n;
}

bool mentionsDamage(const fs::path& errFile) {
    std::FILE* f = std::fopen(errFile.c_str(), "r");
    if (!f) return false;
    char line[4096];
    bool found = false;
    while (std::fgets(line, sizeof line, f)) found = found || std::strstr(line, "damaged") != nullptr;
    std::fclose(f);
    return found;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const char* v = argv[i + 1];
        if (flag == "--kills") o.kills = std::atoi(v);
        else if (flag == "--seed") o.seed = std::strtoull(v, nullptr, 10);
        else if (flag == "--max-delay") o.maxDelay = std::strtod(v, nullptr);
        else if (flag == "--game") o.game = v;
        else if (flag == "--dir") o.dir = v;
        else return std::nullopt;
    }
    if (argc % 2 == 0 || o.kills < 1 || !(o.maxDelay > 0)) return std::nullopt;
    return o;
}

// The tallies of a whole run.
struct Tally {
    int damaged = 0, lost = 0, failedStarts = 0, torn = 0;
    bool ok() const { return damaged == 0 && lost == 0 && failedStarts == 0 && torn == 0; }
};

// What every kill is followed by: the store as the kill left it must pass the
// integrity check, and the next start must succeed without finding it
// damaged. Returns the store as the kill left it.
Checked checkAfterKill(const std::string& label, const Options& o, const fs::path& data, const fs::path& scratch,
                       const fs::path& errFile, Tally& tally) {
    const bool damageSeen = mentionsDamage(errFile);
    const Checked c = checkStore(data, scratch);
    bool bad = false;
    if (c.exists && c.integrity != "ok") {
        std::printf("%s: the store fails the integrity check: %s\n", label.c_str(), c.integrity.c_str());
        bad = true;
    }
    Child next = spawn({o.game.string(), "--headless", "--seconds", "0.5", "--data-dir", data.string()}, errFile);
    std::string ignored;
    Saved none;
    const bool hung = readUntil(next.out, after(kStartSeconds), ignored, none);
    if (hung) ::kill(next.pid, SIGKILL);
    ::close(next.out);
    const int rc = waitExit(next.pid);
    if (rc != 0) {
        std::printf("%s: the next start exited with %d\n", label.c_str(), rc);
        ++tally.failedStarts;
    }
    if (damageSeen || mentionsDamage(errFile) || damagedFiles(data) > 0) {
        std::printf("%s: a start found the store damaged\n", label.c_str());
        bad = true;
    }
    if (bad) ++tally.damaged;
    // A damaged store stays aside and the count goes on from the fresh one.
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e.path());
    return c;
}

// A data folder holding a store with these values only.
void seedFolder(const fs::path& data, const std::map<std::string, int>& values) {
    fs::remove_all(data);
    fs::create_directories(data);
    sqlite3* db = nullptr;
    std::string sql = "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL);";
    for (const auto& [key, value] : values) sql += "INSERT INTO kv VALUES('" + key + "', " + std::to_string(value) + ");";
    if (sqlite3_open((data / "store.db").c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "could not seed %s: %s\n", data.c_str(), sqlite3_errmsg(db));
        std::exit(2);
    }
    sqlite3_close(db);
}

// Runs the game until it ends or is killed; returns how it ended and, in
// `saved`, what its bot reported.
int runToEnd(const std::vector<std::string>& args, const fs::path& errFile, const std::string& killAfterWrite,
             const Options& o, Saved& saved) {
    Child game = spawn(args, errFile, killAfterWrite, o.killer);
    std::string pending;
    if (readUntil(game.out, after(kStartSeconds), pending, saved)) ::kill(game.pid, SIGKILL);
    ::close(game.out);
    return waitExit(game.pid);
}

constexpr int kKilled = 128 + SIGKILL;

// Kills inside a purchase: skin 3 bought from a store of 100,000 coins, killed
// after the balance's write or after the skin's, before the commit. The
// store must hold the coins and no skin 3; a purchase left alone must take
// the price and give the skin (or the check would check nothing).
void purchaseKills(const Options& o, const fs::path& work, Tally& tally) {
    constexpr int kCoins = 100000;
    const fs::path data = work / "purchase", scratch = work / "check", errFile = work / "stderr.txt";
    auto buy = [&](const std::string& killAfterWrite) {
        seedFolder(data, {{"totalCoins", kCoins}});
        Saved none;
        return runToEnd({o.game.string(), "--headless", "--seconds", "3", "--press", "SkinShowBtnFunc@1", "--press",
                         "SkinSelectBtnFunc:3@2", "--data-dir", data.string()},
                        errFile, killAfterWrite, o, none);
    };
    const int untouched = buy("");
    const Checked paid = checkStore(data, scratch);
    const int skin = paid.values.count("isSkinsUnlocked3") ? paid.values.at("isSkinsUnlocked3") : 0;
    if (untouched != 0 || skin != 1 || paid.coins.value_or(kCoins) >= kCoins) {
        std::printf("purchase: the scripted purchase did not buy skin 3 (exit %d, %d coins, skin %d)\n", untouched,
                    paid.coins.value_or(-1), skin);
        ++tally.torn;
        return;
    }
    for (const char* at : {"totalCoins:1", "isSkinsUnlocked3:1"}) {
        const std::string label = std::string("purchase killed after the write of ") + at;
        const int rc = buy(at);
        if (rc != kKilled) {
            std::printf("%s: the game was not killed (exit %d)\n", label.c_str(), rc);
            ++tally.torn;
            continue;
        }
        const Checked c = checkAfterKill(label, o, data, scratch, errFile, tally);
        if (c.coins.value_or(-1) != kCoins || c.values.count("isSkinsUnlocked3") != 0) {
            std::printf("%s: half a purchase was saved: %d coins, skin 3 %s\n", label.c_str(), c.coins.value_or(-1),
                        c.values.count("isSkinsUnlocked3") ? "owned" : "not owned");
            ++tally.torn;
        }
    }
}

// Kills inside the bot's Nth level credit (the write of the balance, with the
// unlock in the same commit): the balance must be exactly what the bot
// reported before it, the level no lower.
void creditKills(const Options& o, const fs::path& work, int credits, Tally& tally) {
    const fs::path data = work / "credit", scratch = work / "check", errFile = work / "stderr.txt";
    for (int n = 1; n <= credits; ++n) {
        const std::string label = "level credit " + std::to_string(n) + " killed after its first write";
        seedFolder(data, {});
        Saved saved;
        const int rc = runToEnd({o.game.string(), "--headless", "--autoplay", "1000", "--seed",
                                 std::to_string(o.seed + static_cast<unsigned>(n)), "--data-dir", data.string()},
                                errFile, "totalCoins:" + std::to_string(n), o, saved);
        if (rc != kKilled) {
            std::printf("%s: the game was not killed (exit %d)\n", label.c_str(), rc);
            ++tally.torn;
            continue;
        }
        const Checked c = checkAfterKill(label, o, data, scratch, errFile, tally);
        if (c.coins.value_or(0) != saved.coins || c.level.value_or(1) < saved.level) {
            std::printf("%s: stored level %d and %d coins, reported before the kill: level %d and %lld coins\n",
                        label.c_str(), c.level.value_or(1), c.coins.value_or(0), saved.level, saved.coins);
            ++tally.torn;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: crumblo_killtest [--kills N] [--seed S] [--max-delay SECONDS] [--game PATH] [--dir FOLDER]\n");
        return 2;
    }
    const Options& o = *parsed;
    fs::path work = o.dir;
    if (work.empty()) {
        std::string name = (fs::temp_directory_path() / "crumblo-killtest-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        work = name;
    }
    const fs::path data = work / "data", scratch = work / "check", errFile = work / "stderr.txt";
    fs::create_directories(data);
    ::signal(SIGPIPE, SIG_IGN);

    std::mt19937_64 rng(o.seed);
    std::uniform_real_distribution<double> delay(0.0, o.maxDelay);
    Saved saved;
    Tally tally;
    int killedMidRun = 0;
    const auto began = Clock::now();
    for (int k = 1; k <= o.kills; ++k) {
        const std::string seed = std::to_string(o.seed * 1000003ull + static_cast<unsigned>(k));
        Child game = spawn({o.game.string(), "--headless", "--autoplay", "1000", "--seed", seed, "--data-dir",
                            data.string()},
                           errFile);
        std::string pending;
        const bool running = readUntil(game.out, after(delay(rng)), pending, saved);
        ::kill(game.pid, SIGKILL);
        if (running) ++killedMidRun;
        // Whatever it wrote before it died was written after its commit.
        readUntil(game.out, after(kDrainSeconds), pending, saved);
        ::close(game.out);
        waitExit(game.pid);

        const std::string label = "kill " + std::to_string(k);
        const Checked c = checkAfterKill(label, o, data, scratch, errFile, tally);
        const int level = c.level.value_or(1);
        const long long coins = c.coins.value_or(0);
        if (level < saved.level || coins < saved.coins) {
            std::printf("%s: lost progress: stored level %d and %lld coins, saved before the kill: level %d and %lld "
                        "coins\n",
                        label.c_str(), level, coins, saved.level, saved.coins);
            ++tally.lost;
        }
    }
    // A few kills inside commits, a few more the more kills were asked for.
    const int inside = std::clamp(o.kills / 20, 2, 10);
    purchaseKills(o, work, tally);
    creditKills(o, work, inside, tally);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("killtest: %d kills (%d mid-run) and %d inside commits, %d damaged stores, %d lost progress, "
                "%d torn changes, %d failed starts; saved level %d, %lld coins; %.1f s\n",
                o.kills, killedMidRun, 2 + inside, tally.damaged, tally.lost, tally.torn, tally.failedStarts,
                saved.level, saved.coins, seconds);
    if (o.dir.empty() && tally.ok()) fs::remove_all(work);
    return tally.ok() ? 0 : 1;
}
