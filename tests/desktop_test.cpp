// The drawing front ends: the offscreen screenshot, the window (under a
// virtual display when the machine has Xvfb), the refusal without a display,
// and the pointer reaching the menu's buttons.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/gui.hpp"
#include "engine/input/input.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "tests/net_support.hpp"
#include "tests/process_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;
using testsupport::runCrumblo;
using testsupport::runDrawing;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

Picture loadPng(const fs::path& file) {
    Picture pic;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &pic.width, &pic.height, &channels, 4);
    if (!data) return pic;
    pic.rgba.assign(data, data + static_cast<std::size_t>(pic.width) * pic.height * 4);
    stbi_image_free(data);
    return pic;
}

// Where the main menu's play button lies on a screen of this size, in
// pixels, from the game scene's own layout.
engine::gui::RectF playButtonOnScreen(app::Session& s, engine::Vec2 screen) {
    engine::Object* btn = s.world().findObject("Canvas/MainMenuParent/PlayBtn");
    engine::Object* canvasObj = s.world().findObject("Canvas");
    if (!btn || !canvasObj) return {};
    auto* canvas = canvasObj->getComponent<engine::gui::Canvas>();
    auto* rect = btn->getComponent<engine::gui::Rect>();
    const engine::gui::RectF r = rect->canvasRect(canvas->canvasSize(screen));
    const engine::Vec2 a = canvas->canvasToScreen(r.min(), screen), b = canvas->canvasToScreen(r.max(), screen);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

class DesktopTest : public testsupport::GameTest {
protected:
    testsupport::TempDir scratch;
};

TEST_F(DesktopTest, ScreenshotShowsTheMainMenu) {
    const fs::path png = scratch.path() / "menu.png";
    const Outcome r = runDrawing({"--screenshot", png.string(), "--data-dir", dir.path().string()}, scratch.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture pic = loadPng(png);
    ASSERT_EQ(pic.width, 540);
    ASSERT_EQ(pic.height, 960);

    std::set<int> colours;
    for (int y = 0; y < pic.height; y += 8)
        for (int x = 0; x < pic.width; x += 8) {
            const auto c = pic.at(x, y);
            colours.insert((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
        }
    EXPECT_GT(colours.size(), 60u) << "the picture is nearly one colour: nothing was drawn";

    // The play button's green, left of its label, at mid-height.
    app::Session& s = launch();
    s.runUntil(1.0);
    const engine::gui::RectF button = playButtonOnScreen(s, {540, 960});
    ASSERT_GT(button.width, 0);
    const int x = static_cast<int>(button.x + button.width * 0.12f), y = static_cast<int>(button.y + button.height * 0.5f);
    const auto c = pic.at(x, y);
    EXPECT_GT(c[1], c[0] + 80) << "at " << x << "," << y << ": " << c[0] << " " << c[1] << " " << c[2];
    EXPECT_GT(c[1], c[2] + 40) << "at " << x << "," << y;
    // Above the button is the board or the sky, not the button.
    const auto above = pic.at(x, static_cast<int>(button.y - button.height * 0.4f));
    EXPECT_FALSE(above[1] > above[0] + 80 && above[1] > above[2] + 40);
}

TEST_F(DesktopTest, ScreenshotTakesTheSizeAndTheScript) {
    const fs::path png = scratch.path() / "small.png";
    const Outcome r = runDrawing({"--screenshot", png.string(), "--size", "270x480", "--seconds", "1.5", "--press",
                                  "PlayBtnFunc@1.0", "--dump-state", "--data-dir", dir.path().string()},
                                 scratch.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture pic = loadPng(png);
    EXPECT_EQ(pic.width, 270);
    EXPECT_EQ(pic.height, 480);
    EXPECT_NE(r.out.find("\"canManualControl\": true"), std::string::npos) << r.out;
}

TEST_F(DesktopTest, WindowWithoutADisplayExitsWithOneLine) {
    const Outcome r = runCrumblo({"--data-dir", dir.path().string()}, scratch.path(),
                                 {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos);
    EXPECT_NE(r.err.find("--headless"), std::string::npos);
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos);

    // A display that is named but not there is the same.
    const Outcome gone = runCrumblo({"--data-dir", dir.path().string()}, scratch.path(),
                                    {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}});
    EXPECT_EQ(gone.exitCode, 2);
    EXPECT_EQ(gone.errLines().size(), 1u) << gone.err;
}

// Starts Xvfb on a display it picks itself; stops it when done.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1080x1920x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its number and a newline, perhaps in two writes.
        // The pipe stays open while the server runs: a write into a closed
        // pipe would kill it (the "x11 not available" of a busy machine).
        numberPipe_ = fds[0];
        std::string number;
        char c = 0;
        while (number.size() < 16 && read(numberPipe_, &c, 1) == 1 && c != '\n') number += c;
        if (number.empty() || c != '\n') return;
        // Under load the server may take a moment to serve connections after
        // naming its display: wait until it accepts one as a client's.
        const fs::path socket = fs::path("/tmp/.X11-unix") / ("X" + number);
        for (int i = 0; i < 200 && !accepts(socket); ++i) usleep(50'000);
        display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (numberPipe_ >= 0) close(numberPipe_);
    }
    const std::string& display() const { return display_; }

private:
    // Opens an X connection on the server's socket as Xlib does (no
    // authorisation) and reads whether the server took it.
    static bool accepts(const fs::path& socketFile) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketFile.c_str());
        // Little-endian, protocol 11.0, no authorisation name or data.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        unsigned char answer = 0;
        const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                        write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
                        read(fd, &answer, 1) == 1 && answer == 1;  // 1: success
        close(fd);
        return ok;
    }

    pid_t pid_ = -1;
    int numberPipe_ = -1;
    std::string display_;
};

TEST_F(DesktopTest, WindowPlaysUnderAVirtualDisplay) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb on this machine";
    VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // A virtual display on a machine busy with other tests may still turn the
    // first connection away; a player's display does not.
    Outcome r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        r = runDrawing({"--seconds", "1.5", "--press", "PlayBtnFunc@1.0", "--dump-state", "--data-dir", dir.path().string()},
                       scratch.path(), {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
        if (r.exitCode != 2 || r.err.find("x11 not available") == std::string::npos) break;
        usleep(500'000);
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"canManualControl\": true"), std::string::npos) << r.out;
    // The launch recorded the context's GL version as the graphics device text.
    EXPECT_NE(r.out.find("\"deviceGraphicApi\": \"OpenGL ES"), std::string::npos) << r.out;
}

// The bot in a window (as in the page, where there is no headless run)
// plays the very levels it plays headless with the same seed, however slow
// the display: it steps at the fixed frame time, several steps to a drawn
// frame when the display lags.
TEST_F(DesktopTest, TheBotInAWindowPlaysAsItDoesHeadless) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb on this machine";
    VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const std::vector<std::string> bot = {"--autoplay", "1", "--seed", "3", "--data-dir"};
    auto with = [&](const char* folder) {
        std::vector<std::string> args = bot;
        args.push_back((dir.path() / folder).string());
        return args;
    };
    Outcome window;
    for (int attempt = 0; attempt < 3; ++attempt) {
        window = runDrawing(with("window"), scratch.path(), {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
        if (window.exitCode != 2 || window.err.find("x11 not available") == std::string::npos) break;
        usleep(500'000);
    }
    ASSERT_EQ(window.exitCode, 0) << window.err;
    std::vector<std::string> headless = with("headless");
    headless.insert(headless.begin(), "--headless");
    const Outcome reference = runCrumblo(headless, scratch.path());
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_NE(reference.out.find("autoplay: 1 of 1 levels won"), std::string::npos) << reference.out;
    EXPECT_EQ(window.out, reference.out);
}

// Clicks the left button at these points of the window named Crumblo, from
// a shell of its own. A busy machine may take seconds to bring the menu up,
// so it clicks once the recording shows 20 frames run (a line each), and it
// gives up when no window comes.
void clickInWindow(const std::string& display, const fs::path& recording, const std::vector<engine::Vec2>& points) {
    std::string script = "export DISPLAY=" + display +
                         "; W=$(timeout 60 xdotool search --sync --name '^Crumblo$' | head -n 1); [ -n \"$W\" ] || exit 0"
                         "; n=0; while [ \"$(wc -l < '" + recording.string() + "' 2>/dev/null || echo 0)\" -lt 20 ]"
                         " && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done";
    for (const engine::Vec2 p : points)
        script += "; xdotool mousemove --window $W " + std::to_string(static_cast<int>(p.x)) + " " +
                  std::to_string(static_cast<int>(p.y)) + "; sleep 0.1; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.3";
    std::system(("(" + script + ") >/dev/null 2>&1 &").c_str());
}

TEST_F(DesktopTest, AWindowPlayedByHandReplaysHeadlessToTheSameEnd) {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no Xvfb or xdotool on this machine";
    // The player clicks play (again, in case the menu was not up yet), then
    // taps the board: every click at an uneven frame rate.
    app::Session& s = launch();
    s.runUntil(1.0);
    const engine::Vec2 play = playButtonOnScreen(s, {540, 960}).center();
    const std::vector<engine::Vec2> clicks = {play, play, play, {270, 300}, {270, 300}};
    VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const fs::path replay = scratch.path() / "window.jsonl";
    Outcome window;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fs::remove(replay);
        clickInWindow(x.display(), replay, clicks);
        window = runDrawing({"--seconds", "6", "--record", replay.string(), "--dump-state", "--data-dir", dir.path().string()},
                            scratch.path(), {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
        if (window.exitCode != 2 || window.err.find("x11 not available") == std::string::npos) break;
        usleep(500'000);
    }
    ASSERT_EQ(window.exitCode, 0) << window.err;
    const nlohmann::json played = nlohmann::json::parse(window.out, nullptr, false);
    ASSERT_FALSE(played.is_discarded()) << window.out;
    ASSERT_EQ(played["state"]["canManualControl"], true) << "the clicks did not start the run";
    const std::string text = testsupport::readAll(replay);
    EXPECT_NE(text.find("\"mode\":\"window\""), std::string::npos);
    EXPECT_NE(text.find("\"type\":\"mouseButton\""), std::string::npos);
    EXPECT_NE(text.find("\"dt\":"), std::string::npos) << "the window's own frame times";

    const Outcome replayed = runCrumblo({"--replay", replay.string(), "--dump-state"}, scratch.path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(nlohmann::json::parse(replayed.out, nullptr, false), played);
}

// A probe address that takes the connection and never answers: each of the
// four link presses waits out the probe's timeout (1 s here) while the
// window goes on drawing, then the player taps the "noInternet" message
// away; the replay gives each answer in the frame it came.
TEST_F(DesktopTest, AWindowWaitingForTheProbeKeepsDrawingAndReplaysToTheSameEnd) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb on this machine";
    testsupport::Listener silent;
    const fs::path settings = scratch.path() / "silent_probe.json";
    {
        std::ofstream out(settings);
        out << nlohmann::json{{"probeUrl", silent.url()}, {"probeTimeoutSeconds", 1.0}}.dump();
    }
    VirtualDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const fs::path replay = scratch.path() / "probes.jsonl";
    // Game time never runs ahead of the clock, so each message is up by the
    // time it is tapped.
    const std::vector<std::string> presses = {
        "SettingMenuOnBtnFunc@1.0",     "ShareMenuShowBtnFunc@1.3",  "MoreGamesFucn@1.6",
        "PopUpMsgParentDisableFunc@3.4", "MoreGamesFucn@3.6",         "PopUpMsgParentDisableFunc@5.4",
        "WatchUsOnYoutubeBtnFucn@5.6",   "PopUpMsgParentDisableFunc@7.4", "ConnectUsOrvexWebsiteBtnFucn@7.6"};
    std::vector<std::string> args = {"--seconds", "9.5", "--settings", settings.string(), "--record", replay.string(),
                                     "--dump-state", "--data-dir", dir.path().string()};
    for (const std::string& p : presses) args.insert(args.end(), {"--press", p});
    Outcome window;
    for (int attempt = 0; attempt < 3; ++attempt) {
        window = runDrawing(args, scratch.path(), {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}});
        if (window.exitCode != 2 || window.err.find("x11 not available") == std::string::npos) break;
        usleep(500'000);
    }
    ASSERT_EQ(window.exitCode, 0) << window.err;
    const nlohmann::json played = nlohmann::json::parse(window.out, nullptr, false);
    ASSERT_FALSE(played.is_discarded()) << window.out;
    EXPECT_TRUE(played["opened"].empty()) << "offline: nothing opens";

    // The window draws on while each answer is on its way: a probe that
    // held the frame would be answered in the frame of its press. The wait
    // of 1 s is ten frames or more on any machine that draws ten a second;
    // a busy machine (or a sanitizer build) may draw slow frames of its own
    // at any time, so only a few are asked for and the longest is reported.
    std::istringstream lines(testsupport::readAll(replay));
    std::string line;
    std::vector<int> pressedAt, answeredAt;
    double longest = 0;
    while (std::getline(lines, line)) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.value("kind", "") != "frame") continue;
        const int frame = j["frame"].get<int>();
        for (const auto& e : j.value("events", nlohmann::json::array()))
            if (e.value("type", "") == "press" && e.value("handler", "").find("Fucn") != std::string::npos)
                pressedAt.push_back(frame);
        for (const auto& a : j.value("online", nlohmann::json::array())) {
            EXPECT_EQ(a, false) << line;
            answeredAt.push_back(frame);
        }
        if (frame > 30 && j.contains("dt")) longest = std::max(longest, j["dt"].get<double>());
    }
    ASSERT_EQ(pressedAt.size(), 4u);
    ASSERT_EQ(answeredAt.size(), 4u) << "one answer a link press";
    for (std::size_t i = 0; i < 4; ++i) EXPECT_GE(answeredAt[i] - pressedAt[i], 3) << "press " << i << " held the frames";
    std::printf("frames drawn while the probes waited: %d %d %d %d; longest frame after the start: %.3f s\n",
                answeredAt[0] - pressedAt[0], answeredAt[1] - pressedAt[1], answeredAt[2] - pressedAt[2],
                answeredAt[3] - pressedAt[3], longest);

    const Outcome replayed = runCrumblo({"--replay", replay.string(), "--dump-state"}, scratch.path());
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(nlohmann::json::parse(replayed.out, nullptr, false), played);
}

TEST_F(DesktopTest, PointerPressOnThePlayButtonStartsTheRun) {
    app::Session& s = launch();
    s.runUntil(1.0);
    ASSERT_FALSE(LevelRun::state().canManualControl);
    auto& in = engine::input::input();
    const engine::gui::RectF button = playButtonOnScreen(s, in.screenSize());
    ASSERT_GT(button.width, 0);

    // Pressed, moved off and let go elsewhere: no click.
    in.pointerDown(button.center());
    s.step();
    in.pointerMove({5, 5});
    in.pointerUp({5, 5});
    s.runUntil(1.5);
    EXPECT_FALSE(LevelRun::state().canManualControl);

    // Pressed and let go on the button: the run starts.
    in.pointerDown(button.center());
    s.step();
    in.pointerUp(button.center());
    s.runUntil(2.0);
    EXPECT_TRUE(LevelRun::state().canManualControl);
}

}  // namespace
