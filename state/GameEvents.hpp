#pragma once
// The names the level run is driven by, written once: the purposes of its
// delayed game events and the kinds of effect it creates. Both are matched
// exactly, case and all; an unknown purpose or kind does nothing.
#include <string_view>

namespace game_event {

inline constexpr std::string_view gameStart = "gameStart";            // the input opens
inline constexpr std::string_view coinCollected = "coincollected";    // the revealed coins fly and are credited
inline constexpr std::string_view levelCompleted = "levelcompleted";  // the won level's end
inline constexpr std::string_view revive = "revive";                  // the 3-2-1 countdown to a fresh hammer
inline constexpr std::string_view gameOver = "gameOver";              // the lost run's panel
inline constexpr std::string_view initNetCheck = "initNetCheck";      // the connectivity probe at scene start
inline constexpr std::string_view autoOffPopUpPanel = "autoOffPopUpPanel";  // a pop-up message closes itself

}  // namespace game_event

namespace effect_kind {

inline constexpr std::string_view coinCollected = "coincollected";  // a pop-up at the counter, one coin credited
inline constexpr std::string_view playerDie = "playerdie";          // the death sound, a full buzz, then game over
inline constexpr std::string_view playerBonus = "playerBonus";      // a short buzz

}  // namespace effect_kind

// What a rewarded video pays for: an offer asks for a video with its reward,
// and the run keeps it until the video pays or closes
// (LevelRun::state().rewardedVideAdsWatchPurpose).
enum class Reward {
    none,       // nothing pending
    revive,     // the lost run goes on with a new head
    coins2x,    // the level's coins, five times over
    skipLevel,  // the newest level counts as passed
};

// The reward as the state dump names it: "null", "revive", "coins2x", "skiplevel".
constexpr std::string_view rewardName(Reward reward) {
    switch (reward) {
        case Reward::revive: return "revive";
        case Reward::coins2x: return "coins2x";
        case Reward::skipLevel: return "skiplevel";
        case Reward::none: break;
    }
    return "null";
}
