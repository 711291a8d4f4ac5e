#pragma once
// The connectivity probe's answers reach the game like input: the recorded
// run's probe asks `real` and writes each answer down with the frame it
// arrived in; a replay's probe gives the recorded answers in their order,
// each in its frame (offline once they run out).
#include <memory>

#include "app/replay_file.hpp"
#include "engine/services/web_probe.hpp"

namespace engine {
class World;
}

namespace app {

std::unique_ptr<engine::services::WebProbe> recordingProbe(engine::services::WebProbe& real, ReplayRecorder& recorder,
                                                           const engine::World& world);
std::unique_ptr<engine::services::WebProbe> replayedProbe(const Replay& replay, const engine::World& world);

}  // namespace app
