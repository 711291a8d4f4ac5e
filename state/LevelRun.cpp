#include "state/LevelRun.hpp"

#include "engine/core/component.hpp"

LevelRun* LevelRun::current() {
    // The host's handle empties when its scene goes, and the run with it.
    return host_ ? run_ : nullptr;
}

RunState& LevelRun::state() {
    LevelRun* run = current();
    return run ? run->state_ : spare_;
}

void LevelRun::ObjectBrokenFunc(engine::Component& breaker, int coins) {
    RunState& run = state();
    run.brokenObjCount += 1;
    run.collectedCoinsTemp += coins;
    // Only the break that makes the count equal the target wins the level.
    if (run.brokenObjCount != run.minObjBreakToCompleteLevel) return;
    if (LevelRun* level = current()) level->TargetReachedFunc(breaker);
}

void LevelRun::attachAsCurrent(engine::Component& host) {
    host_ = &host;
    run_ = this;
}

void LevelRun::detachIfCurrent(const engine::Component& host) {
    if (host_.get() != &host) return;
    host_ = nullptr;
    run_ = nullptr;
    spare_ = RunState{};
}
