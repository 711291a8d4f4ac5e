#pragma once
// Progression analytics: the game reports when a level starts, is won and is
// lost. The desktop build appends each event as one JSON line to a file in the
// data folder; tests install a recording double and read what was sent.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::services {

enum class ProgressionStatus { Start, Complete, Fail };

// "start", "complete" or "fail".
std::string_view toString(ProgressionStatus status);

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void initialise() = 0;
    // One progression event; the game sends its version text and the level
    // number in decimal as the two fields.
    virtual void progressionEvent(ProgressionStatus status, std::string_view field1, std::string_view field2) = 0;
};

// Appends one line per event to a file:
//   {"time":"2024-05-01T12:34:56.789Z","status":"start","progression":["1.0.0","1"]}
// The file is opened in append mode for each event and the line goes out in
// one write, so every event has left the process when the call returns and
// lines from two running games do not interleave. A failed write logs one line
// and the game goes on.
class FileAnalytics final : public Analytics {
public:
    explicit FileAnalytics(std::filesystem::path file);

    void initialise() override;
    void progressionEvent(ProgressionStatus status, std::string_view field1, std::string_view field2) override;

    const std::filesystem::path& file() const { return file_; }
    bool initialised() const { return initialised_; }

private:
    std::filesystem::path file_;
    bool initialised_ = false;
    bool warnedEarly_ = false;
};

// The analytics service the game talks to. Until the application installs one
// with setDefaultAnalytics(), it is a built-in RecordingAnalytics, so that
// nothing breaks in a program that never sets one.
Analytics& analytics();

// The application's choice (a FileAnalytics on the data folder). The caller
// keeps it alive while it is installed; nullptr goes back to the built-in one.
void setDefaultAnalytics(Analytics* service);

// Tests: puts `service` in front of the default; nullptr restores the default.
void setAnalytics(Analytics* service);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC, as written in the analytics lines.
std::string isoTimeUtc(std::chrono::system_clock::time_point when);

}  // namespace engine::services
