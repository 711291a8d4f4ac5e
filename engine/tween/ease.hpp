#pragma once
// Easing curves: how a tween's progress (0 at its start, 1 at its end) maps
// to how far along its value is. These are Robert Penner's classic
// equations; the back curves overshoot a little (by 10 %) and come back.
#include <cstdint>
#include <string_view>

namespace engine::tween {

enum class Ease : std::uint8_t {
    Linear,     // t
    OutExpo,    // 1 − 2^(−10·t), exactly 1 at t = 1 ("exponential")
    OutBack,    // overshoots past 1 near the end, settles on 1
    InOutBack,  // pulls back below 0 first, overshoots past 1 at the end
};

// The eased progress at t in [0, 1]. Every curve gives 0 at 0 and 1 at 1.
double evaluate(Ease ease, double t);

// The curve for a name. Case, '-', '_' and spaces are ignored, so
// "easeOutBack", "ease-out-back" and "EaseOutBack" are the same curve.
// Names: "linear"; "easeOutExpo" (also "exponential", "outExpo");
// "easeOutBack" (also "outBack"); "easeInOutBack" (also "inOutBack").
// Any other name gives the exponential ease-out, the facility's default.
Ease easeByName(std::string_view name);

// The canonical name of a curve ("linear", "easeOutExpo", ...).
const char* easeName(Ease ease);

}  // namespace engine::tween
