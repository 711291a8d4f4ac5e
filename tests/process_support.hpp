#pragma once
// Runs the built crumblo program as a player's machine or a check would:
// its exit status, and what it printed on stdout and stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Outcome {
    int exitCode = -1;  // -1: did not exit normally
    std::string out, err;
    std::vector<std::string> errLines() const { return linesOf(err); }
};

// Changes to the environment of the child: a value sets the variable, none
// removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs the built program with these arguments; stdout and stderr go to files
// in `scratch` and are read back.
inline Outcome runCrumblo(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                          const EnvChanges& env = {}) {
    const auto outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{CRUMBLO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) envStrings.push_back(name + "=" + *value);
    std::vector<char*> cenv;
    for (auto& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    Outcome r;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, CRUMBLO_BINARY, &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "could not start " << CRUMBLO_BINARY << ": " << std::strerror(rc);
        return r;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = readAll(outFile);
    r.err = readAll(errFile);
    return r;
}

// The runs that draw (a window, a screenshot) skip the leak checker of a
// sanitizer build: it stops every thread to scan the process at exit, and
// now and then its tracer itself crashes on the GL driver's threads (a
// fault of the checker, not of the game, seen on a display and offscreen
// alike, more often on a loaded machine), which would fail the run at
// random. The address and undefined-behaviour checks stay on.
inline Outcome runDrawing(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                          EnvChanges env = {}) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    return runCrumblo(args, scratch, env);
}

}  // namespace testsupport
