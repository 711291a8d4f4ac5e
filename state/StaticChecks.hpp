#pragma once
// The game state: one record of process-wide fields that every part of the
// game reads and writes. It lives for the whole process and keeps its values
// when the game scene reloads for the next level.
//
// Each field is written once, in the list below, with its type and the value
// a fresh process starts with; the declarations, the reset and the walk over
// every field (state dumps, tests) all come from that list.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

// X(type, name, default), in declaration order.
#define CRUMBLO_STATIC_CHECKS_FIELDS(X)                                                          \
    /* Platform switches, set once by the launch scene. */                                       \
    X(bool, velmoAndroid, false)                                                                 \
    X(bool, velmoIOS, false)                                                                     \
    X(bool, velmoEditor, true)                                                                   \
    X(std::string, deviceGraphicApi, "none")                                                     \
    /* Settings and progress; the stored ones are named in StoredKeys.hpp. */                    \
    X(int, musicOnOrOff, 1)                                                                      \
    X(int, vibrateOnOrOff, 1)                                                                    \
    X(int, totalCoins, 0)                                                                        \
    X(int, collectedCoinsTemp, 0)                                                                \
    X(int, totalLevelsInThisGame, 100)                                                           \
    X(int, currentLevel, 0)                                                                      \
    X(int, HighestUnlockedLevel, 1)                                                              \
    X(int, currentMiniLevel, 0)                                                                  \
    X(int, HighestUnlockedMiniLevel, 1)                                                          \
    X(int, IsBonusLevel, 0)                                                                      \
    X(int, bonusPuckLaunchCount, 1)                                                              \
    X(int, goalToCompleteCurrentLevel, 0)                                                        \
    /* The level's target and the count so far. */                                               \
    X(int, minObjBreakToCompleteLevel, 1)                                                        \
    X(int, brokenObjCount, 0)                                                                    \
    /* Skins. */                                                                                 \
    X(int, currentSelectedSkin, 0)                                                               \
    X(bool, isRandomColorsSkinUnlocked, true)                                                    \
    X(int, isRandomColorsSkinSelected, 0)                                                        \
    X(int, playermaxCount, 120)                                                                  \
    X(int, playerInitSpwanCount, 30)                                                             \
    X(int, playerBonusSpawnCount, 10)                                                            \
    X(std::string, guiDebugg, "")                                                                \
    /* Signals between the level run, the hammer, the level objects and the rivals. */          \
    X(bool, isLevelFinish, false)                                                                \
    X(bool, isGoalCompleted, false)                                                              \
    X(int, currentLevelBlockCount, 0)                                                            \
    X(bool, canCheckForGameOver, true)                                                           \
    X(bool, enemyHitted, false)                                                                  \
    X(bool, playerRevived, false)                                                                \
    X(bool, canManualControl, false) /* the input gate */                                        \
    X(bool, canShowLevelSkipPopup, false)                                                        \
    X(std::string, rewardedVideAdsWatchPurpose, "null")                                          \
    /* Build switches: constants of a build. */                                                  \
    X(bool, canCollectAnalyticsData, true)                                                       \
    X(bool, isTestingWithTessaro, false)                                                         \
    X(bool, testingKPINoAds, false)

struct StaticChecks {
    StaticChecks() = delete;

#define CRUMBLO_DECLARE_FIELD(type, name, value) static inline type name = value;
    CRUMBLO_STATIC_CHECKS_FIELDS(CRUMBLO_DECLARE_FIELD)
#undef CRUMBLO_DECLARE_FIELD

    // Analytics is active only for a build that wants it and is not a partner test build.
    static bool analyticsActive() { return canCollectAnalyticsData && !isTestingWithTessaro; }

    // Every field by its name, in declaration order (state dumps, tests).
    using FieldRef = std::variant<bool*, int*, std::string*>;
    static void forEachField(const std::function<void(std::string_view, FieldRef)>& fn);

    // Back to the values a fresh process starts with (tests run many launches in one process).
    static void resetToDefaults();
};
