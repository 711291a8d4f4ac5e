// Every panel of the game at phone and window sizes, with the largest
// balance the store holds: each text's glyphs inside its box, every button a
// tap reaches inside the game's area and clear of every other one, and no
// text under a close cross it does not belong to. The layout is read the way
// --dump-state prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/rect.hpp"
#include "engine/gui/scroll_view.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "game/GameplayManager.hpp"
#include "progress/SkinsHandler.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/offers_support.hpp"

namespace {

using nlohmann::json;

// A rectangle on the screen in pixels: the left and top edge, then width and height, with y
// growing downwards. The dump's arrays have the same order.
struct Box {
    float x, y, w, h;
    static Box of(const json& r) { return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()}; }
    // `slack` is how many pixels this box may stick out on each side. With 0.5, a box from -0.4 to
    // 100.4 still counts as within one from 0 to 100.
    bool within(const Box& o, float slack) const {
        return x >= o.x - slack && y >= o.y - slack && x + w <= o.x + o.w + slack && y + h <= o.y + o.h + slack;
    }
    // The area two boxes share, in square pixels.
    float overlap(const Box& o) const {
        const float ox = std::min(x + w, o.x + o.w) - std::max(x, o.x);
        const float oy = std::min(y + h, o.y + o.h) - std::max(y, o.y);
        // Both extents must be positive. For boxes apart in both directions they are both
        // negative, and their product would look like a shared area. Boxes [0, 0, 10, 10] and [8,
        // 6, 10, 10] share 2 × 4 = 8, and boxes that merely touch share 0.
        return ox > 0 && oy > 0 ? ox * oy : 0.0f;
    }
    std::string str() const {
        return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]";
    }
};

// The buttons that close a panel: the cross in its corner.
const std::set<std::string> kCrosses = {"SettingMenuOffBtnFunc",     "ShareMenuHideBtnFunc",
                                        "CloseSkinsBtnFunc",         "CloseLevelsBtnFunc",
                                        "CloseAutoSkinUnlockedPopUpBtnFunc", "CloseRewardedVideoBtnFunc"};

// The window size in pixels, and the parameter each test of the suite is run with.
struct Size {
    int w, h;
};

class LayoutTest : public testsupport::OffersTest, public ::testing::WithParamInterface<Size> {
protected:
    void SetUp() override {
        OffersTest::SetUp();
        // The input and the camera each keep a screen size that outlives the session, so both are
        // saved here and put back in TearDown for the tests that follow.
        screenBefore = engine::input::input().screenSize();
        cameraBefore = engine::render::Camera::screenSize();
        const engine::Vec2 size(static_cast<float>(GetParam().w), static_cast<float>(GetParam().h));
        // Both are set to the same size before a session is launched, so every panel is built for
        // it from the start.
        engine::input::input().setScreenSize(size);
        engine::render::Camera::setScreenSize(size);
    }
    void TearDown() override {
        // The base class finishes first, still at the tested size, and the old sizes return after
        // that.
        OffersTest::TearDown();
        engine::input::input().setScreenSize(screenBefore);
        engine::render::Camera::setScreenSize(cameraBefore);
    }

    GameplayManager& richAt(int level) {
        // The store is written before atLevel brings up the game. INT_MAX has ten digits,
        // 2147483647, which makes the balance as wide as it can get.
        testsupport::seedStore(dir.path(), {{"totalCoins", INT_MAX}, {"HighestUnlockedLevel", level}});
        GameplayManager& g = atLevel(level, level);
        stepSeconds(0.5);
        return g;
    }
    // A run of `level` (the newest is 3) lost, with the revive on offer or not.
    void lost(int level, bool canRevive) {
        GameplayManager& g = richAt(3);
        // Changed after the launch and before play is pressed, so that the run starts on this
        // level while 3 stays the newest one unlocked.
        StaticChecks::currentLevel = level;
        press("PlayBtnFunc");
        // Has to be set before the game-over routine starts, as it decides whether that routine
        // offers the revive.
        g.levelEndRef->canRevive = canRevive;
        g.startRoutine(g.GameOverFunc());
        stepSeconds(1.0);
    }
    void press(const char* handler) {
        // A failure here ends only this helper. The caller goes on, and the layout is then read
        // from whatever panel is showing.
        ASSERT_TRUE(session->press(handler)) << handler;
        // Gives the panel time to open, so that it is measured in its final place.
        stepSeconds(0.6);
    }

