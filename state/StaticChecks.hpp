#pragma once
// The game state that outlives a level: platform and build switches, the
// settings, the progress and the balance as the store holds them, the skins.
// It lives for the whole process and keeps its values when the game scene
// reloads for the next level. What lives and dies with one level run is the
// run's own (state/RunState.hpp, LevelRun::state()).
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
    X(int, totalLevelsInThisGame, 100)                                                           \
    X(int, currentLevel, 0)                                                                      \
    X(int, HighestUnlockedLevel, 1)                                                              \
    X(int, currentMiniLevel, 0)                                                                  \
    X(int, HighestUnlockedMiniLevel, 1)                                                          \
    X(int, IsBonusLevel, 0)                                                                      \
    X(int, goalToCompleteCurrentLevel, 0)                                                        \
    /* Skins. */                                                                                 \
    X(int, currentSelectedSkin, 0)                                                               \
    X(bool, isRandomColorsSkinUnlocked, true)                                                    \
    X(int, isRandomColorsSkinSelected, 0)                                                        \
    X(int, playermaxCount, 120)                                                                  \
    X(int, playerInitSpwanCount, 30)                                                             \
    X(int, playerBonusSpawnCount, 10)                                                            \
    X(std::string, guiDebugg, "")                                                                \
    /* What the next level opens with. */                                                       \
    X(bool, canShowLevelSkipPopup, false)                                                        \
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
