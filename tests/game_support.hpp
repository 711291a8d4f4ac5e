#pragma once
// Shared set-up for tests that run the real game headless: a fresh data
// folder per test and a session over the shipped content.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/session.hpp"
#include "engine/audio/player.hpp"
#include "engine/services/analytics.hpp"
#include "engine/services/device.hpp"
#include "engine/store/store.hpp"
#include "engine/services/recording_analytics.hpp"
#include "engine/audio/recording_player.hpp"

namespace testsupport {

// A folder under the system temp dir, removed when the object goes.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("crumblo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes keys into the store file of a data folder before a launch reads them.
inline void seedStore(const std::filesystem::path& dataDir, std::initializer_list<std::pair<const char*, int>> keys) {
    engine::Store s;
    s.open(dataDir / "store.db");
    for (auto& [k, v] : keys) s.setInt(k, v);
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override { engine::services::deviceFacts() = engine::services::DeviceFacts{}; }
    void TearDown() override {
        session.reset();
        engine::services::deviceFacts() = engine::services::DeviceFacts{};
    }

    // A session over the shipped content, not yet started.
    app::Session& make() {
        app::SessionConfig c;
        c.dataDir = dir.path();
        c.contentDir = contentDir;
        c.analytics = &analytics;
        configure(c);
        session = std::make_unique<app::Session>(c);
        madeSession();
        return *session;
    }
    // Launches and runs until the game scene has had its first frame.
    app::Session& launch() {
        app::Session& s = make();
        s.start();
        for (int i = 0; i < 10 && s.world().activeSceneIndex() != 1; ++i) s.step();
        s.step();
        return s;
    }

    // A fixture's own services for the session, and what it sets once the
    // session has loaded the content (its settings among them).
    virtual void configure(app::SessionConfig&) {}
    virtual void madeSession() {}

    TempDir dir;
    std::filesystem::path contentDir;  // empty: the shipped content
    engine::services::RecordingAnalytics analytics;
    std::unique_ptr<app::Session> session;
};

// A game test whose sound requests go to a recorder the test reads.
class SoundGameTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::audio::setPlayer(&sounds);
    }
    void TearDown() override {
        GameTest::TearDown();
        engine::audio::setPlayer(nullptr);
    }
    // Ends the session (and its world) now.
    void end() { session.reset(); }

    engine::audio::RecordingPlayer sounds;
};

}  // namespace testsupport
