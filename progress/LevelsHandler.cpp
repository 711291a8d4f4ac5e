/*
 * Builds the level select's buttons, works out which levels are open and starts a chosen one.
 * onCreate makes the buttons; each onEnable then fills isLevelUnlocked from
 * StaticChecks::HighestUnlockedLevel, one entry per button, and scrolls to the newest open level.
 * The art is drawn on the first enable. Drawing and pressing both ask CheckUnlockedLevel, so a
 * button that shows a lock also refuses the press.
 */
#include "progress/LevelsHandler.hpp"

#include <algorithm>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/text.hpp"
#include "progress/MenuPanel.hpp"
#include "ui/SettingsMenu.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

namespace {

// The parts of one level button, by child index: 0, 1 and 3 are the open
// button's art, 2 its number, 4 the art of a locked level.
constexpr std::size_t kOpenArt[] = {0, 1, 3};
constexpr std::size_t kNumberTxt = 2;
constexpr std::size_t kLockedArt = 4;

void show(engine::Object* o, bool visible) {
    if (o) o->setActive(visible);
}

}  // namespace

LevelsHandler* LevelsHandler::_instance() { return engine::cachedInstance(_mainInstance); }

void LevelsHandler::describe(engine::TypeBuilder<LevelsHandler>& t) {
    t.field("levelBtnPrefab", &LevelsHandler::levelBtnPrefab);
    t.field("levelsScrollView", &LevelsHandler::levelsScrollView);
    t.field("levelCount", &LevelsHandler::levelCount, engine::FieldRule::Count);
    t.field("gridColumns", &LevelsHandler::gridColumns, engine::FieldRule::Count);
    t.field("levelBtnSize", &LevelsHandler::levelBtnSize, engine::FieldRule::Positive);
    t.field("levelBtnSpacing", &LevelsHandler::levelBtnSpacing, engine::FieldRule::NonNegative);
    // makeButtons passes this name as a string to the buttons it creates, so the two must be
    // changed together.
    t.handler("LevelSelectBtnFunc", &LevelsHandler::LevelSelectBtnFunc);
    t.handler("CloseLevelsBtnFunc", &LevelsHandler::CloseLevelsBtnFunc);
}

void LevelsHandler::onCreate() { makeButtons(); }

void LevelsHandler::onEnable() {
    // Levels 1 to the highest unlocked one are open.
    isLevelUnlocked.assign(levelBtnParents.size(), 0);
    // Entry i stands for level i + 1: with 3 as the highest unlocked level, entries 0 to 2 become
    // 1 and the rest 0.
    for (std::size_t i = 0; i < isLevelUnlocked.size(); ++i)
        isLevelUnlocked[i] = static_cast<int>(i) <= StaticChecks::HighestUnlockedLevel - 1 ? 1 : 0;
    // Comes after the table is filled, because RefreshLevels reads it through CheckUnlockedLevel.
    if (!initialised_) {
        initialised_ = true;
        InitialisationFunc();
    }
    // The newest open level is in view when the panel opens.
    const int newest = std::clamp(StaticChecks::HighestUnlockedLevel, 1, std::max(levelCount, 1)) - 1;
    // The clamp gives a valid level index: 120 unlocked of 100 levels gives 99, and 0 unlocked
    // gives 0. The size test still matters, since the button list is empty when makeButtons had no
    // template or grid.
    if (engine::gui::ScrollView* view = levelsScrollView.get())
        if (static_cast<std::size_t>(newest) < levelBtnParents.size())
            if (engine::Object* button = levelBtnParents[static_cast<std::size_t>(newest)].get()) view->scrollToShow(*button);
}

void LevelsHandler::InitialisationFunc() { RefreshLevels(); }

void LevelsHandler::makeButtons() {
    engine::gui::ScrollView* view = levelsScrollView.get();
    engine::Object* grid = view ? view->content.get() : nullptr;
    const engine::Object* prefab = levelBtnPrefab.get();
    if (!grid || !prefab) {
        engine::log::warn(object().path() + ": level select has no button template or no grid to put buttons in");
        return;
    }
    levelBtnParents.clear();
    // Numbering starts at 1, so the number a button hands to LevelSelectBtnFunc is the level
    // itself, one more than its index in the list.
    for (engine::Object* button : view->addNumberedButtons(*prefab, levelCount, 1, "LevelBtn", object(), "LevelSelectBtnFunc"))
        levelBtnParents.emplace_back(button);
    view->layOutGrid(gridColumns, levelBtnSize, levelBtnSpacing, levelBtnSpacing.y);
}

void LevelsHandler::RefreshLevels() {
    for (std::size_t i = 0; i < levelBtnParents.size(); ++i) {
        engine::Object* button = levelBtnParents[i].get();
        if (!button) continue;
        const bool open = CheckUnlockedLevel(static_cast<int>(i) + 1);
        for (std::size_t art : kOpenArt) show(button->child(art), open);
        engine::Object* number = button->child(kNumberTxt);
        // A locked level's label keeps its template text.
        if (open && number)
            if (auto* t = number->getComponent<engine::gui::Text>()) t->text = std::to_string(i + 1);
        show(number, open);
        show(button->child(kLockedArt), !open);
    }
}

// The range is tested before the read, so 0, a negative number or a level past the last button
// counts as locked. Level 1 reads entry 0.
bool LevelsHandler::CheckUnlockedLevel(int levelNumber) const {
    return levelNumber >= 1 && levelNumber <= static_cast<int>(isLevelUnlocked.size()) &&
           isLevelUnlocked[static_cast<std::size_t>(levelNumber - 1)] == 1;
}

void LevelsHandler::LevelSelectBtnFunc(int levelNumber) {
    // loading_ makes a second press do nothing while the first reload is under way; this handler
    // does not set it back.
    if (!CheckUnlockedLevel(levelNumber) || loading_) return;
    LevelRun* run = LevelRun::current();
    if (!run) {
        engine::log::warn("level select: no level run to reload the game scene");
        return;
    }
    // Set after the run is found, so a press that failed above leaves the buttons usable.
    loading_ = true;
    StaticChecks::currentLevel = levelNumber;
    // The controller's scene load, hosted here: it reloads the game scene,
    // which builds the level StaticChecks::currentLevel names.
    startRoutine(run->LoadSceneCustom(levelNumber));
}

void LevelsHandler::CloseLevelsBtnFunc() { closeMenuPanel(object(), &SettingsMenu::LevelsHideBtnFunc); }
