#pragma once
// The front ends that draw: the game in a window, and the offscreen
// screenshot. Both return the process's exit status.
#include "app/options.hpp"

namespace app {

int runWindowed(const Options& options);
int runScreenshot(const Options& options);

}  // namespace app
