#pragma once
// Every key the game keeps in the store, written once. All values are
// integers; an absent key reads as the game state's value at the time.
#include <string>

namespace stored_key {

inline constexpr const char* musicOnOrOff = "musicOnOrOff";                  // 1 sound on, 0 off
inline constexpr const char* vibrateOnOrOff = "vibrateOnOrOff";              // 1 vibration on, 0 off
inline constexpr const char* HighestUnlockedLevel = "HighestUnlockedLevel";  // 1 or more
inline constexpr const char* totalCoins = "totalCoins";                      // the coin balance
inline constexpr const char* currentSelectedSkin = "currentSelectedSkin";    // restored at launch while owned

// Skin N (1 and up) is owned when "isSkinsUnlocked<N>" holds 1; skin 0 has no key.
inline std::string isSkinsUnlocked(int skin) { return "isSkinsUnlocked" + std::to_string(skin); }

}  // namespace stored_key
