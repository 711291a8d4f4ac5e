/*
 * Sends each message to stderr if its level passes the threshold, then to the installed sinks
 * whatever its level. One shared State holds the threshold, the stderr switch and the sinks that
 * write reads. Capture keeps a sink installed for its own lifetime.
 */
#include "engine/core/log.hpp"

#include <cstdio>
#include <utility>

namespace engine::log {
namespace {

struct State {
    Level stderrLevel = Level::Info;
    bool stderrEnabled = true;
    int nextId = 1;
    std::vector<std::pair<int, Sink>> sinks;
};

// Built on first use, so logging also works from static initialisers in other files.
State& state() {
    static State s;
    return s;
}

const char* prefix(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "info";
}

}  // namespace

void write(Level level, std::string_view message) {
    State& s = state();
    if (s.stderrEnabled && level >= s.stderrLevel) {
        // The view need not end in a null, so its length goes in as the precision.
        std::fprintf(stderr, "[%s] %.*s\n", prefix(level), static_cast<int>(message.size()), message.data());
    }
    for (auto& [id, sink] : s.sinks) sink(level, message);
}

void setStderrLevel(Level level) { state().stderrLevel = level; }
void setStderrEnabled(bool enabled) { state().stderrEnabled = enabled; }

int addSink(Sink sink) {
    State& s = state();
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void removeSink(int id) {
    auto& sinks = state().sinks;
    std::erase_if(sinks, [id](const auto& p) { return p.first == id; });
}

// The sink holds this, so the destructor must remove it.
Capture::Capture() : id_(addSink([this](Level, std::string_view m) { lines_.emplace_back(m); })) {}
Capture::~Capture() { removeSink(id_); }

bool Capture::contains(std::string_view fragment) const { return count(fragment) > 0; }

// Counts lines, not occurrences: a line holding the fragment twice adds one.
std::size_t Capture::count(std::string_view fragment) const {
    std::size_t n = 0;
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine::log
