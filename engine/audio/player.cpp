/*
 * Routes sound requests to whichever player is installed, and turns a clip folder into a sorted
 * map from names to paths. player() asks a test's pointer first, then the application's, then
 * falls back to a built-in recorder; all three live in one function-local static. The pointers are
 * borrowed, so a player's destructor clears any slot that still holds it. The start-up check and
 * the recorder's library both go through listClips(), and so agree on what counts as a clip.
 */
#include "engine/audio/player.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "engine/audio/wav.hpp"
#include "engine/core/log.hpp"
#include "engine/audio/recording_player.hpp"

namespace engine::audio {

namespace fs = std::filesystem;

float clampVolume(float volume, float current) {
    // NaN compares false with both bounds, so std::clamp would return it unchanged and it would
    // stick as the volume. Infinities are fine: they clamp to 0 or 1.
    if (std::isnan(volume)) {
        log::warn("audio: a master volume that is not a number was ignored");
        return current;
    }
    return std::clamp(volume, 0.0f, 1.0f);
}

// `error` is written only on failure, so callers pass in an empty string and test it afterwards.
std::map<std::string, fs::path, std::less<>> listClips(const fs::path& dir, std::string& error) {
    std::map<std::string, fs::path, std::less<>> clips;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "sound clips: folder \"" + dir.string() + "\" does not exist";
        return clips;
    }
    fs::directory_iterator it(dir, ec);
    if (ec) {
        error = "sound clips: folder \"" + dir.string() + "\" cannot be read (" + ec.message() + ")";
        return clips;
    }
    // When increment() fails it turns the iterator into the end one, so the loop stops and the
    // check after it still sees `ec`.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".wav" && it->is_regular_file(ec)) clips.emplace(p.stem().string(), p);
    }
    if (ec) error = "sound clips: folder \"" + dir.string() + "\" cannot be read (" + ec.message() + ")";
    return clips;
}

std::vector<std::string> validateClips(const fs::path& dir, std::span<const std::string_view> names) {
    std::vector<std::string> problems;
    std::string error;
    auto clips = listClips(dir, error);
    // A folder problem is reported alone; otherwise every name would add its own "missing" line
    // for the same cause.
    if (!error.empty()) {
        problems.push_back(error);
        return problems;
    }
    auto lower = [](std::string_view s) {
        std::string out(s);
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // cast.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (std::string_view name : names) {
        auto found = clips.find(name);
        if (found == clips.end()) {
            std::string line = "sound clip \"" + std::string(name) + "\" is missing: no " + std::string(name) +
                               ".wav in \"" + dir.string() + "\"";
            for (const auto& [other, path] : clips) {
                if (lower(other) == lower(name)) {
                    line += " (there is " + path.filename().string() + ": names are case-sensitive)";
                    break;
                }
            }
            problems.push_back(line);
            continue;
        }
        std::string why;
        auto wav = readWav(found->second, why);
        // A file may decode and still have no samples; that gets a reason of its own, and so
        // counts as a problem below.
        if (wav && wav->samples.empty()) why = "it holds no sound";
        if (!wav || !why.empty()) {
            problems.push_back("sound clip \"" + std::string(name) + "\": \"" + found->second.string() + "\": " + why);
        }
    }
    return problems;
}

std::size_t RecordingPlayer::loadLibrary(const fs::path& dir) {
    std::string error;
    // The old library is replaced even when the folder fails to list.
    library_ = listClips(dir, error);
    if (!error.empty()) log::error("audio: " + error);
    return library_.size();
}

bool RecordingPlayer::hasClip(std::string_view name) const { return library_.contains(name); }

// Unknown names are recorded too. With keep_ at 2, the requests a, b, c leave b and c, while
// total_ is 3.
void RecordingPlayer::play(std::string_view name) {
    ++total_;
    // Without this, keep_ == 0 would reach pop_front() on an empty deque.
    if (keep_ == 0) return;
    if (requests_.size() >= keep_) requests_.pop_front();
    requests_.push_back({std::string(name), muted_, volume_});
}

void RecordingPlayer::setMasterVolume(float volume) { volume_ = clampVolume(volume, volume_); }

std::vector<std::string> RecordingPlayer::clips() const {
    std::vector<std::string> names;
    names.reserve(requests_.size());
    for (const auto& r : requests_) names.push_back(r.clip);
    return names;
}

namespace {

// The built-in player comes last, so that when it goes at exit the slots it
// clears in its destructor are still there.
struct Slots {
    Player* fallback = nullptr;  // the application's
    Player* current = nullptr;   // a test's
    RecordingPlayer builtin{1024};
};

Slots& slots() {
    // Built on first use, so it is ready even for a call made during another file's static
    // initialisation.
    static Slots s;
    return s;
}

}  // namespace

Player::~Player() {
    // One player can sit in both slots, so each is tested.
    Slots& s = slots();
    if (s.current == this) s.current = nullptr;
    if (s.fallback == this) s.fallback = nullptr;
}

Player& player() {
    Slots& s = slots();
    if (s.current != nullptr) return *s.current;
    if (s.fallback != nullptr) return *s.fallback;
    return s.builtin;
}

void setDefaultPlayer(Player* p) { slots().fallback = p; }
void setPlayer(Player* p) { slots().current = p; }
RecordingPlayer& builtinPlayer() { return slots().builtin; }

}  // namespace engine::audio
