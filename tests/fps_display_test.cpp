// The frame-rate overlay: its smoothing, its text and where it draws.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/font.hpp"
#include "engine/gui/immediate.hpp"
#include "engine/input/input.hpp"
#include "ui/FPSDisplay.hpp"

namespace {

using engine::Vec2;

// Runs the frame-rate overlay in a bare world with no game scene. The tests step frames of a
// chosen length through the world, then read back the overlay's rectangle, style and text, its
// smoothed frame time, or the vertices the immediate GUI pass makes of it. Each test gets a new
// fixture, so the average starts from zero every time, and the early readings depend on that.
class FpsOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        // Input state is reached through a free function rather than the world, so a new world
        // alone would not clear it.
        engine::input::input().reset();
        fps = &world.createObject("Fps").addComponent<FPSDisplay>();
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }

    engine::World world;
    FPSDisplay* fps = nullptr;
};

// Both sizes are fractions of the height, cut down to whole pixels: 2% for the rectangle and 4%
// for the font. At 1920 that is 38.4 to 38 and 76.8 to 76; at 49 it is 0.98 to 0 and 1.96 to 1.
// The width passes through unchanged.
TEST_F(FpsOverlay, RectAndFontFollowTheScreenHeight) {
    struct Case {
        Vec2 screen;
        float rectHeight;
        int fontSize;
    };
    const Case cases[] = {
        {{1080, 1920}, 38, 76},
        {{607, 1080}, 21, 43},
        {{540, 960}, 19, 38},
        {{1440, 3200}, 64, 128},
        {{10, 49}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.y);
        const FPSDisplay::Overlay o = fps->overlayFor(c.screen);
        EXPECT_EQ(o.rect.x, 0.0f);
        EXPECT_EQ(o.rect.y, 0.0f);
        EXPECT_EQ(o.rect.width, c.screen.x);
        EXPECT_EQ(o.rect.height, c.rectHeight);
        EXPECT_EQ(o.style.fontSize, c.fontSize);
        EXPECT_EQ(o.style.alignment, engine::gui::TextAnchor::UpperCenter);
        EXPECT_EQ(o.style.color, engine::Color(1, 0, 0, 1));
    }
}

// After n equal frames the average is dt * (1 - 0.9^n), so the rate reads too high at first: 60 /
// 0.1 = 600, 60 / 0.19 = 315.8, 60 / 0.40951 = 146.5.
TEST_F(FpsOverlay, ReadingSettlesFromTenTimesTheRate) {
    // The average starts at 0 and moves a tenth of the way each frame.
    const std::pair<int, const char*> readings[] = {{1, " (600 fps)"}, {2, " (316 fps)"}, {5, " (147 fps)"}};
    // The table holds total frame counts, so only the difference from the previous row is run.
    int done = 0;
    for (auto [frame, text] : readings) {
        frames(frame - done);
        done = frame;
        EXPECT_EQ(fps->overlayFor({540, 960}).text, text) << "after frame " << frame;
    }
    // With 125 frames run, the remaining error is 0.9^125 of a frame, about 2e-6, well inside the
    // tolerance below.
    frames(120);
    EXPECT_EQ(fps->overlayFor({540, 960}).text, " (60 fps)");
    EXPECT_NEAR(fps->smoothedFrameTime(), 1.0f / 60.0f, 1e-6f);
    // A slower frame rate reads as its own after a while; halves round away from zero.
    frames(200, 1.0f / 25.0f);
    EXPECT_EQ(fps->overlayFor({540, 960}).text, " (25 fps)");
    EXPECT_EQ(FPSDisplay::reading(1.0f / 30.5f), " (31 fps)");
}

// With game time stopped each frame adds a delta of 0, so the average shrinks by a tenth and the
// rate grows by a ninth: 60, 66.7, 74.1 and so on.
TEST_F(FpsOverlay, TimeScaleZeroClimbsWithoutBound) {
    frames(100);
    world.time().timeScale = 0.0f;
    std::string last = fps->overlayFor({540, 960}).text;
    double lastRate = 60;
    for (int i = 0; i < 50; ++i) {
        frames(1);
        const float dt = fps->smoothedFrameTime();
        ASSERT_GT(dt, 0.0f);
        EXPECT_GT(1.0 / dt, lastRate) << "frame " << i;
        lastRate = 1.0 / dt;
    }
    EXPECT_NE(fps->overlayFor({540, 960}).text, last);
    // Long enough and the average shrinks past what a rate can be: the
    // reading is infinite, and shown as such.
    frames(2000);
    EXPECT_LT(fps->smoothedFrameTime(), 1e-38f);
    EXPECT_EQ(fps->overlayFor({540, 960}).text, " (\u221E fps)");
    EXPECT_EQ(FPSDisplay::reading(0.0f), " (\u221E fps)") << "also before the first frame";
    // The digits are the float nearest to 1e30 written out in full, which pins that no exponent or
    // digit limit is used.
    EXPECT_EQ(FPSDisplay::reading(1e-30f), " (1000000015047466219876688855040 fps)") << "huge but finite";
}

TEST_F(FpsOverlay, DrawsRedAtTheTopCentreWhileEnabled) {
    std::string error;
    ASSERT_TRUE(engine::gui::loadUiFont(CRUMBLO_BUILT_CONTENT_DIR, error)) << error;
    frames(120);
    engine::gui::DrawList list;
    const Vec2 screen{1080, 1920};
    engine::gui::buildDrawList(world, screen, list);
    ASSERT_FALSE(list.vertices.empty());
    // Starting from inverted extremes lets the first vertex replace both corners.
    Vec2 lo{1e9f}, hi{-1e9f};
    for (const auto& v : list.vertices) {
        EXPECT_EQ(v.r, 255);
        EXPECT_EQ(v.g, 0);
        EXPECT_EQ(v.b, 0);
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    // Centred, leading space and all.
    const float space = engine::gui::uiFont().measure(" ", 76, false).x;
    EXPECT_NEAR((lo.x + hi.x) / 2, 540 + space / 2, 6.0f) << "centred";
    EXPECT_LT(lo.y, 38.0f) << "from the top";
    EXPECT_NEAR(hi.y - lo.y, 76 * 0.95, 76 * 0.2) << "76 px tall glyphs (with parentheses)";
    EXPECT_NEAR(hi.x - lo.x, engine::gui::uiFont().measure(" (60 fps)", 76, false).x - 30, 30);

    fps->setEnabled(false);
    // The same list is passed again without clearing, so an empty result also shows that a build
    // drops the previous vertices.
    engine::gui::buildDrawList(world, screen, list);
    EXPECT_TRUE(list.vertices.empty());
    fps->setEnabled(true);
    engine::gui::buildDrawList(world, screen, list);
    EXPECT_FALSE(list.vertices.empty());
    world.destroy(fps->object());
    // The check waits one frame after the destroy; fps must not be used from here on.
    frames(1);
    engine::gui::buildDrawList(world, screen, list);
    EXPECT_TRUE(list.vertices.empty()) << "gone with its object";
}

}  // namespace
