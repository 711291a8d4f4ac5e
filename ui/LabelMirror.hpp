#pragma once
// Shows another label's text: the level-end card repeats the run's coin
// counter in big type. Copied late in the frame, after the counter changed.
//
// Content: {"type": "LabelMirror", "source": "Canvas/CollectedCoinsStatusParent/CollectedCoinsTxt"}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/text.hpp"

class LabelMirror : public engine::Component {
public:
    engine::Ref<engine::gui::Text> source;

    void onLateFrame() override;
    static void describe(engine::TypeBuilder<LabelMirror>& t);
};
