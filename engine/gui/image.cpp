/*
 * Keeps an image's fill settings within what they may hold. Code goes through the setters, which
 * check at once; content is written straight into the fields that describe lists, so onCreate
 * checks the method afterwards and the getter clamps the amount on each read.
 */
#include "engine/gui/image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine::gui {
namespace {

constexpr std::array<std::string_view, 4> kFillMethods{"none", "horizontal", "vertical", "radial360"};
// The same names for the log lines; a method added to the array must be added here too.
constexpr std::string_view kFillMethodList = "none, horizontal, vertical, radial360";

}  // namespace

bool Image::isFillMethod(std::string_view method) {
    return std::find(kFillMethods.begin(), kFillMethods.end(), method) != kFillMethods.end();
}

void Image::setFillMethod(std::string_view method) {
    if (isFillMethod(method)) {
        fillMethod_ = method;
        return;
    }
    log::warn("unknown image fill method \"" + std::string(method) + "\" (one of " + std::string(kFillMethodList) +
              "); using none");
    fillMethod_ = "none";
}

// NaN is tested first because std::clamp would hand it back unchanged.
float Image::fillAmount() const { return std::isnan(fillAmount_) ? 0.0f : std::clamp(fillAmount_, 0.0f, 1.0f); }

void Image::setFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

void Image::onCreate() {
    if (isFillMethod(fillMethod_)) return;
    log::warn("unknown image fill method \"" + fillMethod_ + "\" on " + object().path() + " (one of " +
              std::string(kFillMethodList) + "); using none");
    fillMethod_ = "none";
}

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color);
    t.field("sprite", &Image::sprite);
    t.field("cornerRadius", &Image::cornerRadius);
    // Bound to the member itself, so setFillMethod does not run for it.
    t.field("fillMethod", &Image::fillMethod_);
    t.field("fillOrigin", &Image::fillOrigin);
    t.field("fillAmount", &Image::fillAmount_);
    t.field("raycastTarget", &Image::raycastTarget);
}

}  // namespace engine::gui
