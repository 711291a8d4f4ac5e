#pragma once
// Level select: a grid of level buttons in the levels menu, every level up
// to the highest unlocked one open to replay, the others showing a lock.
// Choosing an open level reloads the game scene at that level; the next
// launch still starts at the highest unlocked level.
//
// The handler sits on the levels panel, which the main menu shows and
// hides. The buttons are made from one template when the panel first
// opens, `levelCount` of them, in a scrolling grid.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/gui/scroll_view.hpp"

class LevelsHandler : public engine::Component {
public:
    // The level select of the loaded game scene (found again after every reload).
    static LevelsHandler* _instance();
    static inline engine::Ref<LevelsHandler> _mainInstance;

    // Scene references and the grid.
    engine::TemplateRef levelBtnPrefab;                     // one level's button
    engine::Ref<engine::gui::ScrollView> levelsScrollView;  // the buttons go in its content
    int levelCount = 100;
    int gridColumns = 4;
    engine::Vec2 levelBtnSize{200.0f, 200.0f};
    engine::Vec2 levelBtnSpacing{36.0f, 36.0f};

    // One button per level: entry i is level i + 1.
    std::vector<engine::Ref<engine::Object>> levelBtnParents;
    // 1 where the level is open, 0 where it is locked; one entry per button.
    static inline std::vector<int> isLevelUnlocked;

    void onCreate() override;
    // Every opening rebuilds the open levels; the first also draws the buttons.
    void onEnable() override;

    void InitialisationFunc();
    void RefreshLevels();
    bool CheckUnlockedLevel(int levelNumber) const;
    void LevelSelectBtnFunc(int levelNumber);
    // The panel's close: the main menu's own close when the scene's
    // controller has one, else the panel closes itself with the close sound.
    void CloseLevelsBtnFunc();

    static void describe(engine::TypeBuilder<LevelsHandler>& t);

private:
    void makeButtons();
    bool initialised_ = false;
    bool loading_ = false;  // a level was chosen: the game scene is reloading
};
