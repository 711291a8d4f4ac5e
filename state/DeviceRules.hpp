#pragma once
// Rules that follow from the device the game runs on.
namespace engine {
struct Time;
}

// Old Android devices whose graphics report OpenGL ES 2.0 step physics 25
// times a second instead of 50: the fixed step becomes 0.04 s of scaled time.
// Applied at launch and again when a run starts (the time scale may differ).
void applySlowDevicePhysicsStep(engine::Time& time);
