#include "state/LevelRun.hpp"

#include "engine/core/component.hpp"

LevelRun* LevelRun::current() {
    // The host's handle empties when its scene goes, and the run with it.
    return host_ ? run_ : nullptr;
}

void LevelRun::attachAsCurrent(engine::Component& host) {
    host_ = &host;
    run_ = this;
}

void LevelRun::detachIfCurrent(const engine::Component& host) {
    if (host_.get() != &host) return;
    host_ = nullptr;
    run_ = nullptr;
}
