// Scripted input in a running game: presses with an argument find the button
// bound with that argument, the back key is seen in one frame, and the state
// dump lists what a press could click, where it lies and how the sound is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/input/input.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::HandlerBinding;
using engine::Object;
using engine::Ref;
using nlohmann::json;

// Handlers a row of list buttons and pop-up keys would be bound to; every
// call is written down.
struct SiPanel : engine::Component {
    std::vector<std::string> calls;
    void Pick(int n) { calls.push_back("pick " + std::to_string(n)); }
    void Show(const std::string& key) { calls.push_back("show " + key); }
    static void describe(engine::TypeBuilder<SiPanel>& t) {
        t.handler("SiPickBtnFunc", &SiPanel::Pick);
        t.handler("SiShowFunc", &SiPanel::Show);
    }
};

// Writes down the frames in which the back key was pressed.
struct SiBackWatcher : engine::Component {
    std::vector<std::uint64_t> frames;
    void onFrame() override {
        if (engine::input::input().backPressedThisFrame()) frames.push_back(world().time().frameCount);
    }
};

class ScriptedInputTest : public testsupport::SoundGameTest {
protected:
    void SetUp() override {
        SoundGameTest::SetUp();
        engine::registerType<SiPanel>("SiPanel");
        engine::registerType<SiBackWatcher>("SiBackWatcher");
    }

    // In the launched game scene: a panel on a canvas of its own, over the
    // game's, and on it one button per binding, in this order, in a column
    // where a finger can reach each.
    SiPanel& panelWith(const std::vector<std::pair<const char*, std::optional<engine::HandlerArgValue>>>& bindings) {
        Object& panel = session->world().createObject("SiPanel");
        panel.addComponent<engine::gui::Canvas>();
        auto& handlers = panel.addComponent<SiPanel>();
        float y = -450;
        for (const auto& [handler, arg] : bindings) {
            Object& o = session->world().createObject(std::string(handler), &panel);
            o.addComponent<engine::gui::Rect>().anchoredPosition = {0.0f, y};
            y += 150;
            auto& b = o.addComponent<engine::gui::Button>();
            HandlerBinding binding{Ref<Object>(&panel), handler};
            if (arg) binding.setArgument(*arg);
            b.onClick.push_back(binding);
        }
        return handlers;
    }
};

TEST_F(ScriptedInputTest, APressWithAnArgumentClicksTheButtonWithThatArgumentOnly) {
    app::Session& s = launch();
    SiPanel& panel = panelWith({{"SiPickBtnFunc", 1},
                                {"SiPickBtnFunc", 2},
                                {"SiShowFunc", std::string("noInternet")},
                                {"SiShowFunc", std::string("adFail")}});
    const double now = s.world().time().gameTime;
    s.pressAt(app::ScriptedPress{"SiPickBtnFunc", now + 0.1, 2});
    s.pressAt(app::ScriptedPress{"SiShowFunc", now + 0.2, std::string("adFail")});
    s.pressAt(app::ScriptedPress{"SiPickBtnFunc", now + 0.3, 7});                   // no such button
    s.pressAt(app::ScriptedPress{"SiPickBtnFunc", now + 0.3, std::string("2")});   // a text, not the integer 2
    s.pressAt(app::ScriptedPress{"SiPickBtnFunc", now + 0.4, std::nullopt});       // any: the first
    engine::log::Capture log;
    s.runUntil(now + 0.5);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"pick 2", "show adFail", "pick 1"}));
    EXPECT_EQ(log.count("no active button is bound to SiPickBtnFunc with the argument 7"), 1u);
    EXPECT_EQ(log.count("no active button is bound to SiPickBtnFunc with the argument \"2\""), 1u);

    EXPECT_TRUE(s.press("SiShowFunc", std::string("noInternet")));
    EXPECT_FALSE(s.press("SiShowFunc", std::string("levelSkipped")));
    EXPECT_EQ(panel.calls.back(), "show noInternet");
}

