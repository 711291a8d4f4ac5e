/*
 * Runs the skin shop: it makes a button for each catalogue skin, sells and selects skins, and
 * gives some away as levels start. buildTables refills skinsCost and isSkinsUnlocked from the
 * store at each opening and each level start, and the buttons, purchases and automatic unlocks
 * work from those tables. A press reaches SkinSelectBtnFunc, which buys the skin if needed, saves
 * the selection, redraws the buttons and dresses the hammer. The automatic unlock arrives by
 * another path: the hammer's start calls the hook that describe puts in the catalogue, and that
 * leads to LevelStartFunc, whether or not the shop has been opened.
 */
#include "progress/SkinsHandler.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/image.hpp"
#include "engine/store/store.hpp"
#include "progress/HammerSkin.hpp"
#include "progress/MenuPanel.hpp"
#include "ui/SettingsMenu.hpp"
#include "progress/SkinCatalogue.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/BackKeyHandler.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace {

// The parts of one skin button, by child index.
enum SkinBtnChild : std::size_t {
    // These are positions among the template's children, so moving a child in the template means
    // changing its number here.
    kHammerIcon = 1,
    kPriceTxt = 2,
    kPriceArt = 3,      // the coin beside the price
    kSelectedMark = 4,
    kNameTxt = 5,
    kLockArt = 7,
    kShortfallArt = 8,
    kShortfallTxt = 9,
};

// Gives nullptr for a button that is gone. show and setText accept that, so callers chain them
// without a check of their own.
engine::Object* childOf(const engine::Ref<engine::Object>& button, std::size_t index) {
    engine::Object* b = button.get();
    return b ? b->child(index) : nullptr;
}

void show(engine::Object* o, bool visible) {
    if (o) o->setActive(visible);
}

void setText(engine::Object* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->getComponent<engine::gui::Text>()) t->text = text;
}

// Without a sprite name the image keeps its sprite; paintHammerIcon passes one for the head alone,
// whose shape varies by skin.
void paintPart(engine::Object& icon, const char* part, const SkinPart& look, const std::string* sprite = nullptr) {
    engine::Object* o = icon.find(part);
    auto* image = o ? o->getComponent<engine::gui::Image>() : nullptr;
    if (!image) return;
    image->color = look.shownColor();
    if (sprite) image->sprite = *sprite;
}

}  // namespace

// A number with no skin leaves the icon as it was.
void paintHammerIcon(engine::Object& icon, int skinNumber) {
    const Skin* skin = skinCatalogue().find(skinNumber);
    if (!skin) return;
    paintPart(icon, "Handle", skin->handle);
    paintPart(icon, "Collar", skin->collar);
    // Skins read from the file have a head mesh, but those given through SkinCatalogue::set may
    // not; they are drawn with the hammerHead sprite.
    const std::string shape = skin->head.mesh ? skin->head.mesh->name() : "hammerHead";
    paintPart(icon, "Head", skin->head, &shape);
}

SkinsHandler* SkinsHandler::_instance() { return engine::cachedInstance(_mainInstance); }

void SkinsHandler::describe(engine::TypeBuilder<SkinsHandler>& t) {
    // Each level's hammer starts the automatic unlock of the scene's shop.
    skinCatalogue().setAutoUnlock([] {
        // Captures nothing and looks the shop up at each call, so the hook stays valid when a
        // scene reload replaces the shop. With no shop in the scene it does nothing.
        if (SkinsHandler* shop = _instance()) shop->LevelStartFunc();
    });
    t.field("AutoSkinUnlockedPopUpParent", &SkinsHandler::AutoSkinUnlockedPopUpParent);
    t.field("autoUnlockedSkinIcon", &SkinsHandler::autoUnlockedSkinIcon);
    t.field("autoUnlockedSkinNameTxt", &SkinsHandler::autoUnlockedSkinNameTxt);
    t.field("skinBtnPrefab", &SkinsHandler::skinBtnPrefab);
    t.field("skinsScrollView", &SkinsHandler::skinsScrollView);
    t.field("totalCoinsTxt", &SkinsHandler::totalCoinsTxt);
    t.field("gridColumns", &SkinsHandler::gridColumns, engine::FieldRule::Count);
    t.field("skinBtnSize", &SkinsHandler::skinBtnSize, engine::FieldRule::Positive);
    t.field("skinBtnSpacing", &SkinsHandler::skinBtnSpacing, engine::FieldRule::NonNegative);
    // makeButtons gives this name to the buttons as a string, so the two must stay the same.
    t.handler("SkinSelectBtnFunc", &SkinsHandler::SkinSelectBtnFunc);
    t.handler("SelectAutoUnlockedSkinBtnFunc", &SkinsHandler::SelectAutoUnlockedSkinBtnFunc);
    t.handler("CloseAutoSkinUnlockedPopUpBtnFunc", &SkinsHandler::CloseAutoSkinUnlockedPopUpBtnFunc);
    t.handler("CloseSkinsBtnFunc", &SkinsHandler::CloseSkinsBtnFunc);
    t.handler("AutoSkinUnlockFunc", &SkinsHandler::AutoSkinUnlockFunc);
}

