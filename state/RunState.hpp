#pragma once
// What lives and dies with one level run: the count towards the level's
// target, the coins revealed so far, the signals between the run, the hammer,
// the level objects and the rivals, and what a pending rewarded video pays.
// The run of the game scene owns one record (LevelRun::state()); the next
// level starts a fresh one. Settings, progress and the balance, which outlive
// a level, stay in StaticChecks.
//
// Each field is written once, in the list below, with its type and the value
// a run starts with; the declarations and the walk over every field (state
// dumps) come from that list.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "state/GameEvents.hpp"

// X(type, name, default), in declaration order.
#define CRUMBLO_RUN_STATE_FIELDS(X)                                                              \
    X(int, collectedCoinsTemp, 0) /* coins revealed by this level's breaks */                    \
    X(int, bonusPuckLaunchCount, 1)                                                              \
    /* The level's target and the count so far. */                                               \
    X(int, minObjBreakToCompleteLevel, 1)                                                        \
    X(int, brokenObjCount, 0)                                                                    \
    /* Signals between the level run, the hammer, the level objects and the rivals. */          \
    X(bool, isLevelFinish, false)                                                                \
    X(bool, isGoalCompleted, false)                                                              \
    X(int, currentLevelBlockCount, 0)                                                            \
    X(bool, canCheckForGameOver, true)                                                           \
    X(bool, enemyHitted, false)                                                                  \
    X(bool, playerRevived, false)                                                                \
    X(bool, canManualControl, false) /* the input gate */

struct RunState {
#define CRUMBLO_DECLARE_RUN_FIELD(type, name, value) type name = value;
    CRUMBLO_RUN_STATE_FIELDS(CRUMBLO_DECLARE_RUN_FIELD)
#undef CRUMBLO_DECLARE_RUN_FIELD
    // The reward of the video asked for, until it pays or closes.
    Reward rewardedVideAdsWatchPurpose = Reward::none;

    // Every field by its name and value, in declaration order (state dumps);
    // the reward by its text.
    using FieldValue = std::variant<bool, int, std::string>;
    void forEachField(const std::function<void(std::string_view, FieldValue)>& fn) const;
};
