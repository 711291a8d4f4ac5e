#pragma once
// RecordingNotificationScheduler: the recording double of NotificationScheduler (tests, headless runs), kept out of the interface's header.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/services/notifications.hpp"

namespace engine::services {

// A double for tests: the pending reminders as the game left them.
class RecordingNotificationScheduler final : public NotificationScheduler {
public:
    struct Scheduled {
        std::string title, message;
        double delaySeconds;
        std::string iconName;
        NotificationColour colour;
        bool operator==(const Scheduled&) const = default;
    };

    void cancelAll() override {
        ++cancelCount_;
        pending_.clear();
    }
    void schedule(const std::string& title, const std::string& message, double delaySeconds,
                  const std::string& iconName, NotificationColour colour) override {
        pending_.push_back({title, message, delaySeconds, iconName, colour});
    }

    const std::vector<Scheduled>& pending() const { return pending_; }
    int cancelCount() const { return cancelCount_; }

private:
    std::vector<Scheduled> pending_;
    int cancelCount_ = 0;
};

}  // namespace engine::services
