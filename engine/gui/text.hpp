#pragma once
// A text label. The renderer draws it from this state; headless runs keep and
// change it the same way.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

class Text : public Component {
public:
    std::string text;
    int fontSize = 40;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool bold = false;
    // A text is drawn inside its rect: a text too wide or too tall for it is
    // drawn smaller, in whole pixels, until its glyphs fit. With overflow set
    // it keeps its size and may run out of the rect.
    bool overflow = false;
    // Canvas units kept clear inside the rect's left and right edges (a text
    // on its own pill keeps off the pill's ends).
    float margin = 0.0f;

    // One of "center", "left", "right", "top", "bottom", "topLeft",
    // "topRight", "bottomLeft", "bottomRight". Anything else becomes
    // "center", with a line in the log.
    const std::string& alignment() const { return alignment_; }
    void setAlignment(std::string_view alignment);
    static bool isAlignment(std::string_view alignment);
    // Where the text sits in its rect, per axis: 0 left/bottom, 0.5 middle,
    // 1 right/top.
    Vec2 alignmentFactors() const;

    // Content writes the alignment field directly; it is checked here.
    void onCreate() override;

    static void describe(TypeBuilder<Text>& t);

private:
    std::string alignment_ = "center";
};

}  // namespace engine::gui
