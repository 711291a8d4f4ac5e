#pragma once
// The game's two scenes. The launch scene runs once per process; every level
// (next, replay, skip, level select) is a fresh load of the game scene.
namespace scene {

inline constexpr int launch = 0;
inline constexpr int game = 1;

}  // namespace scene