// ---------------------------------------------------------------------------
// The stored side: ownership, and the selection the launch restores.

bool SkinsHandler::storedAsOwned(const engine::Store& store, int skinNumber) {
    // Answered without reading the store, so there is one skin that is always owned for
    // StoredSelectedSkinFunc to fall back on.
    if (skinNumber == 0) return true;
    // A flag other than 0 or 1 (written by hand, or by an old fault) is not ownership.
    return store.getInt(stored_key::isSkinsUnlocked(skinNumber), 0) == 1;
}

// Accepts the stored number if the catalogue has that skin and it is owned, else answers 0; the
// stored value itself is not rewritten. The catalogue must be loaded first: while it is empty,
// even a stored 0 counts as unknown and logs the warning.
int SkinsHandler::StoredSelectedSkinFunc(const engine::Store& store) {
    const int stored = store.getInt(stored_key::currentSelectedSkin, 0);
    const bool known = stored >= 0 && stored < skinCatalogue().count();
    if (known && storedAsOwned(store, stored)) return stored;
    engine::log::warn("stored \"" + std::string(stored_key::currentSelectedSkin) + "\" is " + std::to_string(stored) +
                      (known ? ", a skin not owned" : ", no skin of the shop") + "; skin 0 is selected");
    return 0;
}