    void scrollToTheEnd() {
        std::vector<engine::gui::ScrollView*> lists;
        for (engine::Object* root : session->world().roots()) root->getComponentsInChildren(lists);
        // Lists on hidden panels are left where they are; the active ones go to their furthest
        // position, which brings the last items into view.
        for (engine::gui::ScrollView* list : lists)
            if (list->object().activeInHierarchy()) list->setScrollPosition(list->maxScroll());
        stepSeconds(0.2);
    }

    // Every fault of the layout on the screen now, a line each.
    std::vector<std::string> faults() {
        // The faults are returned as text and not reported here, so one pass finds all of them.
        // Buttons are gathered before texts, because each text is held against the full list of
        // buttons and crosses.
        const json layout = session->dumpState()["layout"];
        std::vector<std::string> out;
        const Box area = Box::of(layout["area"]);
        // Without this, an empty screen would pass, having nothing on it that could be wrong.
        EXPECT_GT(layout["texts"].size(), 0u);
        std::vector<std::pair<std::string, Box>> buttons, crosses;
        for (const json& b : layout["buttons"]) {
            const Box r = Box::of(b["rect"]);
            // A handler shared by several buttons is told apart by its argument, as in
            // SkinSelectBtnFunc:14. The check for repeats below looks only at the button before,
            // so it relies on the bindings of one button being listed in a row with equal
            // rectangles.
            const std::string name = b["handler"].get<std::string>() + (b["arg"].is_null() ? "" : ":" + b["arg"].dump());
            // A button with several bindings is listed once for each.
            if (!buttons.empty() && buttons.back().second.overlap(r) == r.w * r.h && r.w * r.h == buttons.back().second.w * buttons.back().second.h) continue;
            if (!r.within(area, 0.5f)) out.push_back(name + " " + r.str() + " is outside the game area " + area.str());
            // Only buttons already taken in are compared, and this one joins them afterwards, so
            // each pair is judged once and no button meets itself. Up to one square pixel shared
            // is put down to rounding.
            for (const auto& [other, o] : buttons)
                if (r.overlap(o) > 1.0f) out.push_back(name + " " + r.str() + " overlaps " + other + " " + o.str());
            buttons.emplace_back(name, r);
            if (kCrosses.count(b["handler"].get<std::string>())) crosses.emplace_back(name, r);
        }
        std::vector<std::pair<std::string, Box>> inks;
        for (const json& t : layout["texts"]) {
            const std::string text = "\"" + t["text"].get<std::string>() + "\"";
            // The box is the rectangle the layout gives the text; the ink is the part its glyphs
            // really cover, and that is what must not collide with anything.
            const Box box = Box::of(t["box"]), ink = Box::of(t["ink"]);
            for (const auto& [other, o] : inks)
                if (ink.overlap(o) > 1.0f) out.push_back(text + " " + ink.str() + " overlaps " + other + " " + o.str());
            inks.emplace_back(text, ink);
            // A text is on a button, or clear of it.
            for (const auto& [button, b] : buttons)
                if (!ink.within(b, 0.5f) && ink.overlap(b) > 1.0f)
                    out.push_back(text + " " + ink.str() + " runs onto the edge of " + button + " " + b.str());
            // More slack than for the other checks: glyphs may reach 1.5 pixels past their box.
            if (!ink.within(box, 1.5f)) out.push_back(text + "'s glyphs " + ink.str() + " run out of its box " + box.str());
            if (!ink.within(area, 0.5f)) out.push_back(text + "'s glyphs " + ink.str() + " are outside the game area");
            // The crosses are among the buttons as well, so a text partly over one gives two
            // lines, and this one names the cross as such.
            for (const auto& [cross, c] : crosses)
                if (!ink.within(c, 0.5f) && ink.overlap(c) > 1.0f)
                    out.push_back(text + " " + ink.str() + " is under the cross " + cross + " " + c.str());
        }
        // Every picture shown keeps inside the area too.
        session->world().forEachObject([&](engine::Object& o) {
            const std::optional<Box> shown = pictureBox(o);
            // Leaves only the function called for this object; the walk goes on with the next.
            if (!shown) return;
            const Box box = *shown;
            if (!box.within(area, 0.5f)) {
                out.push_back(o.path() + " " + box.str() + " runs out of the game area " + area.str());
                // A picture outside the area surely breaks the margin too, so one line is enough.
                return;
            }
            // Short of spanning the area (a backdrop), it keeps a margin from its edges.
            const float margin = area.w * 0.015f;
            // Each direction is judged alone. A strip as wide as the area needs no margin at its
            // sides but still has to keep one above and below. In an area 1080 pixels wide the
            // margin is 16.2 pixels, and a picture of 1079 counts as spanning it.
            const bool spansWidth = box.w >= area.w - 1.0f, spansHeight = box.h >= area.h - 1.0f;
            const bool marginX = spansWidth || (box.x >= area.x + margin && box.x + box.w <= area.x + area.w - margin);
            const bool marginY = spansHeight || (box.y >= area.y + margin && box.y + box.h <= area.y + area.h - margin);
            if (!marginX || !marginY) out.push_back(o.path() + " " + box.str() + " touches the edge of the game area " + area.str());
        });
        // A number and the icon beside it: no text's glyphs run into a
        // smaller picture next to it (not its backdrop, nor one that a
        // later picture beside them hides).
        engine::gui::DrawList list;
        std::vector<engine::gui::DrawnText> drawn;
        // Called for the texts it collects in `drawn`, which tell what the dump doesn't give here:
        // the object behind each text and whether a picture drawn later covers part of it.
        engine::gui::buildDrawList(session->world(), engine::input::input().screenSize(), list, drawn);
        for (const engine::gui::DrawnText& t : drawn) {
            // A scrolling list's frame is drawn over its items' edges on purpose.
            bool listed = false;
            // The search starts at the text's own object and climbs to the root, so a list at any
            // height above the text exempts it.
            for (const engine::Object* o = t.object; o && !listed; o = o->parent())
                listed = o->getComponent<engine::gui::ScrollView>() != nullptr;
            if (t.partlyCovered && !listed) out.push_back("\"" + t.text + "\" is partly under a picture drawn over it");
            const engine::Object* parent = t.object->parent();
            // A text at the root has no siblings to run into.
            if (!parent) continue;
            const Box ink{t.ink.x, t.ink.y, t.ink.width, t.ink.height};
            const Box box{t.box.x, t.box.y, t.box.width, t.box.height};
            for (std::size_t i = 0; i < parent->childCount(); ++i) {
                const engine::Object& sibling = *parent->child(i);
                if (&sibling == t.object) continue;
                const std::optional<Box> icon = pictureBox(sibling);
                // A picture at least as large as the text's box is taken for its backdrop. For a
                // box of 200 × 50 = 10000, an icon of 48 × 48 = 2304 is checked and a panel of 400
                // × 100 is passed over.
                if (!icon || icon->w * icon->h >= box.w * box.h) continue;
                bool hidden = false;
                // Later children are drawn over earlier ones, so only those after the icon can
                // hide it. One of them has to cover it wholly; several that cover it between them
                // don't count.
                for (std::size_t j = i + 1; j < parent->childCount() && !hidden; ++j) {
                    const std::optional<Box> over = pictureBox(*parent->child(j));
                    hidden = over && icon->within(*over, 0.5f);
                }
                // Glyphs that lie fully inside the icon are fine, such as a number on a badge;
                // only a partial overlap is a fault.
                if (!hidden && !ink.within(*icon, 0.5f) && ink.overlap(*icon) > 1.0f)
                    out.push_back("\"" + t.text + "\" " + ink.str() + " runs into " + sibling.path() + " " + icon->str());
            }
        }
        return out;
    }

