/*
 * Keeps a running average of the frame time and turns it into text and layout afresh on each
 * drawing pass. Drawing depends on the registration made in onEnable, which onDisable must undo.
 */
#include "ui/FPSDisplay.hpp"

#include <cmath>
#include <cstdio>

void FPSDisplay::onEnable() { engine::gui::registerImmediate(*this); }

void FPSDisplay::onDisable() { engine::gui::unregisterImmediate(*this); }

// The average starts at 0, so early readings run high: a first frame of 0.02 s gives 0.002, shown
// as 500 fps.
void FPSDisplay::onFrame() { deltaTime += (world().time().deltaTime - deltaTime) * 0.1f; }

std::string FPSDisplay::reading(float frameTime) {
    const float fps = 1.0f / frameTime;
    if (std::isinf(fps)) return fps > 0 ? " (\u221E fps)" : " (-\u221E fps)";
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", std::round(static_cast<double>(fps)));
    return std::string(" (") + number + " fps)";
}

FPSDisplay::Overlay FPSDisplay::overlayFor(engine::Vec2 screenSizePx) const {
    const int w = static_cast<int>(screenSizePx.x);
    const int h = static_cast<int>(screenSizePx.y);
    Overlay o;
    // Integer arithmetic drops fractions: a height of 1080 gives a 21 pixel rect and, below, a
    // font size of 43.
    o.rect = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h * 2 / 100)};
    o.style.alignment = engine::gui::TextAnchor::UpperCenter;
    o.style.fontSize = h * 4 / 100;
    o.style.color = {1.0f, 0.0f, 0.0f, 1.0f};
    o.text = reading(deltaTime);
    return o;
}

void FPSDisplay::onImmediateGui() {
    const Overlay o = overlayFor(engine::gui::passScreenSize());
    engine::gui::label(o.rect, o.text, o.style);
}