void SkinsHandler::buildTables(int count) {
    const engine::Store& store = engine::store();
    // A negative count gives empty tables, and the loop below then does not run. Both tables get
    // the same length, which SkinSelectBtnFunc relies on.
    skinsCost.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    isSkinsUnlocked.assign(skinsCost.size(), 0);
    for (int i = 0; i < count; ++i) {
        skinsCost[static_cast<std::size_t>(i)] = priceOf(i);
        isSkinsUnlocked[static_cast<std::size_t>(i)] = storedAsOwned(store, i) ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------
// The panel.

void SkinsHandler::onCreate() { makeButtons(); }

// The tables are filled before InitialisationFunc because RefreshSkins draws from them. Later
// openings refresh the tables and the balance but do not redraw the buttons here.
void SkinsHandler::onEnable() {
    buildTables(static_cast<int>(playerSkinBtnParents.size()));
    showBalance();
    if (!initialised_) {
        initialised_ = true;
        InitialisationFunc();
    }
}

void SkinsHandler::makeButtons() {
    engine::gui::ScrollView* view = skinsScrollView.get();
    engine::Object* grid = view ? view->content.get() : nullptr;
    const engine::Object* prefab = skinBtnPrefab.get();
    if (!grid || !prefab) {
        engine::log::warn(object().path() + ": the shop has no button template or no list to put buttons in");
        return;
    }
    playerSkinBtnParents.clear();
    // Numbering starts at 0, so the number a button hands to SkinSelectBtnFunc is both the skin's
    // number and the button's index in the list.
    const auto buttons = view->addNumberedButtons(*prefab, skinCatalogue().count(), 0, "SkinBtn", object(), "SkinSelectBtnFunc");
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        engine::Object& button = *buttons[static_cast<std::size_t>(i)];
        if (engine::Object* icon = button.child(kHammerIcon)) paintHammerIcon(*icon, i);
        // Relies on there being no more buttons than catalogue skins, since find gives nullptr
        // past the last one.
        setText(button.child(kNameTxt), skinCatalogue().find(i)->name);
        playerSkinBtnParents.emplace_back(&button);
    }
    view->layOutGrid(gridColumns, skinBtnSize, skinBtnSpacing, skinBtnSpacing.y);
}

void SkinsHandler::InitialisationFunc() { RefreshSkins(StaticChecks::currentSelectedSkin); }

// A number outside the table counts as locked, so callers can ask about any number without a range
// check.
bool SkinsHandler::CheckUnlockedSkin(int skinNumber) const {
    return skinNumber >= 0 && skinNumber < static_cast<int>(isSkinsUnlocked.size()) &&
           isSkinsUnlocked[static_cast<std::size_t>(skinNumber)] == 1;
}

void SkinsHandler::RefreshSkins(int skinNum) {
    for (std::size_t i = 0; i < playerSkinBtnParents.size(); ++i) {
        const auto& button = playerSkinBtnParents[i];
        // A button beyond the end of the table still shows its price, worked out afresh.
        const int price = i < skinsCost.size() ? skinsCost[i] : priceOf(static_cast<int>(i));
        setText(childOf(button, kPriceTxt), std::to_string(price));
        const bool owned = CheckUnlockedSkin(static_cast<int>(i));
        show(childOf(button, kPriceTxt), !owned);
        show(childOf(button, kPriceArt), !owned);
        // Ownership is required as well, so a locked skin cannot carry the mark even when its
        // number is passed in.
        show(childOf(button, kSelectedMark), owned && static_cast<int>(i) == skinNum);
        show(childOf(button, kLockArt), !owned);
        // Each redraw clears the shortfall notes, so an old one does not stay up after another
        // skin is bought or selected.
        show(childOf(button, kShortfallArt), false);
        show(childOf(button, kShortfallTxt), false);
    }
}

// An owned skin goes straight to being selected, while a locked one has to be paid for first. The
// return on too few coins comes before the selection, so the player keeps the skin worn so far.
void SkinsHandler::SkinSelectBtnFunc(int skinNumber) {
    const int count = static_cast<int>(isSkinsUnlocked.size());
    if (skinNumber < 0 || skinNumber >= count) {
        engine::log::warn("the shop has no skin " + std::to_string(skinNumber));
        return;
    }
    if (!CheckUnlockedSkin(skinNumber)) {
        // The number was checked against isSkinsUnlocked; buildTables makes skinsCost just as
        // long, so the same index is valid here.
        const int price = skinsCost[static_cast<std::size_t>(skinNumber)];
        engine::Store& store = engine::store();
        // The balance as stored: another copy of the game may have spent or earned since.
        StaticChecks::totalCoins = store.refresh(stored_key::totalCoins, StaticChecks::totalCoins);
        // Shown before the price is tested, so the balance on screen is the one the shortfall is
        // worked out from.
        showBalance();
        // A balance equal to the price is enough. With a price of 30000 and 24500 coins, the
        // button shows Need 5500.
        if (price > StaticChecks::totalCoins) {
            SoundsAndSfxHandler::NotEnoughCoinsSFXPlay();
            showShortfall(skinNumber, price - StaticChecks::totalCoins);
            return;
        }
        {
            // The coins and the skin are saved together or not at all.
            engine::Store::Transaction purchase(store);
            store.addInt(stored_key::totalCoins, -price, StaticChecks::totalCoins, 0);
            // Keeps the table in step with the store, since RefreshSkins below reads the table to
            // take the lock and the price off the button.
            isSkinsUnlocked[static_cast<std::size_t>(skinNumber)] = 1;
            store.setInt(stored_key::isSkinsUnlocked(skinNumber), 1);  // ownership is only ever written as 1
        }
        // The closing brace has ended the transaction, so this reads the balance after the
        // purchase. If the store has no value, the subtraction done in memory stands in.
        StaticChecks::totalCoins = store.getInt(stored_key::totalCoins, StaticChecks::totalCoins - price);
        showBalance();
    }
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    StaticChecks::currentSelectedSkin = skinNumber;
    engine::store().setInt(stored_key::currentSelectedSkin, skinNumber);
    RefreshSkins(skinNumber);
    // The hammer on the main menu takes the skin at once.
    LevelRun* run = LevelRun::current();
    engine::Object* hammer = run ? run->hammerObject() : nullptr;
    // With no run or no hammer the choice is still saved; HammerSkin::onCreate reads it from
    // StaticChecks when the next hammer is built.
    if (auto* look = hammer ? hammer->getComponent<HammerSkin>() : nullptr) look->WearSkinFunc(skinNumber);
}

// Goes over all the buttons and not just the one pressed, so the note on the button tried before
// disappears and one shows at a time.
void SkinsHandler::showShortfall(int skinNumber, int shortfall) {
    for (std::size_t i = 0; i < playerSkinBtnParents.size(); ++i) {
        const bool here = static_cast<int>(i) == skinNumber;
        const auto& button = playerSkinBtnParents[i];
        if (here) setText(childOf(button, kShortfallTxt), "Need " + std::to_string(shortfall));
        show(childOf(button, kShortfallArt), here);
        show(childOf(button, kShortfallTxt), here);
    }
}

void SkinsHandler::showBalance() {
    if (engine::gui::Text* t = totalCoinsTxt.get()) t->text = std::to_string(StaticChecks::totalCoins);
}

void SkinsHandler::CloseSkinsBtnFunc() { closeMenuPanel(object(), &SettingsMenu::SkinHideBtnFunc); }

// ---------------------------------------------------------------------------
// The automatic unlock.

void SkinsHandler::LevelStartFunc() {
    // The shop may not have been opened yet, which leaves its tables unfilled, so they are built
    // here. The larger count covers the whole catalogue even when no buttons were made.
    buildTables(std::max(static_cast<int>(playerSkinBtnParents.size()), skinCatalogue().count()));
    AutoSkinUnlockFunc();
}

// Spreads the free skins evenly over the levels. If there were 70 levels and 14 skins to give, the
// interval would be 5, which is also the first level that gives one. The max keeps the division
// valid when no skins are to be given.
void SkinsHandler::AutoSkinUnlockFunc() {
    skinUnlockAfterEveryX = skinAutoUnlockStartAfterX =
        StaticChecks::totalLevelsInThisGame / std::max(totalSkinsWillAutoUnlockInWholeGame, 1);
    const int level = StaticChecks::currentLevel;
    // An interval under 1, which comes up when there are fewer levels than skins to give, leaves
    // here before it is used as a divisor.
    if (skinUnlockAfterEveryX < 1 || level < skinAutoUnlockStartAfterX || level > skinAutoUnlockStopAfterX) return;
    // Whole-number division, so the levels between two steps aim at the same skin: with an
    // interval of 5, levels 10 to 14 all give 2. A player who missed the skin at level 10 still
    // gets it at 12. The level is at least the interval here, so the result is never skin 0.
    currentAutoUnlockSkinNumer = level / skinUnlockAfterEveryX;
    const auto skin = static_cast<std::size_t>(currentAutoUnlockSkinNumer);
    if (skin >= isSkinsUnlocked.size()) {
        engine::log::warn("the automatic unlock of level " + std::to_string(level) + " aims at skin " +
                          std::to_string(currentAutoUnlockSkinNumer) + ", which the shop does not have");
        return;
    }
    // Bought or handed out before: replaying the level brings neither the pop-up nor the sound
    // again.
    if (isSkinsUnlocked[skin] != 0) return;
    isSkinsUnlocked[skin] = 1;
    // Saved before the pop-up shows, so the skin is kept whichever way the pop-up is closed. It is
    // not selected here.
    engine::store().setInt(stored_key::isSkinsUnlocked(currentAutoUnlockSkinNumer), 1);
    showAutoUnlockedSkin();
    SoundsAndSfxHandler::SkinUnlockSFXPlay();
}

void SkinsHandler::showAutoUnlockedSkin() {
    engine::Object* popUp = AutoSkinUnlockedPopUpParent.get();
    if (!popUp) return;
    // Authored inside the shop, it shows over the main menu beside it.
    for (engine::Object* p = popUp->parent(); p; p = p->parent())
        if (p == &object()) {
            // After the move the shop is no longer among the pop-up's parents, so later calls find
            // nothing to move.
            popUp->setParent(object().parent(), false);
            break;
        }
    if (!backCloserAdded_) {
        // The back key closes it, as its cross does (the shop itself may never have opened).
        backCloserAdded_ = true;
        BackKeyHandler::addCloser(BackKeyHandler::kPopUpLayer, *this, [this] {
            // Reports false when the pop-up is gone or not on screen, and true only after closing
            // it.
            if (!AutoSkinUnlockedPopUpParent || !AutoSkinUnlockedPopUpParent->activeInHierarchy()) return false;
            CloseAutoSkinUnlockedPopUpBtnFunc();
            return true;
        });
    }
    if (engine::Object* icon = autoUnlockedSkinIcon.get()) paintHammerIcon(*icon, currentAutoUnlockSkinNumer);
    if (engine::gui::Text* t = autoUnlockedSkinNameTxt.get())
        if (const Skin* skin = skinCatalogue().find(currentAutoUnlockSkinNumer)) t->text = skin->name;
    // Switched on last, so the pop-up appears with its icon and name already filled in.
    popUp->setActive(true);
}

// AutoSkinUnlockFunc has already marked the skin as owned, so this takes the owned path through
// SkinSelectBtnFunc and costs no coins. That call plays the click, so no close sound is added.
void SkinsHandler::SelectAutoUnlockedSkinBtnFunc() {
    SkinSelectBtnFunc(currentAutoUnlockSkinNumer);
    show(AutoSkinUnlockedPopUpParent.get(), false);
}

// Declines to wear the skin, not to own it: the unlock stays saved and the selection is unchanged.
void SkinsHandler::CloseAutoSkinUnlockedPopUpBtnFunc() {
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    show(AutoSkinUnlockedPopUpParent.get(), false);
}