    // Where a shown picture is on the screen, when the object shows one.
    static std::optional<Box> pictureBox(const engine::Object& o) {
        const auto* image = o.getComponent<engine::gui::Image>();
        const auto* rect = o.getComponent<engine::gui::Rect>();
        // A picture that is switched off, itself or through a parent, or that is fully transparent
        // takes no room on the screen.
        if (!image || !rect || !image->isActiveAndEnabled() || !(image->color.a > 0.0f)) return std::nullopt;
        const engine::gui::Canvas* canvas = nullptr;
        // The nearest canvas counts, and it may sit on the object itself. Without one there is no
        // way to turn the rectangle into screen pixels.
        for (const engine::Object* p = &o; p && !canvas; p = p->parent()) canvas = p->getComponent<engine::gui::Canvas>();
        if (!canvas) return std::nullopt;
        const engine::Vec2 screen = engine::input::input().screenSize();
        const engine::gui::RectF r = rect->canvasRect(canvas->canvasSize(screen));
        // On the canvas y grows upwards and on the screen downwards, so the top left corner comes
        // from y + height. For y = 100 and height 50 that is 150. Taking the corners this way
        // round keeps the box's height positive.
        const engine::Vec2 a = canvas->canvasToScreen({r.x, r.y + r.height}, screen);
        const engine::Vec2 b = canvas->canvasToScreen({r.x + r.width, r.y}, screen);
        return Box{a.x, a.y, b.x - a.x, b.y - a.y};
    }

    engine::Vec2 screenBefore, cameraBefore;
};

