#pragma once
// RecordingAnalytics: the recording double of Analytics (tests, headless runs), kept out of the interface's header.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/analytics.hpp"

namespace engine::services {

// A double for tests: keeps everything it is told.
class RecordingAnalytics final : public Analytics {
public:
    struct Event {
        ProgressionStatus status;
        std::string field1;
        std::string field2;
        bool operator==(const Event&) const = default;
    };

    void initialise() override { ++initialiseCount_; }
    void progressionEvent(ProgressionStatus status, std::string_view field1, std::string_view field2) override {
        events_.push_back({status, std::string(field1), std::string(field2)});
    }

    int initialiseCount() const { return initialiseCount_; }
    const std::vector<Event>& events() const { return events_; }
    void clear() {
        initialiseCount_ = 0;
        events_.clear();
    }

private:
    int initialiseCount_ = 0;
    std::vector<Event> events_;
};

}  // namespace engine::services
