/*
 * Keeps a single pending reminder on disk and hands the game its current scheduler. Scheduling
 * clears an empty folder from the file's place, turns the delay into a local due time, writes the
 * text to a temporary file beside the target and renames that over it, so a failed write leaves
 * the earlier reminder standing. Failed file steps end in a log line, and the caller gets no
 * result back.
 */
#include "engine/services/notifications.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/services/paths.hpp"
#include "engine/services/recording_notifications.hpp"

namespace engine::services {
namespace {

NotificationScheduler* installed = nullptr;

namespace fs = std::filesystem;

// Makes room for the reminder where a folder stands; false when it cannot.
bool clearFolderInPlace(const fs::path& file) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder passes here and the later
    // rename replaces the link, not its target.
    if (!fs::is_directory(fs::symlink_status(file, ec))) return true;
    if (fs::is_empty(file, ec) && !ec && fs::remove(file, ec)) return true;
    log::warn("no reminder scheduled: " + file.string() + " is a folder with something in it");
    return false;
}

// Writes `text` into a new file of our own at `file` (never through a link or
// into a pipe). False, with errno set, when it could not.
bool writeWhole(const fs::path& file, const std::string& text) {
    const int fd = paths::openForWriting(file, paths::WriteMode::Fresh);
    if (fd < 0) return false;
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO is reported in its place.
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    // close may have changed errno; the first failure is put back for the caller's message.
    errno = err;
    return err == 0;
}

}  // namespace

FileNotificationScheduler::FileNotificationScheduler(fs::path file) : file_(std::move(file)) {}

void FileNotificationScheduler::cancelAll() {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file_, ec))) return;  // not ours; the next schedule sees to it
    fs::remove(file_, ec);
    if (ec) log::warn("could not cancel the reminder " + file_.string() + ": " + ec.message());
}

void FileNotificationScheduler::schedule(const std::string& title, const std::string& message,
                                         double delaySeconds, const std::string& iconName,
                                         NotificationColour colour) {
    if (!clearFolderInPlace(file_)) return;
    const LocalTime now = clock().localNow();
    constexpr double kLongestDelay = 10 * 366 * 86400.0;  // far beyond any reminder; keeps the sum in range
    // NaN would slip through clamp, so it becomes 0 first; -5 also gives 0, and 90.5 rounds to 91.
    const double held = std::isnan(delaySeconds) ? 0.0 : std::clamp(delaySeconds, 0.0, kLongestDelay);
    const auto delay = static_cast<std::int64_t>(std::llround(held));
    const nlohmann::json reminder = {
        {"title", title},
        {"message", message},
        {"due", isoLocal(localTimeAt(toUnixSeconds(now) + delay))},
        {"icon", iconName},
        {"colour", {colour.r, colour.g, colour.b, colour.a}},
    };
    fs::path temp = file_;
    temp += ".tmp";
    if (!writeWhole(temp, reminder.dump() + '\n')) {
        log::warn("no reminder scheduled: could not write " + temp.string() + " (" + std::strerror(errno) + ")");
        std::error_code ec;
        // Only a plain file is removed: the write may have failed on a folder or a device that
        // stands there.
        if (fs::is_regular_file(fs::symlink_status(temp, ec))) fs::remove(temp, ec);
        return;
    }
    std::error_code ec;
    fs::rename(temp, file_, ec);
    if (ec) {
        log::warn("no reminder scheduled: could not put it in " + file_.string() + ": " + ec.message());
        fs::remove(temp, ec);
    }
}

NotificationScheduler& notifications() {
    static RecordingNotificationScheduler recording;
    return installed ? *installed : recording;
}

// The pointer is not owned, so the scheduler must outlive its use; null brings the recording one
// back.
void setNotifications(NotificationScheduler* scheduler) { installed = scheduler; }

}  // namespace engine::services
