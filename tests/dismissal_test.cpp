// Closing what is on top as players expect: the back key (Escape) closes the
// video once its close button shows, a message pop-up and the new-skin
// pop-up, and leaves the level-end panels alone; a tap beside a card that has
// a close cross closes it, and a tap on the card does not.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/input/input.hpp"
#include "progress/SkinsHandler.hpp"
#include "tests/offers_support.hpp"

namespace {

using engine::Object;
using engine::services::VideoEventKind;

class Dismissal : public testsupport::OffersTest {
protected:
    void back() {
        session->backAt(session->world().time().gameTime);
        session->step(2);
    }
    // A tap where the player's finger would land: down in one frame, up in the next.
    void tap(engine::Vec2 at) {
        auto& in = engine::input::input();
        in.pointerDown(at);
        session->step();
        in.pointerUp(at);
        session->step();
    }
    // The centre of an object's rect on the screen.
    engine::Vec2 centreOf(const Object& o) {
        const engine::Vec2 screen = engine::input::input().screenSize();
        const Object* c = &o;
        while (c && !c->getComponent<engine::gui::Canvas>()) c = c->parent();
        const auto* canvas = c->getComponent<engine::gui::Canvas>();
        const engine::gui::RectF r = o.getComponent<engine::gui::Rect>()->canvasRect(canvas->canvasSize(screen));
        return canvas->canvasToScreen(r.center(), screen);
    }
    // A point of the screen where `backdrop` is the top-most thing drawn: beside its card.
    std::optional<engine::Vec2> besideTheCard(const Object& backdrop) {
        const engine::Vec2 screen = engine::input::input().screenSize();
        for (const engine::Vec2 p : {engine::Vec2{6, 6}, engine::Vec2{screen.x - 6, screen.y - 6},
                                     engine::Vec2{6, screen.y - 6}, engine::Vec2{screen.x - 6, 6}})
            if (engine::gui::Button::topTarget(session->world(), p, screen) == &backdrop) return p;
        return std::nullopt;
    }
};

TEST_F(Dismissal, TheBackKeyClosesWhatIsOnTopAndLeavesTheLevelEndPanelAlone) {
    {
        SCOPED_TRACE("a message pop-up over the lost run's panel");
        GameplayManager& g = lostForGood(2, 2);
        g.PopUpMsgParentEnableFunc("adFail");
        ASSERT_EQ(popUp(), "Ad Failed");
        back();
        EXPECT_EQ(popUp(), "");
        EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent)) << "one press closes one thing";
        back();
        EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent)) << "the level-end panel stays";
        EXPECT_TRUE(shown(g.levelEndRef->replayBtn));
        end();
    }
    {
        SCOPED_TRACE("the new-skin pop-up");
        atLevel(7, 7, false);
        SkinsHandler* shop = SkinsHandler::_instance();
        ASSERT_NE(shop, nullptr);
        ASSERT_TRUE(shop->AutoSkinUnlockedPopUpParent->activeInHierarchy());
        back();
        EXPECT_FALSE(shop->AutoSkinUnlockedPopUpParent->activeInHierarchy());
        end();
    }
    {
        SCOPED_TRACE("a video, before and after its close button shows");
        video.ready = true;
        lostWithReviveOnOffer();
        ASSERT_TRUE(session->press("ReviveBtnFunc"));
        session->step();
        deliver({VideoEventKind::Opened});
        video.view = {.playing = true, .secondsLeft = 10, .closeAvailable = false};
        back();
        EXPECT_EQ(video.closes, 0) << "no close button yet: the key does nothing";
        video.view.closeAvailable = true;
        back();
        EXPECT_EQ(video.closes, 1) << "as the close button would";
        end();
    }
}

TEST_F(Dismissal, ATapBesideACardWithACloseCrossClosesIt) {
    struct Case {
        const char* name;
        const char* open;    // the handler that opens it, after the settings when `inSettings`
        const char* backdrop;
        bool inSettings;
        int level = 1;
    };
    const Case cases[] = {
        {"settings", nullptr, "Canvas/SettingMenuParent", true},
        {"sharing", "ShareMenuShowBtnFunc", "Canvas/SettingMenuParent/ShareMenuParent", true},
        {"skins", "SkinShowBtnFunc", "Canvas/SkinsMenuParent", false},
        {"levels", "LevelsShowBtnFunc", "Canvas/LevelsMenuParent", false},
        {"the new-skin pop-up of level 7", nullptr, "Canvas/AutoSkinUnlockedPopUp", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atLevel(c.level, c.level, false);
        if (c.inSettings) {
            ASSERT_TRUE(session->press("SettingMenuOnBtnFunc"));
        }
        if (c.open) {
            ASSERT_TRUE(session->press(c.open));
        }
        session->step();
        Object* backdrop = session->world().findObject(c.backdrop);
        ASSERT_NE(backdrop, nullptr);
        ASSERT_TRUE(backdrop->activeInHierarchy());
        // On the card itself: it stays.
        const Object* card = backdrop->find("Card") ? backdrop->find("Card") : backdrop->find("SettingsContent/Card");
        ASSERT_NE(card, nullptr);
        tap(centreOf(*card));
        EXPECT_TRUE(backdrop->activeInHierarchy()) << "a tap on the card";
        const std::optional<engine::Vec2> beside = besideTheCard(*backdrop);
        ASSERT_TRUE(beside.has_value());
        tap(*beside);
        EXPECT_FALSE(backdrop->activeInHierarchy()) << "a tap beside the card";
        if (std::string(c.name) == "sharing") {
            EXPECT_TRUE(session->world().findObject("Canvas/SettingMenuParent")->activeInHierarchy())
                << "only the card on top closes";
        }
        end();
    }
}

}  // namespace

namespace {

using ScriptedPresses = Dismissal;

bool dumpHas(const nlohmann::json& dump, const std::string& handler) {
    for (const auto& b : dump["buttons"])
        if (b["handler"] == handler) return true;
    return false;
}

// A scripted press goes where a finger at the button's centre would: a
// button under a panel or a pop-up is a miss of one line, and the dump's
// buttons are those a finger can reach.
TEST_F(ScriptedPresses, AButtonUnderAPanelIsOutOfReach) {
    struct Case {
        const char* name;
        int level;
        const char* open;   // what stands over the menu's play button
        const char* close;  // the button on it that closes it
    };
    for (const Case c : {Case{"the settings panel", 1, "SettingMenuOnBtnFunc", "SettingMenuOffBtnFunc"},
                         Case{"the new-skin pop-up", 7, nullptr, "CloseAutoSkinUnlockedPopUpBtnFunc"}}) {
        SCOPED_TRACE(c.name);
        atLevel(c.level, c.level, false);
        if (c.open) {
            ASSERT_TRUE(session->press(c.open));
        }
        session->step();
        EXPECT_FALSE(dumpHas(session->dumpState(), "PlayBtnFunc"));
        EXPECT_TRUE(dumpHas(session->dumpState(), c.close));
        engine::log::Capture log;
        session->pressAt("PlayBtnFunc", session->world().time().gameTime);
        session->step(2);
        EXPECT_EQ(log.count("no active button is bound to PlayBtnFunc"), 1u);
        EXPECT_FALSE(LevelRun::state().canManualControl);
        EXPECT_TRUE(shown(controller().mainMenuParent)) << "the run did not start under the panel";
        ASSERT_TRUE(session->press(c.close));
        session->step();
        EXPECT_TRUE(dumpHas(session->dumpState(), "PlayBtnFunc"));
        EXPECT_TRUE(session->press("PlayBtnFunc")) << "uncovered, it is in reach";
        end();
    }
}

}  // namespace
