// Sound: the catalogue of named effects, the players, the synthesized clip
// library and the synthesizer that makes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/player.hpp"
#include "engine/audio/sdl_mixer_player.hpp"
#include "engine/audio/wav.hpp"
#include "engine/core/log.hpp"
#include "ui/SoundsAndSfxHandler.hpp"
#include "engine/audio/recording_player.hpp"

namespace {

namespace fs = std::filesystem;
using engine::audio::RecordingPlayer;
using engine::audio::SdlMixerPlayer;

// These are the clips the build has rendered. The tests measure them and compare fresh synthesizer
// output with them byte for byte. The .json recipes they come from sit under kRecipes.
const fs::path kBuiltSounds = fs::path(CRUMBLO_BUILT_CONTENT_DIR) / "sounds";
const fs::path kRecipes = fs::path(CRUMBLO_CONTENT_DIR) / "sounds";

// Every named effect and the clip it must play, exactly as the sound library names it.
struct CatalogueRow {
    const char* operation;
    // A plain function pointer is enough, as the operations need no object. They reach whichever
    // player is current through engine::audio.
    void (*play)();
    const char* clip;
};
// Row order matters: the first catalogue test compares this list element by element with
// SoundsAndSfxHandler::clipNames, so a new row goes at the same position in both. A new row also
// raises the 30 that several tests expect. Clip names are matched case-sensitively against file
// names, so keep mixed spellings such as "clayBrokeFat" and "ClayBrokeNormal" exactly as they are.
const CatalogueRow kCatalogue[] = {
    {"ButtonClickSFXPlay", &SoundsAndSfxHandler::ButtonClickSFXPlay, "ButtonClick"},
    {"CloseBtnSFXPlay", &SoundsAndSfxHandler::CloseBtnSFXPlay, "CloseBtn"},
    {"ConfettiExplosionSFXPlay", &SoundsAndSfxHandler::ConfettiExplosionSFXPlay, "ConfettiExplosion"},
    {"SkinUnlockSFXPlay", &SoundsAndSfxHandler::SkinUnlockSFXPlay, "SkinUnlock"},
    {"ExplotionLiteSFXPlay", &SoundsAndSfxHandler::ExplotionLiteSFXPlay, "ExplotionLite"},
    {"CoinCollectSFXPlay", &SoundsAndSfxHandler::CoinCollectSFXPlay, "CoinCollect"},
    {"PlayerInitSFXPlay", &SoundsAndSfxHandler::PlayerInitSFXPlay, "PlayerInit"},
    {"NotEnoughCoinsSFXPlay", &SoundsAndSfxHandler::NotEnoughCoinsSFXPlay, "NotEnoughCoins"},
    {"PlayerCollectSFXPlay", &SoundsAndSfxHandler::PlayerCollectSFXPlay, "PlayerCollect"},
    {"BallPopSFXPlay", &SoundsAndSfxHandler::BallPopSFXPlay, "BallPop"},
    {"BallDieSFXPlay", &SoundsAndSfxHandler::BallDieSFXPlay, "BallDie"},
    {"LevelCompleteSFXPlay", &SoundsAndSfxHandler::LevelCompleteSFXPlay, "LevelComplete"},
    {"BombExplosionBigSFXPlay", &SoundsAndSfxHandler::BombExplosionBigSFXPlay, "bomb_explosion_big"},
    {"BombExplosionSmallSFXPlay", &SoundsAndSfxHandler::BombExplosionSmallSFXPlay, "bomb_explotion_small"},
    {"JabaihitSFXPlay", &SoundsAndSfxHandler::JabaihitSFXPlay, "jab_ai_hit"},
    {"PuckReleaseSFXPlay", &SoundsAndSfxHandler::PuckReleaseSFXPlay, "puck_release"},
    {"CoinCollectThinSFXPlay", &SoundsAndSfxHandler::CoinCollectThinSFXPlay, "coin_collect_thin"},
    {"CoinCollectNormalSFXPlay", &SoundsAndSfxHandler::CoinCollectNormalSFXPlay, "coin_collect_normal"},
    {"LevelBlockCompleteSFXPlay", &SoundsAndSfxHandler::LevelBlockCompleteSFXPlay, "level_block_completed"},
    {"CoinsBunchCollectSFXPlay", &SoundsAndSfxHandler::CoinsBunchCollectSFXPlay, "coinBunchCollect"},
    {"ClayBrokenFatSFXPlay", &SoundsAndSfxHandler::ClayBrokenFatSFXPlay, "clayBrokeFat"},
    {"ClayBrokenBigSFXPlay", &SoundsAndSfxHandler::ClayBrokenBigSFXPlay, "clayBrokeBig"},
    {"ClayBrokenNormalSFXPlay", &SoundsAndSfxHandler::ClayBrokenNormalSFXPlay, "ClayBrokeNormal"},
    {"GlassBrokenNormalSFXPlay", &SoundsAndSfxHandler::GlassBrokenNormalSFXPlay, "GlassBrokeNormal"},
    {"GlassBrokenBigSFXPlay", &SoundsAndSfxHandler::GlassBrokenBigSFXPlay, "GlassBrokeBig"},
    {"WoodBoxBrokenSFXPlay", &SoundsAndSfxHandler::WoodBoxBrokenSFXPlay, "WoodBox"},
    {"WoodBarrelSFXPlay", &SoundsAndSfxHandler::WoodBarrelSFXPlay, "WoodBarrel"},
    {"CoinTickSFXPlay", &SoundsAndSfxHandler::CoinTickSFXPlay, "coin_tick"},
    {"TryAgainSFXPlay", &SoundsAndSfxHandler::TryAgainSFXPlay, "try_again"},
    {"ReviveOfferSFXPlay", &SoundsAndSfxHandler::ReviveOfferSFXPlay, "revive_offer"},
};

// Keeps the order of the table. A caller that compares with a folder listing has to sort the
// result first.
std::vector<std::string> catalogueClips() {
    std::vector<std::string> clips;
    for (const auto& row : kCatalogue) clips.emplace_back(row.clip);
    return clips;
}

// Installs a player in front of the game's for one test.
class InstalledPlayer {
public:
    // Only the address is handed over, so the player must outlive this guard. Declare the guard
    // after the player, and it is then destroyed first.
    explicit InstalledPlayer(engine::audio::Player& p) { engine::audio::setPlayer(&p); }
    // Uninstalling falls back to the default or built-in player, not to one installed earlier, so
    // two of these guards do not nest.
    ~InstalledPlayer() { engine::audio::setPlayer(nullptr); }
    // A copy would uninstall the player when it dies, while the original guard is still meant to
    // hold it in place.
    InstalledPlayer(const InstalledPlayer&) = delete;
    InstalledPlayer& operator=(const InstalledPlayer&) = delete;
};

// A folder that lives as long as the object and is removed with everything in it.
class TempDir {
public:
    // The process id and a random number together keep test processes that run at the same time,
    // and several folders within one test, out of each other's way.
    TempDir()
        : path_(fs::temp_directory_path() /
                ("crumblo-audio-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all reports a failure without throwing. An exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would delete the folder while the original still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Binary mode and a std::string with its own length let this write WAV bytes too, zero bytes
// included.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty vector, not an error. Two missing files would
// therefore compare equal, which is why the byte comparison further down checks for emptiness
// first.
std::vector<char> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- the catalogue

TEST(SoundCatalogueTest, EachOperationPlaysItsClipOnce) {
    RecordingPlayer rec;
    InstalledPlayer installed(rec);
    for (const auto& row : kCatalogue) {
        // Clearing before each call means the comparison sees this operation's requests alone. It
        // then fails for a wrong clip, for no request and for a doubled one.
        rec.clear();
        row.play();
        EXPECT_EQ(rec.clips(), std::vector<std::string>{row.clip}) << row.operation;
    }
    std::vector<std::string> clips = catalogueClips();
    // The set drops duplicates, so 30 rows with 30 different clips give 30, and two rows sharing a
    // clip would give 29.
    EXPECT_EQ(std::set<std::string>(clips.begin(), clips.end()).size(), 30u) << "two operations share a clip";
    // The list the front end checks the library against is this one.
    EXPECT_EQ(std::vector<std::string>(SoundsAndSfxHandler::clipNames.begin(), SoundsAndSfxHandler::clipNames.end()),
              clips);
}

TEST(SoundCatalogueTest, TwoCallsInOneFrameMakeTwoRequests) {
    RecordingPlayer rec;
    InstalledPlayer installed(rec);
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    SoundsAndSfxHandler::WoodBoxBrokenSFXPlay();
    // The same clip asked for twice in a row must stay two entries. Merging them would swallow the
    // second sound.
    EXPECT_EQ(rec.clips(), (std::vector<std::string>{"CloseBtn", "CloseBtn", "WoodBox"}));
}

// A recorded request carries the mute switch and the volume of the moment it was made, so a silent
// request can still be seen. The SDL player differs: there a muted play starts nothing.
TEST(SoundCatalogueTest, RequestsAreMadeWhileSoundIsOff) {
    RecordingPlayer rec;
    InstalledPlayer installed(rec);
    // The sound toggle: master volume 0 and the player muted.
    rec.setMasterVolume(0.0f);
    rec.setMuted(true);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    rec.setMuted(false);
    rec.setMasterVolume(0.5f);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    using R = RecordingPlayer::Request;
    // The fields are the clip, whether the player was muted, and the master volume. The first call
    // shows muted at 0, the second unmuted at 0.5, so later changes do not touch a request already
    // recorded.
    EXPECT_EQ(std::vector<R>(rec.requests().begin(), rec.requests().end()),
              (std::vector<R>{{"ButtonClick", true, 0.0f}, {"ButtonClick", false, 0.5f}}));
}

// ---------------------------------------------------------------- the players

TEST(AudioPlayerTest, MasterVolumeStaysWithinZeroToOne) {
    struct Case {
        float set, expected;
    };
    // One player goes through all the rows in order, and the last one depends on that: the
    // infinity row leaves the volume at 1, and NaN must leave that 1 alone. A row added before NaN
    // changes what NaN should expect.
    const Case cases[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f}};  // ignored: keeps the 1 before
    RecordingPlayer rec;
    engine::log::Capture log;
    for (const auto& c : cases) {
        rec.setMasterVolume(c.set);
        // Exact float comparison works here because the result is either the value that was set or
        // one of the bounds 0 and 1, with no arithmetic on it.
        EXPECT_EQ(rec.masterVolume(), c.expected) << "set " << c.set;
    }
    // Only the NaN row is logged. Values out of range, infinity included, are clamped without a
    // word.
    EXPECT_EQ(log.count("not a number"), 1u);
}

// player() looks for an installed player first, then the default one, then the built-in one. The
// steps below go up that order and back down.
TEST(AudioPlayerTest, GameTalksToTheInstalledPlayer) {
    RecordingPlayer app, test;
    // This holds only if no earlier test in the process left a player behind, which is why the
    // guard above uninstalls in its destructor.
    EXPECT_EQ(&engine::audio::player(), &engine::audio::builtinPlayer());
    engine::audio::setDefaultPlayer(&app);
    SoundsAndSfxHandler::BallDieSFXPlay();
    // The installed player hides the default one without replacing it. BallPop goes to `test`, and
    // once that is uninstalled the second BallDie reaches `app` again, so `app` ends with two
    // entries and `test` with one.
    engine::audio::setPlayer(&test);
    SoundsAndSfxHandler::BallPopSFXPlay();
    engine::audio::setPlayer(nullptr);
    SoundsAndSfxHandler::BallDieSFXPlay();
    engine::audio::setDefaultPlayer(nullptr);
    EXPECT_EQ(&engine::audio::player(), &engine::audio::builtinPlayer());
    EXPECT_EQ(app.clips(), (std::vector<std::string>{"BallDie", "BallDie"}));
    EXPECT_EQ(test.clips(), std::vector<std::string>{"BallPop"});

    // A player that goes away while installed is never reached afterwards.
    {
        RecordingPlayer shortLived;
        engine::audio::setDefaultPlayer(&shortLived);
        // The same player now sits in both places, so its end has to clear both of them. If either
        // kept the address, player() would return a dead object instead of the built-in one.
        engine::audio::setPlayer(&shortLived);
    }
    EXPECT_EQ(&engine::audio::player(), &engine::audio::builtinPlayer());
}

// With a limit of 2, playing a, b, c and d drops the oldest entries and leaves c and d, while
// total() still counts all 4.
TEST(AudioPlayerTest, RecorderWithALimitKeepsTheLatestAndCountsAll) {
    RecordingPlayer rec(2);
    for (const char* clip : {"a", "b", "c", "d"}) rec.play(clip);
    EXPECT_EQ(rec.clips(), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(rec.total(), 4u);
}

// ---------------------------------------------------------------- the built clips

struct ClipStats {
    double seconds = 0, peak = 0, peakAt = 0, loudFor = 0, crossingsPerSecond = 0;
};

// Length, loudness and brightness (sign changes per second while the clip is
// above -40 dB of its peak: high for hiss and tinkles, low for thuds).
ClipStats measure(const engine::audio::WavData& wav) {
    ClipStats st;
    const auto& s = wav.samples;
    st.seconds = wav.seconds();
    int peak = 0;
    std::size_t peakIndex = 0;
    // Finds the largest swing in either direction. The strict comparison keeps the first of
    // several equal peaks, so peakAt is the earliest. Samples are widened to int because -32768
    // has no positive counterpart in 16 bits.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(static_cast<int>(s[i])) > peak) {
            peak = std::abs(static_cast<int>(s[i]));
            peakIndex = i;
        }
    }
    st.peak = peak / 32767.0;
    // An index divided by the sample rate is a time only for a mono clip, and the test of the
    // built clips expects one channel.
    st.peakAt = static_cast<double>(peakIndex) / wav.sampleRate;
    std::size_t loudEnd = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // -40 dB is a hundredth of the peak's amplitude. Multiplying the sample keeps this in
        // whole numbers: with a peak of 20000, samples of 200 and more count as loud. The last one
        // found sets the end.
        if (std::abs(static_cast<int>(s[i])) * 100 >= peak) loudEnd = i + 1;
    }
    st.loudFor = static_cast<double>(loudEnd) / wav.sampleRate;
    int crossings = 0;
    // Each change of sign adds 1, with zero counted as positive. A pure tone crosses twice per
    // cycle, so 440 Hz gives about 880 crossings per second. Starting at 1 keeps s[i - 1] inside
    // the clip.
    for (std::size_t i = 1; i < loudEnd; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    // An empty clip has no loud part, and the check avoids dividing zero by zero.
    st.crossingsPerSecond = loudEnd > 0 ? crossings / st.loudFor : 0;
    return st;
}

// A clip that cannot be read is reported here with its name and the reason. The caller gets an
// empty optional and moves on to the next clip, so one run shows every broken file.
std::optional<engine::audio::WavData> builtClip(const std::string& name) {
    std::string error;
    auto wav = engine::audio::readWav(kBuiltSounds / (name + ".wav"), error);
    EXPECT_TRUE(wav) << name << ": " << error;
    return wav;
}

TEST(SoundClipsTest, EveryCatalogueClipIsBuiltAsAShortAudibleWav) {
    std::uintmax_t totalBytes = 0;
    for (const auto& row : kCatalogue) {
        auto wav = builtClip(row.clip);
        if (!wav) continue;
        totalBytes += fs::file_size(kBuiltSounds / (std::string(row.clip) + ".wav"));
        EXPECT_EQ(wav->channels, 1) << row.clip;
        EXPECT_EQ(wav->sampleRate, 44100) << row.clip;
        EXPECT_EQ(wav->bitsPerSample, 16) << row.clip;
        // The bounds below are on the whole clip, 0.1 to 1.5 seconds, and on its loudest sample,
        // which must be clearly audible and yet stay under full scale.
        ClipStats st = measure(*wav);
        EXPECT_GE(st.seconds, 0.1) << row.clip;
        EXPECT_LE(st.seconds, 1.5) << row.clip;
        EXPECT_GT(st.peak, 0.3) << row.clip << " is nearly silent";
        EXPECT_LT(st.peak, 0.999) << row.clip << " clips";
        // Faded out: no click when the clip ends.
        EXPECT_LT(std::abs(static_cast<int>(wav->samples.back())), 100) << row.clip;
    }
    // This limit is tighter than the one on length. Thirty clips of the full 1.5 s would take 30 x
    // 1.5 x 44100 x 2 bytes, about 3.97 million, while 3 MiB is about 3.15 million.
    EXPECT_LT(totalBytes, 3u * 1024 * 1024);
    // validateClips returns one line per problem, so an empty result means each name has a
    // readable file with sound in it.
    EXPECT_TRUE(engine::audio::validateClips(kBuiltSounds, SoundsAndSfxHandler::clipNames).empty());
}

// Clips checked by numbers instead of ears: glass is bright, thuds are low,
// clicks are short, hits start hard, the swing swells.
TEST(SoundClipsTest, ClipsSoundLikeWhatTheyAre) {
    // Infinity serves as "no upper limit", so every row can go through the same six comparisons.
    constexpr double kAny = std::numeric_limits<double>::infinity();
    // Rows are filled by position, and maxPeakAt comes before minPeakAt. Fields left off the end
    // of a row keep defaults that accept anything.
    struct Character {
        const char* clip;
        double minCrossings = 0, maxCrossings = kAny;  // per second
        double minLoud = 0, maxLoud = kAny;            // seconds above -40 dB
        double maxPeakAt = kAny, minPeakAt = 0;        // seconds
    };
    // Read puck_release as an example: at least 1000 crossings per second, loud for 0.15 to 0.3 s,
    // no limit on how late the peak comes, but not before 0.05 s. That last bound is what makes it
    // a swell and not a hit.
    const Character characters[] = {
        {"ButtonClick", 0, kAny, 0, 0.06, 0.01},
        {"CloseBtn", 0, kAny, 0, 0.06, 0.01},
        {"GlassBrokeNormal", 6000, kAny, 0.2, kAny, 0.03},
        {"GlassBrokeBig", 6000, kAny, 0.5, kAny, 0.03},
        {"ClayBrokeNormal", 0, 3000, 0.15, kAny, 0.04},
        {"clayBrokeFat", 0, 3000, 0.15, kAny, 0.04},
        {"clayBrokeBig", 0, 3000, 0.3, kAny, 0.04},
        {"WoodBox", 0, 3500, 0.1, kAny, 0.04},
        {"WoodBarrel", 0, 3500, 0.1, kAny, 0.04},
        {"BallDie", 0, 600, 0.2, kAny, 0.05},
        {"jab_ai_hit", 0, 1000, 0, 0.2, 0.03},
        {"bomb_explosion_big", 0, 2000, 0.5, kAny, 0.1},
        {"bomb_explotion_small", 0, 3000, 0.2, kAny, 0.1},
        {"puck_release", 1000, kAny, 0.15, 0.3, kAny, 0.05},
        {"CoinCollect", 2500, kAny, 0.2},
        {"coin_collect_thin", 4000, kAny},
        {"coinBunchCollect", 2500, kAny, 0.6},
        {"LevelComplete", 0, kAny, 1.0},
        {"coin_tick", 4000, kAny, 0, 0.04, 0.01},
        {"try_again", 0, 2500, 0.4},
        {"revive_offer", 1000, kAny, 0.3},
    };
    for (const auto& c : characters) {
        auto wav = builtClip(c.clip);
        if (!wav) continue;
        ClipStats st = measure(*wav);
        EXPECT_GE(st.crossingsPerSecond, c.minCrossings) << c.clip << " is too dull";
        EXPECT_LE(st.crossingsPerSecond, c.maxCrossings) << c.clip << " is too bright";
        EXPECT_GE(st.loudFor, c.minLoud) << c.clip << " is too short";
        EXPECT_LE(st.loudFor, c.maxLoud) << c.clip << " rings too long";
        EXPECT_LE(st.peakAt, c.maxPeakAt) << c.clip << " starts too softly";
        EXPECT_GE(st.peakAt, c.minPeakAt) << c.clip << " starts too hard";
    }
}

TEST(SoundClipsTest, ValidationNamesEveryMissingOrBrokenClip) {
    TempDir dir;
    // The one good clip among the names asked for. It must produce no line, which is why six names
    // give five.
    fs::copy_file(kBuiltSounds / "ButtonClick.wav", dir.path() / "ButtonClick.wav");
    fs::copy_file(kBuiltSounds / "WoodBox.wav", dir.path() / "woodbox.wav");  // wrong case
    writeText(dir.path() / "WoodBarrel.wav", "not a sound");
    std::vector<char> cut = bytesOf(kBuiltSounds / "BallDie.wav");
    // The header still announces the full length. Of the 1000 bytes left, 44 are header, which
    // leaves the 956 bytes of sound the message has to report.
    cut.resize(1000);
    writeText(dir.path() / "BallDie.wav", std::string(cut.begin(), cut.end()));
    // A well-formed header of 16-bit mono 44.1 kHz with no samples.
    writeText(dir.path() / "Empty.wav",
              std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0"
                          "data\0\0\0\0",
                          44));

