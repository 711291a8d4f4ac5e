/*
 * Slows physics on matching devices from platform flags that must be set beforehand; at timeScale
 * 0.5 the step is 0.02 s.
 */
#include "state/DeviceRules.hpp"

#include "engine/core/time.hpp"
#include "state/StaticChecks.hpp"

void applySlowDevicePhysicsStep(engine::Time& time) {
    const bool android = StaticChecks::velmoAndroid && !StaticChecks::velmoIOS && !StaticChecks::velmoEditor;
    if (android && StaticChecks::deviceGraphicApi.find("OpenGL ES 2.0") != std::string::npos)
        time.fixedDeltaTime = time.timeScale * 0.04f;
}
