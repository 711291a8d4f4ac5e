#pragma once
// Facts about the device the game runs on. The desktop front end fills them
// at start-up (the graphics text comes from the renderer); tests set their own.
#include <string>

namespace engine::services {

struct DeviceFacts {
    std::string model = "desktop";
    std::string operatingSystem = "Linux";
    std::string applicationVersion = CRUMBLO_VERSION;
    // The graphics device's version text (the renderer's GL_VERSION; the null
    // renderer of headless runs reports its own name).
    std::string graphicsVersion = "Null renderer";
};

DeviceFacts& deviceFacts();

}  // namespace engine::services