TEST_F(ScriptedInputTest, TheBackKeyIsPressedInTheFrameOfItsTimeOnly) {
    app::Session& s = launch();
    auto& watcher = s.world().createObject("Watcher").addComponent<SiBackWatcher>();
    const std::uint64_t frame = s.world().time().frameCount;
    // Frame n begins at game time (n - 1) frames: the back key at 0.5 s is in
    // the frame that begins there, and in no other.
    const std::uint64_t due = s.framesIn(0.5) + 1;
    s.backAt(0.5);
    s.runUntil(1.0);
    ASSERT_GT(due, frame);
    EXPECT_EQ(watcher.frames, std::vector<std::uint64_t>{due});
}

TEST_F(ScriptedInputTest, TheDumpListsTheClickableBindingsAndTheSound) {
    app::Session& s = launch();
    panelWith({{"SiPickBtnFunc", 1}, {"SiShowFunc", std::string("noInternet")}, {"SiPickBtnFunc", 2}});
    s.world().findObject("SiPanel")->child(2)->setActive(false);
    sounds.setMasterVolume(0.25f);
    sounds.setMuted(true);

    const json dump = s.dumpState();
    ASSERT_TRUE(dump["buttons"].is_array());
    json buttons = json::array();  // what each would click; where it lies is the next test's
    for (const json& b : dump["buttons"]) buttons.push_back({{"handler", b["handler"]}, {"arg", b["arg"]}});
    const json play = {{"handler", "PlayBtnFunc"}, {"arg", nullptr}};
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), play), buttons.end()) << buttons.dump();
    // The panel's two active buttons, last in the hierarchy, in order.
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_EQ(buttons[buttons.size() - 2], (json{{"handler", "SiPickBtnFunc"}, {"arg", 1}}));
    EXPECT_EQ(buttons.back(), (json{{"handler", "SiShowFunc"}, {"arg", "noInternet"}}));
    for (const json& b : buttons) EXPECT_NE(b, (json{{"handler", "SiPickBtnFunc"}, {"arg", 2}})) << "it is hidden";
    EXPECT_EQ(dump["audio"], (json{{"volume", 0.25}, {"muted", true}}));

    // Once play is pressed the main menu is gone, and its button with it.
    ASSERT_TRUE(s.press("PlayBtnFunc"));
    const json after = s.dumpState();
    for (const json& b : after["buttons"]) EXPECT_NE(b["handler"], "PlayBtnFunc") << b.dump();
}

// A test outside the game (the browser's) taps a button where the dump says
// it is: the middle of each listed rect is where a pointer finds that very
// button, on a tall phone screen and on a wide one alike.
TEST_F(ScriptedInputTest, TheDumpPlacesEachButtonWhereAPointerFindsIt) {
    app::Session& s = launch();
    for (const engine::Vec2 screen : {engine::Vec2{1080, 2340}, engine::Vec2{1280, 720}}) {
        engine::input::input().setScreenSize(screen);
        const json dump = s.dumpState();
        EXPECT_EQ(dump["screen"], (json{screen.x, screen.y}));
        const std::vector<engine::gui::Button*> clickable = engine::gui::Button::clickableButtons(s.world());
        ASSERT_EQ(dump["buttons"].size(), clickable.size()) << "each menu button has one binding";
        for (std::size_t i = 0; i < clickable.size(); ++i) {
            const json& b = dump["buttons"][i];
            ASSERT_TRUE(b.contains("rect")) << b.dump();
            const auto r = b["rect"].get<std::vector<float>>();
            EXPECT_GT(r[2], 0.0f);
            EXPECT_GT(r[3], 0.0f);
            EXPECT_GE(r[0], 0.0f);
            EXPECT_LE(r[0] + r[2], screen.x + 0.5f) << b.dump();
            const engine::Vec2 middle{r[0] + r[2] / 2, r[1] + r[3] / 2};
            EXPECT_EQ(engine::gui::Button::hit(s.world(), middle, screen), clickable[i])
                << b.dump() << " on " << screen.x << "x" << screen.y;
        }
    }
}

}  // namespace
