#pragma once
#include <cstdint>

namespace engine {

// The world's clock. Game time and frame time are scaled by the time scale;
// physics advances in fixed steps accumulated from scaled time.
struct Time {
    double gameTime = 0;          // scaled seconds from the first frame to the beginning of this one
    double unscaledTime = 0;
    float deltaTime = 0;          // scaled length of this frame (the fixed step inside physics steps)
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // a longer frame is counted as this long
    double fixedTime = 0;
    std::uint64_t frameCount = 0;
    bool inPhysicsStep = false;
};

}  // namespace engine
