#pragma once
// The level progress bar across the top of a run: a badge with the current
// level, a badge with the next one, and between them a fill that eases toward
// the share of the level's target broken so far. Hidden on the main menu;
// the play button colours it with the level's colour and shows it.
//
// The texts and images carry corner gradients set in the scene. The
// multi-colour theme (the random-colour skin) keeps most of them; the
// single-colour theme switches them off and paints the badge and the fill in
// the level's colour. The theme is chosen when the scene is created, so a
// change of skin reaches the bar at the next level.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/text.hpp"

class LevelProgressHandler : public engine::Component {
public:
    enum class ProgressBarTheme : int {
        thememultiColorStyleZero0 = 0,
        themeSingleColorStyleOne1 = 1,
        themeSingleColorStyleTwo2 = 2,
    };

    // The bar of the loaded game scene (refreshed after every reload).
    static LevelProgressHandler* _instance();
    static inline engine::Ref<LevelProgressHandler> _mainInstance;
    // The fraction the fill heads for this frame.
    static inline float currentFillAmount = 0;
    static inline ProgressBarTheme currentProgressBarTheme = ProgressBarTheme::themeSingleColorStyleTwo2;

    // Scene references.
    float fillTime = 1;  // how fast the fill closes on its target, per second
    engine::Ref<engine::Object> levelProgressBarParent;
    engine::Ref<engine::gui::Text> levelProgressBarCurrentLevelTxt;
    engine::Ref<engine::gui::Text> levelProgressBarNextLevelTxt;
    engine::Ref<engine::gui::Image> levelProgressBarCurrentLevelImage;
    engine::Ref<engine::gui::Image> levelProgressBarFillImage;
    engine::Ref<engine::gui::Image> levelProgressBarUnFillImage;
    engine::Ref<engine::gui::Image> lastLevelImage;
    // One indicator per block; the level shows as one block, so they stay hidden.
    std::vector<engine::Ref<engine::gui::Image>> filledLevelBlockImages;
    std::vector<engine::Ref<engine::gui::Image>> unfilledLevelBlockImages;
    std::vector<engine::Ref<engine::gui::Image>> currentLevelBlockImages;

    void onCreate() override { InitialisationFunc(); }
    void onFrame() override;

    void InitialisationFunc();
    // The share of the target broken, in whole percent, as a fraction: 0 to
    // 0.99. A finished level shows 0.99, so the bar never quite fills.
    static float GetAllPlayersInPercentageFunc();
    void EnableProgressBar();
    // Paints the bar for the level's colour by the theme and hides the block indicators.
    void LevelProgressBarSetSingleColorFunc(engine::Color _color);
    void DisableAllBlocksProgressFunc();

    // The size of both level numbers: smaller as the numbers grow longer.
    static int levelFontSize(int level);

    static void describe(engine::TypeBuilder<LevelProgressHandler>& t);
};
