#pragma once
// The tutorial's pointing hand: it slides along the world x axis to the x of
// `destination` and back without end, 0.8 s a leg, fast at first and
// settling at each end, where it pauses 0.3 s.
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"

class tutorial_hand : public engine::Component {
public:
    engine::Ref<engine::Object> destination;

    static constexpr float kLegTime = 0.8f;
    static constexpr float kPause = 0.3f;

    void onStart() override;

    static void describe(engine::TypeBuilder<tutorial_hand>& t);
};
