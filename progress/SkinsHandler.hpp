#pragma once
// The skin shop: one button per skin of the catalogue (progress/SkinCatalogue),
// each showing that skin's hammer. Tapping a button selects an owned skin,
// buys and selects one the balance covers, or shows the shortfall ("Need N").
// Besides buying, one skin is handed out for every seven levels reached
// (levels 7 to 100), announced by a pop-up that offers to select it.
//
// The handler sits on the shop panel (the skins menu), which the main menu
// shows and hides. Its tables are static and rebuilt from the store each
// time the panel opens; the buttons are made from one template when the
// panel first opens. The selected skin is what the hammer wears.
//
// The pop-up is authored inside the panel but shown over the main menu: the
// first time it shows it moves beside the panel, onto the canvas.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/gui/scroll_view.hpp"
#include "engine/gui/text.hpp"

namespace engine {
class Store;
}

class SkinsHandler : public engine::Component {
public:
    // The shop of the loaded game scene (found again after every reload).
    static SkinsHandler* _instance();
    static inline engine::Ref<SkinsHandler> _mainInstance;

    // Scene references.
    engine::Ref<engine::Object> AutoSkinUnlockedPopUpParent;
    engine::Ref<engine::Object> autoUnlockedSkinIcon;      // the pop-up's hammer: Handle, Collar, Head
    engine::Ref<engine::gui::Text> autoUnlockedSkinNameTxt;
    engine::TemplateRef skinBtnPrefab;                     // one skin's button
    engine::Ref<engine::gui::ScrollView> skinsScrollView;  // the buttons go in its content
    engine::Ref<engine::gui::Text> totalCoinsTxt;          // the balance beside the shop
    int gridColumns = 3;
    engine::Vec2 skinBtnSize{300.0f, 340.0f};
    engine::Vec2 skinBtnSpacing{30.0f, 30.0f};

    // One button per skin; the index is the skin number. Made from the
    // catalogue when the panel first opens.
    std::vector<engine::Ref<engine::Object>> playerSkinBtnParents;

    // The tables, one entry per skin: the price, and 1 when owned (else 0).
    static inline std::vector<int> skinsCost;
    static inline std::vector<int> isSkinsUnlocked;

    // At the panel's first opening the buttons are made, then at every
    // opening the tables are built (and at the first, InitialisationFunc).
    void onCreate() override;
    void onEnable() override;

    void InitialisationFunc();
    void SkinSelectBtnFunc(int skinNumber);
    bool CheckUnlockedSkin(int skinNumber) const;
    void RefreshSkins(int skinNum);
    void AutoSkinUnlockFunc();
    void SelectAutoUnlockedSkinBtnFunc();
    // The pop-up's close: it goes without selecting the skin.
    void CloseAutoSkinUnlockedPopUpBtnFunc();
    // The panel's close: the main menu's own close when the scene's
    // controller has one (it also brings back what opening the shop hid),
    // else the panel closes itself with the close sound.
    void CloseSkinsBtnFunc();

    // A level has started (the hammer says so): the tables are built and the
    // level's automatic unlock runs.
    void LevelStartFunc();
    // The skin the launch restores: the stored selection while it is a skin
    // of the catalogue the player owns, else skin 0 (with one warning line).
    static int StoredSelectedSkinFunc(const engine::Store& store);
    // Owned per the store: skin 0 always, another when its flag is exactly 1.
    static bool storedAsOwned(const engine::Store& store, int skinNumber);
    static int priceOf(int skinNumber) { return 10000 * skinNumber; }

    static void describe(engine::TypeBuilder<SkinsHandler>& t);

private:
    static void buildTables(int count);
    void makeButtons();
    void showShortfall(int skinNumber, int shortfall);
    void showBalance();
    void showAutoUnlockedSkin();

    int skinAutoUnlockStartAfterX = 0;
    int skinAutoUnlockStopAfterX = 100;
    int totalSkinsWillAutoUnlockInWholeGame = 14;
    int skinUnlockAfterEveryX = 0;
    int currentAutoUnlockSkinNumer = 0;
    bool initialised_ = false;
    bool backCloserAdded_ = false;  // the back key knows the new-skin pop-up
};

// Paints a hammer icon (children "Handle", "Collar", "Head") in a skin's
// colours, its head drawn in the skin's head shape.
void paintHammerIcon(engine::Object& icon, int skinNumber);
