#pragma once
// Local notifications: the game cancels its pending reminders and schedules
// one after a delay. The desktop keeps the one pending reminder in
// reminder.json in the data folder; the phones hand it to their schedulers.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/services/clock.hpp"

namespace engine::services {

struct NotificationColour {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const NotificationColour&) const = default;
};

// The scheduler's small icons, by number.
inline constexpr std::array<const char*, 6> kNotificationIcons{"bell", "clock", "event", "heart", "message", "star"};

class NotificationScheduler {
public:
    virtual ~NotificationScheduler() = default;
    // Cancels every notification of the game still pending.
    virtual void cancelAll() = 0;
    virtual void schedule(const std::string& title, const std::string& message, double delaySeconds,
                          const std::string& iconName, NotificationColour colour) = 0;
};

// The desktop's: the reminder as one JSON object,
//   {"title":"Crumblo","message":"...","due":"2026-12-25T02:14:00+01:00",
//    "icon":"bell","colour":[1,1,1,1]}
// the due time in local time with its offset. Each schedule replaces the file
// (a temporary file renamed over it, so a reader never sees half of one);
// cancelAll removes it. A damaged file is simply replaced; a folder in its
// place is removed when empty, else the schedule logs one line and gives up.
class FileNotificationScheduler final : public NotificationScheduler {
public:
    explicit FileNotificationScheduler(std::filesystem::path file);

    void cancelAll() override;
    void schedule(const std::string& title, const std::string& message, double delaySeconds,
                  const std::string& iconName, NotificationColour colour) override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// The scheduler the game uses: the one installed, else a built-in recording one.
NotificationScheduler& notifications();
void setNotifications(NotificationScheduler* scheduler);

}  // namespace engine::services
