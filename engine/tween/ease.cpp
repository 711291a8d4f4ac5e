/*
 * Turns a tween's progress into eased progress and converts between curves and their names. Names
 * are folded to one spelling before comparison, so the strings they are compared with must be
 * lowercase and free of separators.
 */
#include "engine/tween/ease.hpp"

#include <cctype>
#include <cmath>
#include <string>

namespace engine::tween {
namespace {
constexpr double kBack = 1.70158;            // the classic 10 % overshoot
constexpr double kBackInOut = kBack * 1.525;  // the same overshoot for each half

// Lowercase, without '-', '_' and spaces.
std::string folded(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}
}  // namespace

double evaluate(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutExpo:
            // At t = 1 the formula alone gives 1 - 2^-10, about 0.999, so the end has to be forced
            // to 1.
            return t >= 1.0 ? 1.0 : 1.0 - std::exp2(-10.0 * t);
        case Ease::OutBack: {
            // The end lies at u = 0, where the product vanishes and leaves exactly 1. At t = 0.5
            // the result is about 1.088, already past the target.
            const double u = t - 1.0;
            return u * u * ((kBack + 1.0) * u + kBack) + 1.0;
        }
        case Ease::InOutBack: {
            double u = t * 2.0;
            // At t = 0.25, u is 0.5 and the result about -0.1, the dip below the start.
            if (u < 1.0) return 0.5 * (u * u * ((kBackInOut + 1.0) * u - kBackInOut));
            u -= 2.0;
            return 0.5 * (u * u * ((kBackInOut + 1.0) * u + kBackInOut) + 2.0);
        }
    }
    return t;
}

Ease easeByName(std::string_view name) {
    const std::string n = folded(name);
    if (n == "linear") return Ease::Linear;
    if (n == "easeoutback" || n == "outback") return Ease::OutBack;
    if (n == "easeinoutback" || n == "inoutback") return Ease::InOutBack;
    return Ease::OutExpo;  // "easeOutExpo", "exponential", and every unknown name
}

const char* easeName(Ease ease) {
    switch (ease) {
        case Ease::Linear: return "linear";
        case Ease::OutExpo: return "easeOutExpo";
        case Ease::OutBack: return "easeOutBack";
        case Ease::InOutBack: return "easeInOutBack";
    }
    return "easeOutExpo";
}

}  // namespace engine::tween
