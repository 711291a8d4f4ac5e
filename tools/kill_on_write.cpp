// Loaded into the game with LD_PRELOAD by the kill test: kills the process
// (SIGKILL) right after SQLite has run the Nth write of one key to the store,
// so the kill falls inside the commit that write belongs to, between its
// writes or after the last one and before the commit itself.
//
//   CRUMBLO_KILL_AFTER_WRITE=KEY:N   (N counts from 1)
//
// Without the variable (or with a malformed one) it changes nothing.
#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Target {
    std::string needle;  // the key as the write's SQL quotes it: ('KEY',
    long left = 0;
};

Target& target() {
    static Target t = [] {
        Target made;
        const char* spec = std::getenv("CRUMBLO_KILL_AFTER_WRITE");
        const char* colon = spec != nullptr ? std::strrchr(spec, ':') : nullptr;
        if (colon == nullptr || colon == spec) return made;
        char* end = nullptr;
        const long n = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end != '\0' || n < 1) return made;
        made.needle = "('" + std::string(spec, colon) + "',";
        made.left = n;
        return made;
    }();
    return t;
}

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    using Step = int (*)(sqlite3_stmt*);
    static const Step real = reinterpret_cast<Step>(dlsym(RTLD_NEXT, "sqlite3_step"));
    const int rc = real(statement);
    Target& t = target();
    if (t.left > 0 && rc == SQLITE_DONE) {
        const char* sql = sqlite3_sql(statement);
        if (sql != nullptr && std::strncmp(sql, "INSERT INTO kv", 14) == 0) {
            char* expanded = sqlite3_expanded_sql(statement);
            const bool ours = expanded != nullptr && std::strstr(expanded, t.needle.c_str()) != nullptr;
            sqlite3_free(expanded);
            if (ours && --t.left == 0) ::raise(SIGKILL);
        }
    }
    return rc;
}
