/*
 * Writes progression events as JSON lines and decides which analytics service the game reaches.
 * FileAnalytics::progressionEvent builds an event, stamps it through isoTimeUtc and appends it to
 * the file, which it opens and closes each time; a failure is logged and not reported to the
 * caller. analytics() looks up the service on each call, so a newly installed one takes effect at
 * once.
 */
#include "engine/services/analytics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/services/paths.hpp"
#include "engine/services/recording_analytics.hpp"

namespace engine::services {

std::string_view toString(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start: return "start";
        case ProgressionStatus::Complete: return "complete";
        case ProgressionStatus::Fail: return "fail";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "start";
}

std::string isoTimeUtc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Floor, so that times before 1970 still land in the right second.
    auto ms = floor<milliseconds>(when);
    // One millisecond before 1970 floors to second -1 with 999 ms left over, which gives
    // 23:59:59.999. The remainder is never negative, so three digits are enough.
    auto secs = floor<seconds>(ms);
    std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>((ms - secs).count()));
    return text;
}

FileAnalytics::FileAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

void FileAnalytics::initialise() { initialised_ = true; }

void FileAnalytics::progressionEvent(ProgressionStatus status, std::string_view field1, std::string_view field2) {
    // Warns once per object, however many events come early.
    if (!initialised_ && !warnedEarly_) {
        warnedEarly_ = true;
        log::warn("analytics: an event came before initialise(); writing it anyway");
    }
    // ordered_json keeps the fields in the order written here.
    nlohmann::ordered_json event;
    event["time"] = isoTimeUtc(std::chrono::system_clock::now());
    event["status"] = toString(status);
    event["progression"] = {std::string(field1), std::string(field2)};
    // Bytes that are not UTF-8 become U+FFFD instead of breaking the line.
    std::string line = event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Joined to the event before writing, so that both go out in the same write. Line breaks
    // inside a field are escaped by dump() and can't split the line.
    line.push_back('\n');

    auto failed = [&](int err) {
        log::error("analytics: could not write an event to " + file_.string() + " (" + std::strerror(err) + ")");
    };
    int fd = paths::openForWriting(file_, paths::WriteMode::Append);
    if (fd < 0) return failed(errno);
    const char* data = line.data();
    std::size_t left = line.size();
    int err = 0;
    while (left > 0) {
        // A write may take only part of the line: after 100 of 130 bytes, the next round sends the
        // remaining 30. EINTR means nothing was written, so the same bytes are tried again.
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The descriptor is closed after a failed write too; an error from close() counts only if
    // there was none before, so the log names the first cause.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) failed(err);
}

namespace {

struct Slots {
    RecordingAnalytics builtin;
    Analytics* fallback = nullptr;  // the application's
    Analytics* current = nullptr;   // a test's
};

Slots& slots() {
    // Made on the first call, so it is ready even for code that runs before main().
    static Slots s;
    return s;
}

}  // namespace

Analytics& analytics() {
    Slots& s = slots();
    // The two pointers are kept apart so that clearing this one brings the application's choice
    // back.
    if (s.current != nullptr) return *s.current;
    if (s.fallback != nullptr) return *s.fallback;
    return s.builtin;
}

void setDefaultAnalytics(Analytics* service) { slots().fallback = service; }

void setAnalytics(Analytics* service) { slots().current = service; }

}  // namespace engine::services