    // Problems come back in the order of these names, so the indices below follow it. The 44 given
    // above for Empty.wav is needed because its text holds zero bytes, and without a length the
    // string would end at the first of them.
    const std::string_view names[] = {"ButtonClick", "WoodBox", "WoodBarrel", "BallDie", "Empty", "BallPop"};
    auto lines = engine::audio::validateClips(dir.path(), names);
    // An ASSERT, since the checks below index into the result and would read past its end if lines
    // were missing.
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    const std::string d = dir.path().string();
    EXPECT_EQ(lines[0], "sound clip \"WoodBox\" is missing: no WoodBox.wav in \"" + d +
                            "\" (there is woodbox.wav: names are case-sensitive)");
    EXPECT_EQ(lines[1], "sound clip \"WoodBarrel\": \"" + d + "/WoodBarrel.wav\": not a RIFF/WAVE file");
    // The announced size is the whole built file less its 44 header bytes. It is computed here so
    // that a change to the recipe does not break the test.
    EXPECT_EQ(lines[2], "sound clip \"BallDie\": \"" + d + "/BallDie.wav\": the data chunk is cut short (956 of " +
                            std::to_string(bytesOf(kBuiltSounds / "BallDie.wav").size() - 44) + " bytes)");
    EXPECT_EQ(lines[3], "sound clip \"Empty\": \"" + d + "/Empty.wav\": it holds no sound");
    EXPECT_EQ(lines[4], "sound clip \"BallPop\" is missing: no BallPop.wav in \"" + d + "\"");