TEST_P(LayoutTest, EveryPanelFitsTheScreen) {
    struct Case {
        const char* panel;
        // Starts a session of its own and leaves the panel open. An ASSERT that fails inside it
        // ends only this function.
        std::function<void()> open;
    };
    const Case cases[] = {
        {"menu", [this] { richAt(1); }},
        {"playing",
         [this] {
             GameplayManager& g = richAt(3);
             press("PlayBtnFunc");
             // Puts the longest possible number in the coin counter, next to the icon it must not
             // run into.
             g.coinCounterRef->collectedCoins = INT_MAX;
             stepSeconds(0.2);
         }},
        {"settings", [this] { richAt(1), press("SettingMenuOnBtnFunc"); }},
        {"help",
         [this] {
             richAt(1);
             // Help and sharing are reached through the settings, so that panel has to be opened
             // first.
             press("SettingMenuOnBtnFunc");
             press("OnHelpMenu");
         }},
        {"sharing",
         [this] {
             richAt(1);
             press("SettingMenuOnBtnFunc");
             press("ShareMenuShowBtnFunc");
         }},
        {"skins scrolled to the end",
         [this] {
             richAt(1);
             press("SkinShowBtnFunc");
             scrollToTheEnd();
         }},
        {"skins, a purchase refused",
         [this] {
             richAt(1);
             // Lowered after the launch, which had read the full balance from the store, so that
             // the skin chosen below can't be paid for.
             StaticChecks::totalCoins = 1;
             press("SkinShowBtnFunc");
             scrollToTheEnd();
             // Pressed with an argument, which the press() helper doesn't take, so the wait
             // follows by hand.
             ASSERT_TRUE(session->press("SkinSelectBtnFunc", 14));
             stepSeconds(0.2);
         }},
        {"levels", [this] { richAt(40), press("LevelsShowBtnFunc"); }},
        {"won",
         [this] {
             GameplayManager& g = richAt(3);
             press("PlayBtnFunc");
             g.coinCounterRef->collectedCoins = INT_MAX;
             // The win is staged, not played: the flag is raised first and then the handler is
             // called, as the level's end would find it.
             LevelRun::state().isLevelFinish = true;
             g.LevelCompletedFunc();
             // Longer than the other waits, so that the panel has come up in full before it is
             // measured.
             stepSeconds(3.0);
         }},
        {"lost", [this] { lost(3, false); }},
        {"lost on an older level", [this] { lost(2, false); }},
        {"revive", [this] { lost(3, true); }},
        {"the video",
         [this] {
             richAt(1);
             // The state of the video is made up here. Closing is already allowed, so its cross is
             // on the screen and takes part in the checks.
             video.view = {.playing = true, .secondsLeft = 0, .closeAvailable = true, .testMode = true};
             stepSeconds(0.3);
         }},
        {"pop-up noInternet", [this] { richAt(1).PopUpMsgParentEnableFunc("noInternet"), stepSeconds(0.5); }},
        {"pop-up adFail", [this] { richAt(1).PopUpMsgParentEnableFunc("adFail"), stepSeconds(0.5); }},
        {"pop-up coinsAdded", [this] { richAt(1).PopUpMsgParentEnableFunc("coinsAdded"), stepSeconds(0.5); }},
        {"pop-up levelSkipped",
         [this] { richAt(1).PopUpMsgParentEnableFunc("levelSkipped"), stepSeconds(0.5); }},
        {"pop-up lastLevelCompleted",
         [this] { richAt(1).PopUpMsgParentEnableFunc("lastLevelCompleted"), stepSeconds(0.5); }},
        {"pop-up of an unknown key", [this] { richAt(1).PopUpMsgParentEnableFunc("what"), stepSeconds(0.5); }},
        {"new skin",
         [this] {
             richAt(7);
             SkinsHandler* skins = SkinsHandler::_instance();
             ASSERT_NE(skins, nullptr);
             // Called directly, so the pop-up appears without a level having to be won first.
             skins->AutoSkinUnlockFunc();
             stepSeconds(0.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " at " + std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h));
        c.open();
        // Non-fatal, so one run lists each fault of this panel and still goes on to the panels
        // after it.
        for (const std::string& fault : faults()) ADD_FAILURE() << fault;
        // Ends the session before the next case seeds the store and launches again.
        end();
    }
}

// Three upright screens and one wide window. Every size is a test of its own that goes through all
// the panels, so a failure at one size doesn't hide the others.
INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(Size{360, 640}, Size{540, 960}, Size{1080, 2340}, Size{1280, 720}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                             // gtest allows only letters, digits and underscores in these names,
                             // hence the plain x, as in 360x640. The names must also differ from
                             // each other.
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
