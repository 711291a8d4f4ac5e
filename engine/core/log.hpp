#pragma once
// The engine's log: one line per message, to stderr and to any sinks that are
// installed (tests install one to read what was logged).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

// Debug lines reach stderr only when asked for (setStderrLevel); sinks see them.
enum class Level { Debug, Info, Warning, Error };

void write(Level level, std::string_view message);
inline void debug(std::string_view m) { write(Level::Debug, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void warn(std::string_view m) { write(Level::Warning, m); }
inline void error(std::string_view m) { write(Level::Error, m); }

// Messages below this level are not printed to stderr (sinks still see all).
void setStderrLevel(Level level);
void setStderrEnabled(bool enabled);

using Sink = std::function<void(Level, std::string_view)>;
int addSink(Sink sink);
void removeSink(int id);

// A sink that keeps every line while it lives; for tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view fragment) const;
    std::size_t count(std::string_view fragment) const;
    void clear() { lines_.clear(); }

private:
    int id_;
    std::vector<std::string> lines_;
};

}  // namespace engine::log
