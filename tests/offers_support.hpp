#pragma once
// Set-up for the rewarded-offer tests: the real game scene with a recording
// video service and a fixed connectivity probe installed, and the panel's
// states the offers start from.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/services/rewarded_video.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/web_probe.hpp"
#include "game/GameplayManager.hpp"
#include "progress/SkinsHandler.hpp"
#include "services/AdManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "engine/services/recording_rewarded_video.hpp"

namespace testsupport {

using engine::services::VideoEventKind;

class OffersTest : public SoundGameTest {
protected:
    void SetUp() override {
        SoundGameTest::SetUp();
        engine::services::setRewardedVideo(&video);
        engine::services::setWebProbe(&probe);
        engine::services::setSettings(settings);
    }
    void configure(app::SessionConfig& c) override {
        c.rewardedVideo = &video;
        c.waitForProbes = waitForProbes;
    }
    void madeSession() override { engine::services::setSettings(settings); }
    void TearDown() override {
        SoundGameTest::TearDown();
        engine::services::setRewardedVideo(nullptr);
        engine::services::setWebProbe(nullptr);
        engine::services::setSettings({});
    }

    // The game scene of a launch whose newest level is `highest`, playing `level`.
    GameplayManager& atLevel(int level, int highest, bool closeNewSkinPopUp = true) {
        engine::services::setSettings(settings);
        seedStore(dir.path(), {{"HighestUnlockedLevel", highest}});
        launch();
        StaticChecks::currentLevel = level;
        // A launch that hands out a skin shows its pop-up over everything:
        // the player closes it before the level's panels are in reach.
        if (SkinsHandler* shop = SkinsHandler::_instance();
            closeNewSkinPopUp && shop && shown(shop->AutoSkinUnlockedPopUpParent))
            shop->CloseAutoSkinUnlockedPopUpBtnFunc();
        return controller();
    }
    GameplayManager& controller() {
        GameplayManager* gm = GameplayManager::_instance();
        EXPECT_NE(gm, nullptr);
        return *gm;
    }
    // The lost run's panel with the revive on offer.
    GameplayManager& lostWithReviveOnOffer(int level = 1, int highest = 1) {
        GameplayManager& g = atLevel(level, highest);
        g.startRoutine(g.GameOverFunc());
        session->step();
        EXPECT_TRUE(shown(g.levelEndRef->reviveBtn));
        stepSeconds(GameplayManager::kPanelTapDelay);  // the panel's buttons take taps from then
        return g;
    }
    // The lost run's panel once the revive is gone: replay and skip or the coin reward.
    GameplayManager& lostForGood(int level, int highest) {
        GameplayManager& g = atLevel(level, highest);
        g.levelEndRef->canRevive = false;
        g.startRoutine(g.GameOverFunc());
        session->step();
        stepSeconds(GameplayManager::kPanelTapDelay);
        return g;
    }
    // A won level's panel with `coins` credited to it.
    GameplayManager& wonWithCoins(int coins, int level = 3, int highest = 3) {
        GameplayManager& g = atLevel(level, highest);
        // Credited by hand, as if the count had run to the end.
        g.coinCounterRef->collectedCoins = coins;
        LevelRun::state().isLevelFinish = true;
        g.LevelCompletedFunc();
        stepSeconds(2.2 + GameplayManager::kPanelTapDelay);  // the panel shows after the confetti
        return g;
    }
    GameplayManager& wonWith(int coins, int level = 3, int highest = 3) {
        GameplayManager& g = wonWithCoins(coins, level, highest);
        EXPECT_TRUE(shown(g.levelEndRef->coins2xBtn));
        return g;
    }

    // The service reports a video's events; the wrapper takes them next frame.
    void deliver(std::initializer_list<VideoEventKind> kinds) {
        for (VideoEventKind k : kinds) video.deliver(k);
        session->step();
    }
    void watchedToTheEnd() { deliver({VideoEventKind::Opened, VideoEventKind::Rewarded, VideoEventKind::Closed}); }
    void closedEarly() { deliver({VideoEventKind::Opened, VideoEventKind::Closed}); }

    void stepSeconds(double s) {
        const double until = session->world().time().gameTime + s - 1e-6;
        while (session->world().time().gameTime < until) session->step();
    }
    static bool shown(const engine::Ref<engine::Object>& o) { return o && o->activeInHierarchy(); }
    // The pop-up's text while it shows, else empty.
    std::string popUp() {
        GameplayManager& g = controller();
        PopUpMessage* p = g.levelOffersRef->popUpMessageRef.get();
        if (!p || !shown(p->popUpMsgParent)) return {};
        return p->popUpMsgTxt->text;
    }

    engine::services::Settings settings;  // what a test launches with
    engine::services::RecordingRewardedVideo video;
    engine::services::FixedWebProbe probe{true};
    bool waitForProbes = true;  // false: frames go on while probe.held keeps the answer away
};

}  // namespace testsupport