    // A missing folder gives one line for the folder, not one for each of the six names.
    auto noFolder = engine::audio::validateClips(dir.path() / "nowhere", names);
    EXPECT_EQ(noFolder, std::vector<std::string>{"sound clips: folder \"" + d + "/nowhere\" does not exist"});
}

// ---------------------------------------------------------------- the synthesizer

struct ToolRun {
    // Stays -1 if the tool could not be started or did not exit by itself, which no test mistakes
    // for the 0 or 1 it expects.
    int status = -1;
    std::string output;
};

// The arguments go through a shell, so paths in them have to pass through quoted() first. Error
// output is folded into the same pipe, which lets the tests search the tool's messages in
// `output`.
ToolRun runSynth(const std::string& args) {
    ToolRun run;
    std::string command = std::string("'") + CRUMBLO_SFX_SYNTH + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.output.append(buf, n);
    // pclose returns a wait status, not the exit code. The code has to be taken out of it, and
    // only when the process ended normally and not by a signal.
    int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Each path gets a space in front, so the result can be appended straight after the last option.
std::string allRecipes() {
    std::string args;
    for (const auto& entry : fs::directory_iterator(kRecipes)) {
        if (entry.path().extension() == ".json") args += " " + quoted(entry.path());
    }
    return args;
}

TEST(SfxSynthTest, SameRecipesMakeTheSameBytes) {
    TempDir a, b;
    // Two files are planted before the first run. --prune must delete the clip without a recipe,
    // and must leave notes.txt, which is no clip.
    writeText(a.path() / "Forgotten.wav", "a clip whose recipe is gone");
    writeText(a.path() / "notes.txt", "not a clip");
    ToolRun first = runSynth("--out " + quoted(a.path()) + " --prune" + allRecipes());
    ASSERT_EQ(first.status, 0) << first.output;
    // The second run goes into an empty folder without --prune, so equal bytes cannot come from
    // files left by the first.
    ToolRun second = runSynth("--out " + quoted(b.path()) + allRecipes());
    ASSERT_EQ(second.status, 0) << second.output;

    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(a.path())) {
        if (entry.path().extension() == ".wav") made.push_back(entry.path().stem().string());
    }
    std::vector<std::string> expected = catalogueClips();
    // Directory order is unspecified and the catalogue has its own, so both lists are sorted
    // before they are compared. A Forgotten.wav that survived would show up here as an extra name.
    std::sort(made.begin(), made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected) << "one recipe per clip of the catalogue, and nothing else";
    EXPECT_TRUE(fs::exists(a.path() / "notes.txt"));

    for (const auto& clip : expected) {
        const std::string file = clip + ".wav";
        auto bytes = bytesOf(a.path() / file);
        EXPECT_FALSE(bytes.empty()) << clip;
        EXPECT_EQ(bytes, bytesOf(b.path() / file)) << clip << " differs between two runs";
        // The build must have used the same recipes and tool as this run, so a change to a recipe
        // needs the clips rebuilt before this passes.
        EXPECT_EQ(bytes, bytesOf(kBuiltSounds / file)) << clip << " differs from the build's";
    }
}

TEST(SfxSynthTest, BrokenRecipeIsNamedAndTheOthersAreStillMade) {
    struct Case {
        const char* recipe;
        const char* error;  // after "<file>: "
    };
    // Layers are counted from 0 in the messages. In the second recipe the first layer is fine and
    // the misspelt field is in the next, hence "layer 1".
    const Case cases[] = {
        {R"({"layers": [{"wave": "sine", "freq": "high"}]})",
         "layer 0: field \"freq\": expected a number, got \"high\""},
        {R"({"layers": [{"decay": 0.1}, {"wave": "sine", "frq": 440}]})", "layer 1: unknown field \"frq\""},
        {R"({"layers": [{"wave": "organ"}]})",
         "layer 0: field \"wave\": expected one of sine, triangle, square, saw, noise, got \"organ\""},
        {R"({"layers": [{"filter": {"type": "lowpass"}}]})", "layer 0, filter: field \"cutoff\" is required"},
        {R"({"layers": [{"freq": 440, "repeat": {"count": 2.5}}]})",
         "layer 0, repeat: field \"count\": expected a whole number"},
        {R"({"duration": -1, "layers": [{}]})", "field \"duration\": expected a number from 0.01 to 10, got -1"},
        {R"({"layers": []})", "field \"layers\": expected a list of layers, got []"},
        {R"({"layers": [{"gain": 0}]})", "the recipe renders silence"},
        {R"({"layers": [{"wave": "sine"}])", "not valid JSON"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so a Good.wav made for an earlier recipe cannot pass for
        // this one's.
        TempDir dir;
        const fs::path bad = dir.path() / "Bad.json";
        writeText(bad, c.recipe);
        writeText(dir.path() / "Good.json", R"({"layers": [{"wave": "sine", "freq": 440, "decay": 0.1}]})");
        // The bad recipe comes first on purpose: Good.wav can only appear if the tool carries on
        // after the failure. The output folder does not exist yet and is left for the tool to
        // create.
        ToolRun run = runSynth("--out " + quoted(dir.path() / "out") + " " + quoted(bad) + " " +
                               quoted(dir.path() / "Good.json"));
        // One broken recipe makes the whole run fail, even though the other clip was written. A
        // build step relies on that code to stop.
        EXPECT_EQ(run.status, 1) << c.recipe;
        const std::string name = bad.filename().string();
        EXPECT_NE(run.output.find(name + ": " + c.error), std::string::npos)
            << c.recipe << "\n" << run.output;
        // One newline means one line of output: the error itself, with no follow-up messages and
        // nothing about the good recipe.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_FALSE(fs::exists(dir.path() / "out" / "Bad.wav")) << c.recipe;
        EXPECT_TRUE(fs::exists(dir.path() / "out" / "Good.wav")) << c.recipe;
    }
}

// ---------------------------------------------------------------- the SDL player

// The player on SDL's audio driver `driver` ("dummy" mixes with no sound card).
class SdlMixerAudioTest : public testing::Test {
protected:
    // Call this before creating a player, as SDL reads the variable when its audio starts. Only
    // the first call saves the old value. A second call in the same test would otherwise save
    // "dummy" as if it had been there from the start.
    void useDriver(const char* driver) {
        if (!saved_) {
            const char* before = std::getenv("SDL_AUDIODRIVER");
            // The value is copied because the pointer from getenv may not survive the setenv
            // below. An unset variable is stored as empty text, and hadValue_ tells it from one
            // that was set to nothing.
            saved_ = before ? std::optional<std::string>(before) : std::optional<std::string>("");
            hadValue_ = before != nullptr;
        }
        ::setenv("SDL_AUDIODRIVER", driver, 1);
    }
    void SetUp() override { useDriver("dummy"); }
    // Puts the environment back, unsetting the variable if it was not there before, so later tests
    // in the process see what they would have seen.
    void TearDown() override {
        if (hadValue_) {
            ::setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        } else {
            ::unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    // Empty until useDriver has run once, which is how that method knows whether the old value is
    // already kept.
    std::optional<std::string> saved_;
    bool hadValue_ = false;
};

TEST_F(SdlMixerAudioTest, PlaysTheBuiltLibrary) {
    SdlMixerPlayer player;
    // A silent player starts nothing, so without a working driver the counts below would all fail
    // for the wrong reason.
    ASSERT_FALSE(player.silent());
    EXPECT_EQ(player.loadLibrary(kBuiltSounds), 30u);
    InstalledPlayer installed(player);
    for (const auto& row : kCatalogue) {
        EXPECT_TRUE(player.hasClip(row.clip)) << row.clip;
        row.play();
    }
    // started() counts every clip begun, including those that have ended or given up their channel
    // since.
    EXPECT_EQ(player.started(), 30u);
    EXPECT_GT(player.playingChannels(), 0);

    SoundsAndSfxHandler::CloseBtnSFXPlay();
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    // The same clip twice in a row starts twice, 30 + 2.
    EXPECT_EQ(player.started(), 32u);

    // Muted, or at volume 0, nothing starts; the switch and the volume are kept.
    player.setMuted(true);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    player.setMuted(false);
    player.setMasterVolume(0.0f);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    // Still 32: the muted call and the one at volume 0 each started nothing. Each condition is
    // tried alone, as the player is unmuted before the volume goes to 0.
    EXPECT_EQ(player.started(), 32u);
    player.setMasterVolume(0.5f);
    EXPECT_EQ(player.masterVolume(), 0.5f);
    EXPECT_FALSE(player.muted());
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    EXPECT_EQ(player.started(), 33u);

    // The device really mixes: the clips run out (the longest lasts 1.5 s).
    for (int i = 0; i < 500 && player.playingChannels() > 0; ++i) ::usleep(10000);
    // The wait above is capped at 500 sleeps of 10 ms, 5 seconds in all, and ends early once the
    // last channel is quiet.
    EXPECT_EQ(player.playingChannels(), 0);
}

TEST_F(SdlMixerAudioTest, WhenEveryChannelIsBusyTheOldestGivesWay) {
    SdlMixerPlayer player({.channels = 2});
    ASSERT_FALSE(player.silent());
    player.loadLibrary(kBuiltSounds);
    // LevelComplete suits this because another test requires it to stay loud for at least a
    // second, so the first ones are still playing when the fifth is asked for.
    for (int i = 0; i < 5; ++i) player.play("LevelComplete");
    // All five started although only two channels exist, so a new clip is never turned away. The
    // two left playing show that the others were cut off.
    EXPECT_EQ(player.started(), 5u);
    EXPECT_EQ(player.playingChannels(), 2);
}

TEST_F(SdlMixerAudioTest, UnknownClipPlaysNothingAndIsLoggedOnce) {
    SdlMixerPlayer player;
    player.loadLibrary(kBuiltSounds);
    // Capturing begins after the library has loaded, so only what play() logs is compared.
    engine::log::Capture log;
    // Differs from the real "ButtonClick" in case alone, and must still count as unknown.
    for (int i = 0; i < 3; ++i) player.play("buttonclick");
    player.play("NoSuchClip");
    EXPECT_EQ(player.started(), 0u);
    // Four failed plays, two lines: a name is logged the first time only, and a different unknown
    // name still gets its own line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"audio: no sound clip named \"buttonclick\"",
                                                     "audio: no sound clip named \"NoSuchClip\""}));
}

TEST_F(SdlMixerAudioTest, WithoutADeviceTheGameRunsSilent) {
    // Replaces the "dummy" that SetUp chose. It has to come before the player is created, as does
    // the log capture, because the message is logged during construction.
    useDriver("no_such_driver");
    engine::log::Capture log;
    SdlMixerPlayer player;
    EXPECT_TRUE(player.silent());
    // Clips are loaded and can be looked up without a device, so code that asks for them needs no
    // special case for a silent player.
    EXPECT_EQ(player.loadLibrary(kBuiltSounds), 30u);
    EXPECT_TRUE(player.hasClip("WoodBox"));
    player.play("WoodBox");
    player.setMuted(true);
    player.setMasterVolume(0.3f);
    player.play("WoodBox");
    EXPECT_EQ(player.started(), 0u);
    EXPECT_EQ(player.masterVolume(), 0.3f);
    // One line for the whole test: playing, muting and changing the volume on a silent player add
    // nothing to the log.
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    // Only the start and the end are compared, as the reason between the brackets comes from the
    // audio system and may vary.
    EXPECT_TRUE(log.lines()[0].starts_with("audio: no sound device (")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with("); the game runs silent")) << log.lines()[0];
}

TEST_F(SdlMixerAudioTest, MissingFolderAndBrokenFilesAreLoggedAndTheRestLoads) {
    SdlMixerPlayer player;
    TempDir dir;
    engine::log::Capture log;
    EXPECT_EQ(player.loadLibrary(dir.path() / "nowhere"), 0u);
    EXPECT_TRUE(log.contains("sound clips: folder \"" + (dir.path() / "nowhere").string() + "\" does not exist"));

    fs::copy_file(kBuiltSounds / "BallPop.wav", dir.path() / "BallPop.wav");
    writeText(dir.path() / "Broken.wav", "not a sound");
    // Drops the line about the missing folder, so the count below covers the second load alone.
    log.clear();
    // The return value counts clips that loaded, so the broken file is left out and does not stop
    // the good one.
    EXPECT_EQ(player.loadLibrary(dir.path()), 1u);
    EXPECT_TRUE(player.hasClip("BallPop"));
    EXPECT_FALSE(player.hasClip("Broken"));
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_NE(log.lines()[0].find((dir.path() / "Broken.wav").string()), std::string::npos) << log.lines()[0];
    player.play("BallPop");
    EXPECT_EQ(player.started(), 1u);
}

}  // namespace
