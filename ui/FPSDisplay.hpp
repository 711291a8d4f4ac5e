#pragma once
// A diagnostic overlay: the frame rate in red at the top centre of the
// screen, from a smoothed frame time, drawn with the immediate-mode label on
// every drawing pass while the component is enabled.
#include <string>

#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/immediate.hpp"

class FPSDisplay : public engine::Component, public engine::gui::ImmediateDrawer {
public:
    void onEnable() override;
    void onDisable() override;
    // deltaTime moves a tenth of the way to this frame's scaled time.
    void onFrame() override;
    void onImmediateGui() override;

    // What a drawing pass on a screen of this size draws.
    struct Overlay {
        engine::gui::RectPx rect;
        engine::gui::LabelStyle style;
        std::string text;
    };
    Overlay overlayFor(engine::Vec2 screenSizePx) const;
    // " (N fps)" with N = 1 / frameTime rounded to a whole number. Where the
    // rate is past any float, " (∞ fps)": at 0 before the first frame, and
    // when the time scale has stood at 0 for some seconds and the average has
    // shrunk to almost nothing.
    static std::string reading(float frameTime);

    float smoothedFrameTime() const { return deltaTime; }

private:
    float deltaTime = 0;
};
