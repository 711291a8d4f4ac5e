#pragma once
// The game state: one record of process-wide fields that every part of the
// game reads and writes. It lives for the whole process and keeps its values
// when the game scene reloads for the next level.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

struct StaticChecks {
    StaticChecks() = delete;

    // Platform switches, set once by the launch scene.
    static inline bool velmoAndroid = false;
    static inline bool velmoIOS = false;
    static inline bool velmoEditor = true;
    static inline std::string deviceGraphicApi = "none";

    // Settings and progress (stored keys "musicOnOrOff", "vibrateOnOrOff", "totalCoins").
    static inline int musicOnOrOff = 1;
    static inline int vibrateOnOrOff = 1;
    static inline int totalCoins = 0;
    static inline int collectedCoinsTemp = 0;
    static inline int totalLevelsInThisGame = 100;
    static inline int currentLevel = 0;
    static inline int HighestUnlockedLevel = 1;  // stored key "HighestUnlockedLevel"
    static inline int currentMiniLevel = 0;
    static inline int HighestUnlockedMiniLevel = 1;
    static inline int IsBonusLevel = 0;
    static inline int bonusPuckLaunchCount = 1;
    static inline int goalToCompleteCurrentLevel = 0;

    // The level's target and the count so far.
    static inline int minObjBreakToCompleteLevel = 1;
    static inline int brokenObjCount = 0;

    // Skins.
    static inline int currentSelectedSkin = 0;
    static inline bool isRandomColorsSkinUnlocked = true;
    static inline int isRandomColorsSkinSelected = 0;

    static inline int playermaxCount = 120;
    static inline int playerInitSpwanCount = 30;
    static inline int playerBonusSpawnCount = 10;
    static inline std::string guiDebugg;

    // Signals between the level run, the hammer, the level objects and the rivals.
    static inline bool isLevelFinish = false;
    static inline bool isGoalCompleted = false;
    static inline int currentLevelBlockCount = 0;
    static inline bool canCheckForGameOver = true;
    static inline bool enemyHitted = false;
    static inline bool playerRevived = false;
    static inline bool canManualControl = false;  // the input gate
    static inline bool canShowLevelSkipPopup = false;
    static inline std::string rewardedVideAdsWatchPurpose = "null";

    // Build switches: constants of a build.
    static inline bool canCollectAnalyticsData = true;
    static inline bool isTestingWithTessaro = false;
    static inline bool testingKPINoAds = false;

    // Analytics is active only for a build that wants it and is not a partner test build.
    static bool analyticsActive() { return canCollectAnalyticsData && !isTestingWithTessaro; }

    // Every field by its name, in declaration order (state dumps, tests).
    using FieldRef = std::variant<bool*, int*, std::string*>;
    static void forEachField(const std::function<void(std::string_view, FieldRef)>& fn);

    // Back to the values a fresh process starts with (tests run many launches in one process).
    static void resetToDefaults();
};
