// The skin shop through the real game scene: buying, selecting, the
// shortfall, the automatic unlocks, the hammer's look and the launch's restore.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/text.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/store/store.hpp"
#include "game/GameplayManager.hpp"
#include "ui/SettingsMenu.hpp"
#include "game_support.hpp"
#include "progress/HammerSkin.hpp"
#include "progress/SkinCatalogue.hpp"
#include "progress/SkinsHandler.hpp"
#include "state/StaticChecks.hpp"

namespace {

// Runs the skin shop inside a real game session. The fixture's tests seed a store with integer
// keys, launch, act through SkinsHandler or a named button press, and then compare the stored
// keys, the static game state, the shop's objects and the requested sounds. A launch has to come
// first, because part() and head() reach the running game through static _instance() calls;
// openShop() adds the opened panel to launchIn(). Tests that launch repeatedly reset the session
// between cases. The catalogue test stands apart: it feeds broken skin files to SkinCatalogue
// without a session.
class SkinsTest : public testsupport::SoundGameTest {
protected:
    // Launches on a data folder holding these stored keys.
    void launchIn(const std::filesystem::path& data, std::initializer_list<std::pair<const char*, int>> keys) {
        // The keys are written before the session exists, because the launch itself acts on them:
        // it restores the selected skin and hands out a due automatic unlock.
        testsupport::seedStore(data, keys);
        app::SessionConfig config;
        config.dataDir = data;
        config.analytics = &analytics;
        session = std::make_unique<app::Session>(config);
        session->start();
        // Steps until scene 1 is active, at most ten times, so a launch that stays elsewhere ends
        // the loop instead of hanging the test. The step after the loop gives the newly active
        // scene one more frame.
        for (int i = 0; i < 10 && session->world().activeSceneIndex() != 1; ++i) session->step();
        session->step();
    }
    // Launches with these stored keys and opens the shop.
    SkinsHandler& openShop(std::initializer_list<std::pair<const char*, int>> keys = {},
                           const std::filesystem::path* data = nullptr) {
        // Without a folder of its own the launch uses the fixture's `dir`. Tests that launch
        // several times pass a fresh folder per case, so that coins and ownership from one case do
        // not leak into the next.
        launchIn(data ? *data : dir.path(), keys);
        // Opens the panel by activating its object, not through the menu's button, so whatever the
        // menu hides on opening stays visible. The close-button test therefore hides skinBtn by
        // hand.
        GameplayManager::_instance()->settingsMenuRef->skinsMenuParent->setActive(true);
        session->step();
        SkinsHandler* shop = SkinsHandler::_instance();
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a method
        // returning a reference cannot do.
        EXPECT_TRUE(shop);
        return *shop;
    }
    // Addresses a button's children by position. The tests rely on 2 being the price text, 4 the
    // selected mark, and 8 and 9 the pair shown on a shortfall, with the message in 9. Reordering
    // the children breaks these checks without a compile error.
    static engine::Object* part(int skin, std::size_t child) {
        return SkinsHandler::_instance()->playerSkinBtnParents[static_cast<std::size_t>(skin)]->child(child);
    }
    // Counts requests since the sound log was last cleared. A test that expects an exact number
    // must clear the log between cases or compare with a count taken beforehand.
    int played(std::string_view clip) const {
        return static_cast<int>(std::count_if(sounds.requests().begin(), sounds.requests().end(),
                                              [&](const auto& r) { return r.clip == clip; }));
    }
    static engine::Object& head() { return *GameplayManager::_instance()->hammerRef->find("Top_Breakable"); }
};

TEST_F(SkinsTest, ShopHasFifteenSkinsPricedByTheirNumberAndSkinZeroIsAlwaysOwned) {
    // Skin 0's flag is stored as 0 on purpose: it must count as owned in spite of the store.
    // Prices are 10000 times the index, so skin 0 costs 0, skin 3 costs 30000 and skin 14 costs
    // 140000.
    SkinsHandler& shop = openShop({{"isSkinsUnlocked0", 0}});
    ASSERT_GE(shop.playerSkinBtnParents.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(SkinsHandler::skinsCost[static_cast<std::size_t>(i)], 10000 * i);
    EXPECT_TRUE(shop.CheckUnlockedSkin(0));
    EXPECT_TRUE(part(0, 4)->activeSelf()) << "skin 0 is marked selected";
    EXPECT_FALSE(part(0, 2)->activeSelf()) << "an owned skin shows no price";
    EXPECT_EQ(part(3, 2)->getComponent<engine::gui::Text>()->text, "30000");
}

TEST_F(SkinsTest, BuyingNeedsThePriceAndStoresBalanceOwnershipAndSelection) {
    struct Case {
        int coins;
        bool bought;
    };
    // The two balances sit on either side of skin 1's price of 10000. With 9999 the purchase is
    // refused and the text says "Need 1"; with 10000 it succeeds and leaves exactly 0.
    for (const Case c : {Case{9999, false}, Case{10000, true}}) {
        SCOPED_TRACE(c.coins);
        testsupport::TempDir data;
        SkinsHandler& shop = openShop({{"totalCoins", c.coins}}, &data.path());
        shop.SkinSelectBtnFunc(1);
        EXPECT_EQ(shop.CheckUnlockedSkin(1), c.bought);
        engine::Store& store = engine::store();
        if (c.bought) {
            EXPECT_EQ(StaticChecks::totalCoins, 0);
            // The default of -1 differs from the expected values here, so a key that was never
            // written fails the check instead of passing as 0.
            EXPECT_EQ(store.getInt("totalCoins", -1), 0);
            EXPECT_EQ(store.getInt("isSkinsUnlocked1", -1), 1);
            EXPECT_EQ(store.getInt("currentSelectedSkin", -1), 1);
            EXPECT_EQ(StaticChecks::currentSelectedSkin, 1);
            EXPECT_EQ(played("ButtonClick"), 1);
            EXPECT_EQ(SkinsHandler::_instance()->totalCoinsTxt->text, "0") << "the shop's balance follows at once";
            EXPECT_EQ(head().getComponent<engine::render::MeshRenderer>()->drawColor(),
                      skinCatalogue().find(1)->head.shownColor()) << "the hammer wears the skin at once";
        } else {
            EXPECT_EQ(StaticChecks::totalCoins, 9999);
            EXPECT_EQ(played("NotEnoughCoins"), 1);
            EXPECT_EQ(part(1, 9)->getComponent<engine::gui::Text>()->text, "Need 1");
            EXPECT_TRUE(part(1, 8)->activeSelf() && part(1, 9)->activeSelf());
            // The shortfall marks belong to the pressed button alone; both neighbours and the last
            // skin are sampled to show that they stay hidden.
            for (int other : {0, 2, 14}) EXPECT_FALSE(part(other, 8)->activeSelf() || part(other, 9)->activeSelf());
            EXPECT_EQ(StaticChecks::currentSelectedSkin, 0);
        }
        // The session must end before its data folder, which is removed at the end of this pass.
        // Clearing the sounds lets the next case expect a count of exactly 1 again.
        session.reset();
        sounds.clear();
    }
}

// Another copy of the game on the same folder spent or earned coins after
// this one launched: the purchase goes by the balance as stored, and takes
// the price from it.
TEST_F(SkinsTest, APurchaseGoesByTheBalanceAsStoredWhateverAnotherCopyDid) {
    struct Case {
        const char* name;
        int otherCopy;  // coins the other copy added (or spent)
        bool bought;
        int balanceAfter;
    };
    // Both cases start at 10000, the price of skin 1. After -5000 the stored balance is 5000, so
    // the purchase is refused with "Need 5000"; after +2500 it is 12500, and 2500 remain once the
    // price is taken.
    for (const Case c : {Case{"the other spent", -5000, false, 5000}, Case{"the other earned", 2500, true, 2500}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir data;
        SkinsHandler& shop = openShop({{"totalCoins", 10000}}, &data.path());
        {
            // A second Store on the same file plays the other copy. Its scope ends before the
            // purchase, and the running session is not told about the change, so the shop has to
            // find it in the file.
            engine::Store other;
            ASSERT_TRUE(other.open(data.path() / "store.db"));
            other.addInt("totalCoins", c.otherCopy, 0);
        }
        shop.SkinSelectBtnFunc(1);
        EXPECT_EQ(shop.CheckUnlockedSkin(1), c.bought);
        EXPECT_EQ(StaticChecks::totalCoins, c.balanceAfter);
        EXPECT_EQ(SkinsHandler::_instance()->totalCoinsTxt->text, std::to_string(c.balanceAfter));
        if (!c.bought) {
            EXPECT_EQ(part(1, 9)->getComponent<engine::gui::Text>()->text, "Need 5000");
        }
        // Ends the session first, so the checks below read what reached the file and not what the
        // session held in memory.
        session.reset();
        engine::Store stored;
        ASSERT_TRUE(stored.open(data.path() / "store.db"));
        EXPECT_EQ(stored.getInt("totalCoins", -1), c.balanceAfter);
        EXPECT_EQ(stored.getInt("isSkinsUnlocked1", 0), c.bought ? 1 : 0);
        sounds.clear();
    }
}

TEST_F(SkinsTest, AnOwnedSkinIsSelectedWithoutACharge) {
    // Skin 4 is priced at 40000, far above 500 coins, so selecting it can succeed only through the
    // ownership flag, and a charge would show in the balance.
    SkinsHandler& shop = openShop({{"totalCoins", 500}, {"isSkinsUnlocked4", 1}});
    shop.SkinSelectBtnFunc(4);
    EXPECT_EQ(StaticChecks::totalCoins, 500);
    EXPECT_EQ(StaticChecks::currentSelectedSkin, 4);
    EXPECT_TRUE(part(4, 4)->activeSelf());
    EXPECT_FALSE(part(0, 4)->activeSelf());
}

TEST_F(SkinsTest, AutomaticUnlockScheduleAndItsPopUp) {
    SkinsHandler& shop = openShop({{"isSkinsUnlocked2", 1}});
    struct Case {
        int level;
        int skin;  // -1: nothing handed out
    };
    // Level 14 falls in skin 2's band, but skin 2 was bought before: no second hand-out.
    for (const Case c : {Case{6, -1}, Case{7, 1}, Case{8, -1}, Case{13, -1}, Case{14, -1}, Case{100, 14}, Case{101, -1}}) {
        SCOPED_TRACE(c.level);
        sounds.clear();
        // The pop-up is closed and the sounds are cleared before each level; left over from an
        // earlier hand-out, they would make a level that gives nothing look as if it had given a
        // skin.
        shop.AutoSkinUnlockedPopUpParent->setActive(false);
        StaticChecks::currentLevel = c.level;
        shop.AutoSkinUnlockFunc();
        EXPECT_EQ(shop.AutoSkinUnlockedPopUpParent->activeSelf(), c.skin >= 0);
        EXPECT_EQ(played("SkinUnlock"), c.skin >= 0 ? 1 : 0);
        if (c.skin >= 0) {
            EXPECT_EQ(engine::store().getInt("isSkinsUnlocked" + std::to_string(c.skin), 0), 1);
        }
    }
    // The last case, level 101, handed out nothing, so the button has to remember skin 14 from the
    // call before it.
    shop.SelectAutoUnlockedSkinBtnFunc();
    EXPECT_EQ(StaticChecks::currentSelectedSkin, 14) << "the last hand-out is the one selected";
    EXPECT_FALSE(shop.AutoSkinUnlockedPopUpParent->activeSelf());
}

TEST_F(SkinsTest, ReachingLevelSevenHandsOutSkinOneOnTheMenuWithoutOpeningTheShop) {
    // Launches without activating the shop panel, so both the pop-up and the stored flag have to
    // come from the launch itself.
    launchIn(dir.path(), {{"HighestUnlockedLevel", 7}});
    SkinsHandler* shop = SkinsHandler::_instance();
    ASSERT_TRUE(shop);
    EXPECT_TRUE(shop->AutoSkinUnlockedPopUpParent->activeInHierarchy()) << "the pop-up stands over the main menu";
    EXPECT_EQ(engine::store().getInt("isSkinsUnlocked1", 0), 1);
}

TEST_F(SkinsTest, ASpikedSkinReshapesTheHeadAndItsPiecesAreCutFromIt) {
    SkinsHandler& shop = openShop({{"isSkinsUnlocked7", 1}});
    // Checks the content first, so that a changed skin file fails here and not later as a wrong
    // head.
    ASSERT_EQ(skinCatalogue().find(7)->head.mesh->name(), "spikedHead");
    shop.SkinSelectBtnFunc(7);
    session->step();
    engine::Object& h = head();
    EXPECT_EQ(h.getComponent<engine::render::MeshRenderer>()->mesh->name(), "spikedHead");
    auto* fracture = h.getComponent<engine::physics::Fracture>();
    ASSERT_TRUE(fracture);
    const auto pieces = fracture->pieceObjects();
    ASSERT_FALSE(pieces.empty());
    // The pieces reach as far out as the spikes (the classic head stops at 0.28).
    float reach = 0;
    for (engine::Object* p : pieces) {
        const auto* r = p->getComponent<engine::render::MeshRenderer>();
        // Takes the highest top of the pieces: a piece's local y plus the upper bound of its mesh.
        // The limit of 0.29 lies just above the classic head's 0.28, so pieces cut from the
        // classic mesh would not pass.
        reach = std::max(reach, p->localPosition().y + r->mesh->boundsMax().y);
    }
    EXPECT_GT(reach, 0.29f);
    EXPECT_EQ(GameplayManager::_instance()->hammerRef->find("Restore")->getComponent<engine::render::MeshRenderer>()->mesh->name(),
              "spikedHead");
}

TEST_F(SkinsTest, LaunchRestoresAnOwnedSelectionElseSkinZeroWithOneWarning) {
    struct Case {
        const char* name;
        int stored;
        int owned;  // the stored ownership flag of that skin
        int selected;
        int warnings;
    };
    // Only a flag of exactly 1 counts as ownership. The rows for 99 and -3 store that flag under
    // their own numbers, so nothing but the range can refuse them.
    const Case cases[] = {{"owned", 5, 1, 5, 0}, {"not owned", 5, 0, 0, 1}, {"a flag of 2 is not ownership", 5, 2, 0, 1},
                          {"out of range", 99, 1, 0, 1}, {"negative", -3, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir d;
        {
            // The flag's key is built at run time, so it is written here through a Store;
            // launchIn() then adds the selection to the same folder.
            engine::Store s;
            s.open(d.path() / "store.db");
            s.setInt("isSkinsUnlocked" + std::to_string(c.stored), c.owned);
        }
        // Capturing starts before the launch because the warning is logged while the session
        // starts. Below, only lines naming the key are counted, so other start-up messages do not
        // matter.
        engine::log::Capture capture;
        launchIn(d.path(), {{"currentSelectedSkin", c.stored}});
        EXPECT_EQ(StaticChecks::currentSelectedSkin, c.selected);
        int warned = 0;
        for (const auto& line : capture.lines())
            if (line.find("currentSelectedSkin") != std::string::npos) ++warned;
        EXPECT_EQ(warned, c.warnings);
        session.reset();
    }
}

}  // namespace

namespace {

TEST(SkinCatalogueTest, BrokenSkinsNameTheFileTheSkinAndTheField) {
    // The catalogue checks material names, as the "Cheese" case shows, so the real materials are
    // loaded first for SkinGem and SkinGold to be found.
    engine::render::loadMaterials(CRUMBLO_CONTENT_DIR);
    const std::string head = R"("head": {"mesh": "gemHead", "material": "SkinGem"})";
    const std::string rest = R"("handle": {"material": "SkinGold"}, "collar": {"material": "SkinGold"})";
    struct Case {
        std::string text, line;
    };
    // Each text holds a single skin, fewer than the 15 the shop needs, yet exactly one line may
    // come back. So a broken field is reported alone, and the count is complained about only when
    // the skin itself is in order.
    const Case cases[] = {
        {R"({"skins": [{"name": "A", "head": {"mesh": "rock", "material": "SkinGem"}, )" + rest + "}]}",
         R"(skin 0 "A", field "head.mesh": no mesh is named "rock")"},
        {R"({"skins": [{"name": "A", "head": {"mesh": "box", "material": "SkinGem"}, )" + rest + "}]}",
         R"(skin 0 "A", field "head.mesh": the shop cannot draw the head "box")"},
        {R"({"skins": [{"name": "A", )" + head + R"(, "handle": {"material": "Cheese"}, "collar": {"material": "SkinGold"}}]})",
         R"(skin 0 "A", field "handle.material": no material is named "Cheese")"},
        {R"({"skins": [{"name": "A", )" + head + R"(, "handle": {"material": "SkinGold", "shine": 1}, "collar": {"material": "SkinGold"}}]})",
         R"(skin 0 "A", field "handle.shine": unknown field)"},
        {R"({"skins": [{"name": "A", )" + head + "}]}", R"(skin 0 "A", field "handle": missing)"},
        {R"({"skins": [{"name": "A", )" + head + ", " + rest + "}]}", "holds 1 skins; the shop needs at least 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testsupport::TempDir d;
        { std::ofstream(d.path() / "skins.json") << c.text; }
        SkinCatalogue catalogue;
        const auto lines = catalogue.load(d.path());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("skins.json: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
}

}  // namespace

// The close buttons inside the shop's and level select's templates close
// them through the scene's settings menu: the panel goes, and what opening it
// hid comes back with the close sound.
TEST_F(SkinsTest, ThePanelsCloseButtonsCloseThroughTheSettingsMenu) {
    openShop();
    SettingsMenu& menu = *GameplayManager::_instance()->settingsMenuRef;
    menu.skinBtn->setActive(false);
    // Opening the game may already have requested sounds, so the close is judged by a rise over
    // this count and not by a fixed number.
    const int closes = played("CloseBtn");
    ASSERT_TRUE(session->press("CloseSkinsBtnFunc"));
    session->step();
    EXPECT_FALSE(menu.skinsOpen());
    EXPECT_TRUE(menu.skinBtn->activeSelf()) << "the menu's own hide ran";
    EXPECT_GT(played("CloseBtn"), closes);

    // The level panel goes through the same round: activated directly, closed by its own button,
    // and judged by what the settings menu says.
    menu.levelsMenuParent->setActive(true);
    session->step();
    ASSERT_TRUE(session->press("CloseLevelsBtnFunc"));
    session->step();
    EXPECT_FALSE(menu.levelsOpen());
}
