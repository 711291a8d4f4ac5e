#pragma once
// Shows one object while another is shown: the level-end card stands behind
// its title, so while the title is away (the revive offer, and the moment
// between its end and TRY AGAIN) no empty card with a lone "+0" is left on
// the screen. Set late in the frame, after whatever showed or hid the source.
//
// Content: {"type": "ShownWith", "target": "Canvas/LevelPassFailMenuParent/Card",
//           "source": "Canvas/LevelPassFailMenuParent/Card/PassOrFailTxt"}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class ShownWith : public engine::Component {
public:
    engine::Ref<engine::Object> target;
    engine::Ref<engine::Object> source;  // its own flag counts, not its parents'

    void onLateFrame() override;
    static void describe(engine::TypeBuilder<ShownWith>& t);
};
