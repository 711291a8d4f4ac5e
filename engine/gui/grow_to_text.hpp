#pragma once
// A pill that grows to its text: each frame, after the frame steps, its
// Rect's width becomes the label's text width plus `padding`, kept between
// `minWidth` and `maxWidth` (canvas units). Past the limit the label's own
// rule takes over and the text is drawn smaller (text.hpp).
//
// Content: {"type": "GrowToText", "label": "Card/CoinCount/CoinCountTxt", "padding": 190,
//           "minWidth": 400, "maxWidth": 820}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/text.hpp"

namespace engine::gui {

class GrowToText : public Component {
public:
    Ref<Text> label;
    float padding = 0.0f;
    float minWidth = 0.0f;
    float maxWidth = 1080.0f;

    // The width the pill takes for its label's text now; its Rect's width
    // when the UI font is not loaded.
    float widthFor() const;
    void onLateFrame() override;
    static void describe(TypeBuilder<GrowToText>& t);
};

}  // namespace engine::gui
