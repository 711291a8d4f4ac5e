#pragma once
// An image: a colour, a shape, and how much of it is filled in. The renderer
// draws it from this state; headless runs keep and change it the same way.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

class Image : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // "" is a plain rectangle; other names ("rounded", "circle", "coin", ...)
    // are shapes the renderer knows.
    std::string sprite;
    float cornerRadius = 0.0f;
    // Which way a partly filled image fills, and from which side:
    // horizontal 0 left, 1 right; vertical 0 bottom, 1 top; radial360
    // 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    // Whether pointer hits stop at this image.
    bool raycastTarget = true;

    // One of "none", "horizontal", "vertical", "radial360"; anything else
    // becomes "none", with a line in the log.
    const std::string& fillMethod() const { return fillMethod_; }
    void setFillMethod(std::string_view method);
    static bool isFillMethod(std::string_view method);

    // 0..1. The setter clamps (and takes a NaN as 0); the getter clamps too,
    // so a value loaded from content out of range reads within it.
    float fillAmount() const;
    void setFillAmount(float amount);

    // Content writes fillMethod directly; it is checked here.
    void onCreate() override;

    static void describe(TypeBuilder<Image>& t);

private:
    std::string fillMethod_ = "none";
    float fillAmount_ = 1.0f;
};

}  // namespace engine::gui
