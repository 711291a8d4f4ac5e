// What the UI draws: rects to pixels, fills, corner gradients, text layout,
// the atlas, the button looks and the immediate-mode labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/font.hpp"
#include "engine/gui/grow_to_text.hpp"
#include "engine/gui/gui.hpp"
#include "engine/gui/immediate.hpp"
#include "engine/input/input.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::Color;
using engine::Object;
using engine::ScreenArea;
using engine::Vec2;
using engine::World;
using namespace engine::gui;

// The box starts inside out, so the first vertex sets both corners. Bounds taken over no vertices
// stay that way and give a hugely negative width and height, which no expectation here would
// match.
struct Box {
    Vec2 min{1e30f}, max{-1e30f};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

// The range is half open and clamped to the list, so the default end means "to the last vertex".
// Passing a start or an end isolates one part of the picture, such as a shadow or a label drawn
// after the canvas. Vertices count whether or not an index uses them.
Box boundsOf(const DrawList& list, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    Box b;
    for (std::size_t i = from; i < std::min(to, list.vertices.size()); ++i) {
        b.min = glm::min(b.min, list.vertices[i].position);
        b.max = glm::max(b.max, list.vertices[i].position);
    }
    return b;
}

// The covered area in pixels: every triangle weighted by its mean vertex
// alpha (soft edges count as far as they cover).
float coveredArea(const DrawList& list) {
    // Half the cross product of two edges is a triangle's area. Alpha runs linearly across it, so
    // the mean of the three corners is its exact average: a soft edge with alphas 255, 255 and 0
    // counts for two thirds. An opaque 400 by 400 quad gives 2 * 80000 = 160000.
    float area = 0.0f;
    for (std::size_t i = 0; i + 2 < list.indices.size(); i += 3) {
        const UiVertex& a = list.vertices[list.indices[i]];
        const UiVertex& b = list.vertices[list.indices[i + 1]];
        const UiVertex& c = list.vertices[list.indices[i + 2]];
        const Vec2 e1 = b.position - a.position, e2 = c.position - a.position;
        const float alpha = (a.a + b.a + c.a) / (3.0f * 255.0f);
        area += 0.5f * std::abs(e1.x * e2.y - e1.y * e2.x) * alpha;
    }
    return area;
}

Color colorOf(const UiVertex& v) { return Color(v.r, v.g, v.b, v.a) / 255.0f; }

void expectColor(const UiVertex& v, const Color& want, const char* what) {
    const Color got = colorOf(v);
    // Vertex colours are stored in bytes, so a value such as 0.5 (127.5 of 255) has to land on a
    // neighbour. One and a half steps of tolerance covers that rounding and little else.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1.5f / 255.0f) << what << " channel " << i;
}

// The vertex nearest a screen point.
const UiVertex& nearest(const DrawList& list, Vec2 p) {
    // The list must not be empty, since the search starts from its first vertex. On a tie the
    // earlier vertex wins. The reference points into the list and does not outlast the next draw.
    const UiVertex* best = &list.vertices.front();
    for (const UiVertex& v : list.vertices)
        if (glm::length(v.position - p) < glm::length(best->position - p)) best = &v;
    return *best;
}

bool loadFont() {
    // The static makes the load happen once per process. Later calls return the stored result, so
    // a failed load reports its message once and then just stops the tests that assert on it.
    static bool ok = [] {
        std::string error;
        const bool loaded = loadUiFont(CRUMBLO_BUILT_CONTENT_DIR, error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded;
    }();
    return ok;
}

// Tests hang widgets under one canvas, call draw() and then read the vertices in list. The input
// and the font are process-wide while the world is new for each test, which is why the input is
// reset on both sides of a test.
class GuiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        registerTypes();
        engine::input::input().reset();
        world.addHooks(&engine::input::input());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to use the
        // canvas pointers while they are still null.
        ASSERT_TRUE(loadFont());
        canvasObject = &world.createObject("Canvas");
        canvas = &canvasObject->addComponent<Canvas>();
    }
    void TearDown() override { engine::input::input().reset(); }

    Object& widget(const char* name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 pos, Vec2 size,
                   Object* parent = nullptr) {
        // Without a parent the widget goes straight under the canvas. When both anchors are the
        // same point, size is the widget's size; when they span the parent, it is added to that
        // span, so {-100, -100} over a full stretch insets the widget by 50 canvas units on each
        // side.
        Object& o = world.createObject(name, parent ? parent : canvasObject);
        Rect& r = o.addComponent<Rect>();
        r.anchorMin = anchorMin;
        r.anchorMax = anchorMax;
        r.pivot = pivot;
        r.anchoredPosition = pos;
        r.sizeDelta = size;
        return o;
    }
    // On the reference screen of 1080 by 1920 the centre is (540, 960), so a {400, 200} widget
    // covers x 340 to 740 and y 860 to 1060. The pixel figures in the tests below follow from
    // this.
    Object& centred(const char* name, Vec2 size, Object* parent = nullptr) {
        return widget(name, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, size, parent);
    }
    Image& imageOn(Object& o, const char* sprite = "", Color color = {1, 1, 1, 1}) {
        Image& image = o.addComponent<Image>();
        image.sprite = sprite;
        image.color = color;
        return image;
    }
    Text& textOn(Object& o, const char* s, int size = 60, const char* alignment = "center") {
        Text& t = o.addComponent<Text>();
        t.text = s;
        t.fontSize = size;
        t.setAlignment(alignment);
        return t;
    }
    const DrawList& draw(Vec2 screen = {1080, 1920}) {
        // The input and the draw list are given the same screen size, so that the pointer
        // positions used for the button look refer to the picture being drawn.
        engine::input::input().setScreenSize(screen);
        buildDrawList(world, screen, list);
        // The same list is filled by every call, so a result kept by reference changes with the
        // next draw. Tests that compare two pictures copy a Box or a count out of the first one.
        return list;
    }

    World world;
    Object* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    DrawList list;
};

// ---------------------------------------------------------------------------
// Layout to pixels

struct PlaceCase {
    // The name becomes part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores.
    const char* name;
    Vec2 screen;
    Vec2 anchorMin, anchorMax, pivot, pos, size;
    Box want;  // screen pixels, y down
};

class GuiDrawPlacement : public GuiDraw, public ::testing::WithParamInterface<PlaceCase> {};

// Taking the top-right case at half size: the right edge is (1080 - 40) / 2 = 520 and the left
// (1040 - 300) / 2 = 370, the top 35 / 2 = 17.5 and the bottom (35 + 110) / 2 = 72.5. The bottom
// bar on the tall phone is 200 * 1.10397 = 220.794 high, so it starts at 2340 - 220.794 =
// 2119.206.
TEST_P(GuiDrawPlacement, PlainImageCoversItsRectOnScreen) {
    const PlaceCase& c = GetParam();
    imageOn(widget("W", c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size));
    const Box got = boundsOf(draw(c.screen));
    EXPECT_NEAR(got.min.x, c.want.min.x, 0.01f);
    EXPECT_NEAR(got.min.y, c.want.min.y, 0.01f);
    EXPECT_NEAR(got.max.x, c.want.max.x, 0.01f);
    EXPECT_NEAR(got.max.y, c.want.max.y, 0.01f);
}

// Worked by hand: the 1080×1920 canvas at half size on 540×960; on a
// 1080×2340 phone the scale is √(2340/1920) = 1.103970.
INSTANTIATE_TEST_SUITE_P(
    GuiDrawCases, GuiDrawPlacement,
    ::testing::Values(
        PlaceCase{"CentreAtReference", {1080, 1920}, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {200, 100},
                  {{440, 910}, {640, 1010}}},
        PlaceCase{"TopRightCornerAtHalfSize", {540, 960}, {1, 1}, {1, 1}, {1, 1}, {-40, -35}, {300, 110},
                  {{370, 17.5f}, {520, 72.5f}}},
        PlaceCase{"BottomLeftMovedAtHalfSize", {540, 960}, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {60, 40},
                  {{50, 840}, {80, 860}}},
        PlaceCase{"StretchInsetOnTallPhone", {1080, 2340}, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-100, -100},
                  {{55.1985f, 55.1985f}, {1024.8015f, 2284.8015f}}},
        PlaceCase{"BottomBarOnTallPhone", {1080, 2340}, {0, 0}, {1, 0}, {.5f, 0}, {0, 0}, {0, 200},
                  {{0, 2119.206f}, {1080, 2340}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiDraw, ChildrenFollowTheirParentsRectAndTransform) {
    Object& panel = centred("Panel", {400, 400});
    Object& child = widget("Child", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}, &panel);
    imageOn(child);
    // The panel's corner at (340, 760) in pixels, y down: the child's box
    // sits at its bottom-left.
    Box b = boundsOf(draw());
    EXPECT_NEAR(b.min.x, 340, 1e-3f);
    EXPECT_NEAR(b.max.y, 1160, 1e-3f);
    EXPECT_NEAR(b.width(), 100, 1e-3f);

    // Scaled twice about its centre pivot, the panel takes the child along.
    panel.setLocalScale({2, 2, 1});
    // The panel's corner lies 200 from its centre and moves out to 400: x becomes 540 - 400 = 140
    // and y 960 + 400 = 1360. The child's own size doubles with it.
    b = boundsOf(draw());
    EXPECT_NEAR(b.min.x, 140, 1e-3f);
    EXPECT_NEAR(b.max.y, 1360, 1e-3f);
    EXPECT_NEAR(b.width(), 200, 1e-3f);

    // Turned a quarter counterclockwise, the bottom-left corner goes to the bottom-right.
    panel.setLocalScale({1, 1, 1});
    // Rotation is counted with y up. The corner offset (-200, -200) turns into (200, -200), which
    // on screen, with y down, is x = 540 + 200 = 740 and y = 960 + 200 = 1160.
    panel.setLocalEulerAngles({0, 0, 90});
    b = boundsOf(draw());
    EXPECT_NEAR(b.max.x, 740, 1e-2f);
    EXPECT_NEAR(b.max.y, 1160, 1e-2f);
}

TEST_F(GuiDraw, PaintersOrderAndWhatIsLeftOut) {
    Object& back = centred("Back", {300, 300});
    imageOn(back, "", {1, 0, 0, 1});
    Object& front = centred("Front", {100, 100}, &back);
    imageOn(front, "", {0, 0, 1, 1});
    Object& later = centred("Later", {50, 50});
    imageOn(later, "", {0, 1, 0, 1});
    draw();
    // A plain image is one quad of four vertices, so the three images start at 0, 4 and 8. The
    // order is depth first: a child comes before its parent's next sibling.
    ASSERT_EQ(list.vertices.size(), 12u);
    expectColor(list.vertices[0], {1, 0, 0, 1}, "parent first");
    expectColor(list.vertices[4], {0, 0, 1, 1}, "then its child");
    expectColor(list.vertices[8], {0, 1, 0, 1}, "then the later sibling");

    front.setActive(false);
    EXPECT_EQ(draw().vertices.size(), 8u) << "an inactive object is not drawn";
    later.getComponent<Image>()->setEnabled(false);
    EXPECT_EQ(draw().vertices.size(), 4u) << "a disabled image is not drawn";
    // The switches add up from here: hiding Front and Later has left one quad, and the canvas
    // takes that one away too. Turning the canvas back on brings back just Back's four vertices,
    // as the other two are still off.
    canvas->setEnabled(false);
    EXPECT_TRUE(draw().vertices.empty()) << "nothing under a disabled canvas is drawn";
    canvas->setEnabled(true);
    // The object is created at the root of the world, beside the canvas and not under it, so the
    // count stays at Back's four vertices.
    imageOn(world.createObject("NoCanvas"));
    EXPECT_EQ(draw().vertices.size(), 4u) << "an image outside every canvas is not drawn";
}

// ---------------------------------------------------------------------------
// Fills

TEST_F(GuiDraw, FillsCoverTheirShareOfTheArea) {
    struct Case {
        const char* name;
        const char* sprite;
        const char* method;
        int origin;
        float amount;
        float share;  // of the full image's area
    };
    // The shares hold because of the shapes chosen. A circle can be cut radially at whatever
    // amount, but a square has equal sectors just at multiples of 45 degrees, hence the eighths. A
    // rounded bar is halved exactly by symmetry, whereas a quarter would lose a larger part to its
    // corners.
    const Case cases[] = {
        {"horizontal half from the left", "", "horizontal", 0, 0.5f, 0.5f},
        {"horizontal quarter from the right", "", "horizontal", 1, 0.25f, 0.25f},
        {"vertical third from the bottom", "", "vertical", 0, 1.0f / 3.0f, 1.0f / 3.0f},
        {"horizontal half of a rounded bar", "rounded", "horizontal", 0, 0.5f, 0.5f},
        {"radial 30 % of a circle", "circle", "radial360", 0, 0.3f, 0.3f},
        {"radial 85 % of a circle from the top", "circle", "radial360", 2, 0.85f, 0.85f},
        {"radial eighth of a rect", "", "radial360", 1, 0.125f, 0.125f},
        {"radial five eighths of a rect", "", "radial360", 3, 0.625f, 0.625f},
        {"empty", "circle", "radial360", 0, 0.0f, 0.0f},
        {"full", "circle", "radial360", 0, 1.0f, 1.0f},
        {"no fill method ignores the amount", "circle", "none", 0, 0.2f, 1.0f},
    };
    Object& o = centred("Fill", {400, 400});
    Image& image = imageOn(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.sprite = c.sprite;
        // The baseline is the same sprite without a fill, so the area of a circle or a rounded
        // shape need not be known. The amount left over from the previous case does not matter
        // here, because "none" ignores it, as the last row checks.
        image.setFillMethod("none");
        const float full = coveredArea(draw());
        image.setFillMethod(c.method);
        image.fillOrigin = c.origin;
        image.setFillAmount(c.amount);
        // The slack is 0.4 % of the full area plus two pixels, the latter so that the row with a
        // share of zero has a tolerance that does not depend on the shape.
        EXPECT_NEAR(coveredArea(draw()), c.share * full, 0.004f * full + 2.0f);
        // Zero area could also come from triangles folded flat, so an empty fill must leave no
        // indices at all.
        if (c.share == 0.0f) {
            EXPECT_TRUE(list.indices.empty());
        }
    }
}

TEST_F(GuiDraw, FillsGrowFromTheirOrigin) {
    Object& o = centred("Fill", {400, 200});  // x 340..740, y 860..1060 on screen
    Image& image = imageOn(o);
    image.setFillMethod("horizontal");
    image.setFillAmount(0.25f);
    image.fillOrigin = 0;
    // A quarter of the 400 width is 100, measured from the left edge at 340. With origin 1 the
    // same 100 is measured back from the right edge at 740.
    Box b = boundsOf(draw());
    EXPECT_NEAR(b.min.x, 340, 0.01f);
    EXPECT_NEAR(b.max.x, 440, 0.01f);
    image.fillOrigin = 1;
    b = boundsOf(draw());
    EXPECT_NEAR(b.min.x, 640, 0.01f);
    EXPECT_NEAR(b.max.x, 740, 0.01f);
    image.setFillMethod("vertical");
    image.fillOrigin = 0;  // bottom: the largest screen y
    // A quarter of the 200 height is 50, so the strip runs from 1060 up to 1010.
    b = boundsOf(draw());
    EXPECT_NEAR(b.min.y, 1010, 0.01f);
    EXPECT_NEAR(b.max.y, 1060, 0.01f);
    // A quarter of a radial fill from the bottom, clockwise, is the lower-left quadrant.
    image.setFillMethod("radial360");
    // The amount is still 0.25. Clockwise from six o'clock the sweep ends at nine o'clock, so the
    // quadrant is bounded by the centre (540, 960) and the rect's left and bottom edges.
    b = boundsOf(draw());
    EXPECT_NEAR(b.min.x, 340, 0.01f);
    EXPECT_NEAR(b.max.x, 540, 0.01f);
    EXPECT_NEAR(b.min.y, 960, 0.01f);
    EXPECT_NEAR(b.max.y, 1060, 0.01f);
}

// ---------------------------------------------------------------------------
// Corner gradient

TEST_F(GuiDraw, CornerGradientColoursTheCornersAndOffIsThePlainColour) {
    Object& o = centred("G", {200, 100});  // x 440..640, y 910..1010
    // The image has a colour unlike the four corners so the test can tell how they combine: the
    // gradient replaces the red, green and blue, and the alphas multiply. At the bottom right that
    // makes 0.5 * 0.5 = 0.25.
    Image& image = imageOn(o, "", {0.2f, 0.4f, 0.6f, 0.5f});
    CornerGradient& g = o.addComponent<CornerGradient>();
    g.topLeft = {1, 0, 0, 1};
    g.topRight = {0, 1, 0, 1};
    g.bottomLeft = {0, 0, 1, 1};
    g.bottomRight = {1, 1, 1, 0.5f};
    draw();
    // The corners' colours, their alpha times the image's.
    expectColor(nearest(list, {440, 910}), {1, 0, 0, 0.5f}, "top-left");
    expectColor(nearest(list, {640, 910}), {0, 1, 0, 0.5f}, "top-right");
    expectColor(nearest(list, {440, 1010}), {0, 0, 1, 0.5f}, "bottom-left");
    expectColor(nearest(list, {640, 1010}), {1, 1, 1, 0.25f}, "bottom-right");

    g.setEnabled(false);
    draw();
    for (const UiVertex& v : list.vertices) expectColor(v, image.color, "switched off");

    // On a text the gradient spans its glyphs: top rows red, bottom rows blue.
    g.setEnabled(true);
    // Making left and right equal leaves just the vertical change, so the checks do not depend on
    // how the letters are spread across the width.
    g.topRight = g.topLeft;
    g.bottomRight = g.bottomLeft;
    // The image shares the object with the text and would add its own vertices to the bounds and
    // to the colour loop below.
    image.setEnabled(false);
    textOn(o, "HI", 80);
    draw();
    ASSERT_FALSE(list.vertices.empty());
    const Box b = boundsOf(list);
    expectColor(nearest(list, b.min), {1, 0, 0, 1}, "text top");
    expectColor(nearest(list, b.max), {0, 0, 1, 1}, "text bottom");
    g.setEnabled(false);
    draw();
    for (const UiVertex& v : list.vertices) expectColor(v, {1, 1, 1, 1}, "text switched off");
}

TEST_F(GuiDraw, ShadowDrawsTheTextOnceMoreUnderItAndGoesWithIt) {
    Object& o = centred("S", {600, 200});
    Text& t = textOn(o, "HI", 80);
    t.color = {1, 1, 1, 0.5f};
    // The vertex count and the bounds without a shadow are copied now, because the draws that
    // follow overwrite the list.
    const std::size_t plain = draw().vertices.size();
    const Box face = boundsOf(list);
    Shadow& shadow = o.addComponent<Shadow>();
    shadow.effectColor = {0.2f, 0.1f, 0.3f, 0.8f};
    shadow.effectDistance = {10, -20};  // canvas units: right and down
    draw();
    ASSERT_EQ(list.vertices.size(), 2 * plain);
    // The shadow comes first (under the face), moved and in its colour with
    // its alpha times the text's.
    const Box under = boundsOf(list, 0, plain);
    // The first half of the vertices is the shadow. Its alpha is 0.8 * 0.5 = 0.4, so a fading text
    // fades its shadow as well.
    for (std::size_t i = 0; i < plain; ++i) expectColor(list.vertices[i], {0.2f, 0.1f, 0.3f, 0.4f}, "shadow");
    // At the reference size a canvas unit is a pixel, and the distance of -20 with y up becomes
    // +20 on screen. The pixel of slack is for glyphs being placed at whole pixels.
    EXPECT_NEAR(under.min.x - face.min.x, 10, 1.0f);
    EXPECT_NEAR(under.min.y - face.min.y, 20, 1.0f);
    for (std::size_t i = plain; i < list.vertices.size(); ++i) expectColor(list.vertices[i], t.color, "face");

    shadow.setEnabled(false);
    EXPECT_EQ(draw().vertices.size(), plain);
    shadow.setEnabled(true);
    o.setActive(false);
    EXPECT_TRUE(draw().vertices.empty()) << "a hidden text takes its shadow with it";
}

// ---------------------------------------------------------------------------
// Text

TEST_F(GuiDraw, TextWidthGrowsWithLengthAndSizeAndAlignmentPlacesIt) {
    Font& font = uiFont();
    const float one = font.measure("W", 50, false).x;
    EXPECT_GT(one, 20.0f);
    EXPECT_GT(font.measure("WWW", 50, false).x, 2.5f * one);
    EXPECT_NEAR(font.measure("WWW", 100, false).x, 2.0f * font.measure("WWW", 50, false).x, 1.0f);
    EXPECT_GT(font.measure("WWW", 50, true).x, font.measure("WWW", 50, false).x) << "bold is wider";
    const Vec2 twoLines = font.measure("WWW\nW", 50, false);
    // Width is that of the longest line and height grows by one line height per extra line, so the
    // short second line changes the height alone.
    EXPECT_FLOAT_EQ(twoLines.x, font.measure("WWW", 50, false).x) << "the widest line";
    EXPECT_NEAR(twoLines.y - font.measure("WWW", 50, false).y, font.lineHeight(50), 1e-3f);

    // In a 600-wide rect (x 240..840 at the reference size), placed by alignment.
    Object& o = centred("T", {600, 300});
    Text& t = textOn(o, "Level 12", 60);
    const float width = font.measure("Level 12", 60, false).x;
    struct Case {
        const char* alignment;
        float left;  // where the text's box starts, pixels
    };
    // The rect runs from 240 to 840 with its middle at 540. Centred text starts half its width
    // before the middle, and right-aligned text its full width before the right edge.
    const Case cases[] = {{"left", 240}, {"center", 540 - width / 2}, {"right", 840 - width}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        t.setAlignment(c.alignment);
        const Box b = boundsOf(draw());
        // Glyph boxes start at the first glyph's ink, a few pixels in.
        EXPECT_NEAR(b.min.x, c.left, 8.0f);
        EXPECT_LE(b.max.x, c.left + width + 1.0f);
    }
    // Top and bottom: the box against the rect's top (810) or bottom (1110) edge.
    t.setAlignment("top");
    // The bounds follow the ink and not the line box, and the ink stays clear of the line's top
    // and bottom, hence the wide tolerance here and for the bottom edge.
    EXPECT_NEAR(boundsOf(draw()).min.y, 810, 20.0f);
    t.setAlignment("bottom");
    EXPECT_NEAR(boundsOf(draw()).max.y, 1110, 20.0f);

    // A second line goes below the first; the canvas scale sizes the text.
    t.setAlignment("topLeft");
    const float oneLine = boundsOf(draw()).height();
    t.text = "Level 12\nLevel 13";
    // The two lines hold nearly the same characters, so their ink has nearly the same height and
    // the difference between the pictures is the distance between the baselines.
    EXPECT_NEAR(boundsOf(draw()).height(), oneLine + font.lineHeight(60), 2.0f);
    const float atReference = boundsOf(draw({1080, 1920})).width();
    EXPECT_NEAR(boundsOf(draw({540, 960})).width(), atReference / 2, 2.0f);
}

TEST_F(GuiDraw, GlyphsMapTexelForPixelAtWholePixels) {
    Object& o = centred("T", {700, 200});
    textOn(o, "Crumblo 123", 64);
    // Half and full size make the font draw its glyphs at different pixel sizes, and both must
    // match their quads exactly.
    for (Vec2 screen : {Vec2{540, 960}, Vec2{1080, 1920}}) {
        SCOPED_TRACE(screen.x);
        draw(screen);
        ASSERT_FALSE(list.vertices.empty());
        const UiAtlas& atlas = *list.atlas;
        for (std::size_t i = 0; i + 3 < list.vertices.size(); i += 4) {
            const UiVertex& a = list.vertices[i];
            // A glyph is a quad of four vertices, with opposite corners at offsets 0 and 2. The uv
            // difference times the atlas size is the glyph's size in texels, and it has to equal
            // its size in pixels, or sampling would stretch and blur the text.
            const UiVertex& c = list.vertices[i + 2];
            EXPECT_FLOAT_EQ(a.position.x, std::round(a.position.x));
            EXPECT_FLOAT_EQ(a.position.y, std::round(a.position.y));
            EXPECT_NEAR(c.position.x - a.position.x, (c.uv.x - a.uv.x) * atlas.width, 1e-3f);
            EXPECT_NEAR(c.position.y - a.position.y, (c.uv.y - a.uv.y) * atlas.height, 1e-3f);
        }
    }
}

TEST_F(GuiDraw, AtlasHasTheWhiteBlockAndTheGlyphs) {
    Object& o = centred("T", {700, 200});
    imageOn(o, "rounded");
    textOn(o, "A", 80);
    draw();
    ASSERT_NE(list.atlas, nullptr);
    const UiAtlas& atlas = *list.atlas;
    ASSERT_EQ(atlas.pixels.size(), static_cast<std::size_t>(atlas.width * atlas.height));
    // A uv is turned into a texel by truncation and clamped, so a uv of exactly 1 reads the last
    // texel and not one past the row or the buffer.
    auto texel = [&](Vec2 uv) {
        const int x = std::clamp(static_cast<int>(uv.x * atlas.width), 0, atlas.width - 1);
        const int y = std::clamp(static_cast<int>(uv.y * atlas.height), 0, atlas.height - 1);
        return atlas.pixels[static_cast<std::size_t>(y * atlas.width + x)];
    };
    // The white block around whiteUv is opaque, and the shapes sample it.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(texel(list.whiteUv + Vec2(dx, dy) / Vec2(atlas.width, atlas.height)), 255);
    // Images and text share one texture. A shape whose vertices sample the white texel gets its
    // look from the vertex colours alone, and the white neighbours checked above keep filtering at
    // that point from mixing in something else.
    EXPECT_EQ(list.vertices.front().uv, list.whiteUv);
    // The glyph's quad points at inked texels.
    const UiVertex& a = list.vertices[list.vertices.size() - 4];
    const UiVertex& c = list.vertices[list.vertices.size() - 2];
    int inked = 0;
    for (float v = a.uv.y; v < c.uv.y; v += 1.0f / atlas.height)
        for (float u = a.uv.x; u < c.uv.x; u += 1.0f / atlas.width) inked += texel({u, v}) > 128;
    EXPECT_GT(inked, 100);
    // Bold thickens the glyph itself, not only its spacing.
    auto inkOf = [&](bool bold) {
        TextLayout layout;
        uiFont().layout("A", 80, bold, 0.0f, layout);
        const PlacedGlyph& g = layout.glyphs.at(0);
        long sum = 0;
        for (int y = static_cast<int>(g.texMin.y); y < static_cast<int>(g.texMax.y); ++y)
            for (int x = static_cast<int>(g.texMin.x); x < static_cast<int>(g.texMax.x); ++x)
                sum += atlas.pixels[static_cast<std::size_t>(y * atlas.width + x)];
        return sum;
    };
    EXPECT_GT(inkOf(true), inkOf(false) * 1.15);
    // Drawing the same text again adds nothing to the atlas.
    const auto version = atlas.version;
    draw();
    EXPECT_EQ(atlas.version, version);
}

TEST(GuiFont, BadFontFilesAreRefusedAndTheFaceKept) {
    ASSERT_TRUE(loadFont());
    testsupport::TempDir dir;
    const auto junk = dir.path() / "junk.ttf";
    // The stream is a temporary, so it is closed and its text written out by the end of this
    // statement, before loadFile reads the file.
    std::ofstream(junk) << "this is not a font at all";
    Font& font = uiFont();
    // The width of a known word serves as a fingerprint of the loaded face. The font is the one
    // shared by the whole process, so a refused file that damaged it would upset later tests as
    // well.
    const float before = font.measure("Hello", 40, false).x;
    std::string error;
    EXPECT_FALSE(font.loadFile(dir.path() / "missing.ttf", error));
    EXPECT_NE(error.find("missing.ttf"), std::string::npos) << error;
    EXPECT_FALSE(font.loadFile(junk, error));
    EXPECT_NE(error.find("junk.ttf"), std::string::npos) << error;
    EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
    // A font cut short: its tables point past the end of the file.
    std::ifstream real(std::string(CRUMBLO_BUILT_CONTENT_DIR) + "/" + std::string(kUiFontFile), std::ios::binary);
    std::string head(20000, '\0');
    real.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Reading the full 20000 bytes is asserted first, so that the refusal below is for real font
    // data cut short and not for the zero bytes the string was filled with.
    ASSERT_EQ(real.gcount(), 20000);
    std::vector<unsigned char> cut(head.begin(), head.end());
    EXPECT_FALSE(font.loadMemory(cut, error));
    EXPECT_FLOAT_EQ(font.measure("Hello", 40, false).x, before) << "the loaded face stays";
}

TEST(GuiFont, AFullAtlasLeavesGlyphsOutAndStartsAfreshAtTheNextPass) {
    // A font of its own is overfilled here, so the shared one keeps its atlas and its cached
    // glyphs.
    Font font;
    std::string error;
    ASSERT_TRUE(font.loadFile(std::string(CRUMBLO_BUILT_CONTENT_DIR) + "/" + std::string(kUiFontFile), error)) << error;
    EXPECT_EQ(font.atlas().height, 256);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    TextLayout layout;
    // Thirty-six bold characters at size 500 are far more than the atlas can hold at its greatest
    // height. Some glyphs fit and the rest are dropped, while the layout still advances past them,
    // so the measured width stays right.
    font.layout(letters, 500, true, 0.0f, layout);
    EXPECT_EQ(font.atlas().height, Font::kMaxAtlasHeight) << "grown as far as it goes";
    EXPECT_GT(layout.glyphs.size(), 8u);
    EXPECT_LT(layout.glyphs.size(), letters.size()) << "what did not fit is left out";
    EXPECT_NEAR(layout.size.x, font.measure(letters, 500, true).x, 1e-2f) << "and still takes its place";

    const auto version = font.atlas().version;
    // The atlas is cleared at the start of a pass and not when it fills up, since glyphs already
    // laid out in the running pass point at places in it. Clearing drops the cache, puts the white
    // block back and changes the version.
    font.beginPass();
    EXPECT_NE(font.atlas().version, version);
    EXPECT_EQ(font.cachedGlyphs(), 0u);
    EXPECT_EQ(font.atlas().pixels[0], 255) << "the white block is back";
    font.layout("Z9", 500, true, 0.0f, layout);
    EXPECT_EQ(layout.glyphs.size(), 2u);
    // Two glyphs leave room, so this second call keeps the cache. The clearing above was caused by
    // the overflow and not by beginPass() itself.
    font.beginPass();
    EXPECT_EQ(font.cachedGlyphs(), 2u) << "an atlas with room is kept";
}

TEST(GuiFont, MalformedUtf8ReadsAsReplacementCharacters) {
    // The valid cases work out by their payload bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and E2 88
    // 9E gives 0x2000 + 0x200 + 0x1E = 0x221E.
    EXPECT_EQ(decodeUtf8("a\xC3\xA9z"), U"a\u00E9z");
    EXPECT_EQ(decodeUtf8("\xE2\x88\x9E"), U"\u221E");
    EXPECT_EQ(decodeUtf8("a\xFFz"), U"a\uFFFDz");
    EXPECT_EQ(decodeUtf8("a\xC3"), U"a\uFFFD") << "cut short";
    // The two bytes would spell "/" in a longer form than needed. The pair becomes one replacement
    // character and not one per byte.
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD") << "overlong";
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(GuiDraw, HeldButtonDrawsDarkerAndSmallerAndDisabledDimmed) {
    Object& o = centred("Btn", {400, 200});  // x 340..740, y 860..1060
    imageOn(o, "", {0.4f, 0.8f, 0.4f, 1});
    Button& button = o.addComponent<Button>();
    Object& label = widget("Label", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, &o);
    imageOn(label, "", {1, 1, 1, 1});  // stands in for the label: it follows the button
    auto& in = engine::input::input();
    const Box normal = boundsOf(draw());

    struct Case {
        const char* name;
        Vec2 pointer;
        bool heldDown;
        bool pressedLook;
    };
    // A press begins on the button in all three cases. The pressed look needs the pointer both
    // down and over the button, so sliding off brings back the normal look while the finger is
    // still held.
    const Case cases[] = {
        {"held on the button", {540, 960}, true, true},
        {"held but moved off it", {100, 100}, true, false},
        {"released", {540, 960}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is process-wide and still holds the previous case's pointer, so it is cleared
        // before a new press begins.
        in.reset();
        in.pointerDown({540, 960});
        // The input is hooked to the world's frame, so the press and what follows it are given
        // separate frames, as they would have in play.
        world.frame(1.0f / 60.0f);
        button.pointerDown();  // what the pointer events do on a press
        if (c.heldDown) {
            in.pointerMove(c.pointer);
        } else {
            in.pointerUp(c.pointer);
            button.pointerUp(true);
        }
        world.frame(1.0f / 60.0f);
        const Box b = boundsOf(draw());
        if (c.pressedLook) {
            EXPECT_NEAR(b.width(), normal.width() * ButtonLook::kPressedScale, 0.01f);
            EXPECT_NEAR((b.min.x + b.max.x) / 2, 540, 0.01f) << "about its centre";
            // Vertex 0 belongs to the button's own image and vertex 4 to the child drawn after it.
            // Both are shaded, so the look applies to what is under the button too.
            expectColor(list.vertices[0], {0.4f * ButtonLook::kPressedShade, 0.8f * ButtonLook::kPressedShade,
                                           0.4f * ButtonLook::kPressedShade, 1},
                        "darker");
            expectColor(list.vertices[4], {ButtonLook::kPressedShade, ButtonLook::kPressedShade,
                                           ButtonLook::kPressedShade, 1},
                        "its label darker too");
        } else {
            EXPECT_NEAR(b.width(), normal.width(), 0.01f);
            expectColor(list.vertices[0], {0.4f, 0.8f, 0.4f, 1}, "normal");
        }
    }

    // With the pointer state cleared, the look measured next is that of a disabled button alone,
    // without a press mixed in.
    in.reset();
    button.interactable = false;
    draw();
    const Color c = colorOf(list.vertices[0]);
    EXPECT_LT(c.g, 0.8f * 0.9f) << "dimmed";
    // Green and red start 0.8 - 0.4 = 0.4 apart. The gap has to fall below half of that, which
    // shows colour being drained as well as the brightness lowered.
    EXPECT_LT(c.g - c.r, 0.4f * 0.5f) << "and greyer";
    EXPECT_EQ(c.a, 1.0f) << "but not see-through";
    EXPECT_NEAR(boundsOf(list).width(), normal.width(), 0.01f);
}

// ---------------------------------------------------------------------------
// Immediate-mode labels

struct TestLabel : ImmediateDrawer {
    RectPx rect{0, 0, 300, 40};
    std::string text = "debug";
    int calls = 0;
    Vec2 screen{0.0f};
    void onImmediateGui() override {
        ++calls;
        screen = passScreenSize();
        label(rect, text, {30, {1, 0, 0, 1}, TextAnchor::UpperLeft});
    }
};

TEST_F(GuiDraw, ImmediateLabelsDrawOnTopWhileRegistered) {
    imageOn(widget("Full", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}), "", {0, 0, 1, 1});
    TestLabel drawer;
    draw({540, 960});
    // The canvas is drawn first, so this count is also the index at which the labels' vertices
    // begin in the later pictures.
    const std::size_t canvasOnly = list.vertices.size();
    EXPECT_EQ(drawer.calls, 0) << "not registered yet";

    registerImmediate(drawer);
    registerImmediate(drawer);  // twice is once
    draw({540, 960});
    EXPECT_EQ(drawer.calls, 1);
    EXPECT_EQ(drawer.screen, Vec2(540, 960));
    ASSERT_GT(list.vertices.size(), canvasOnly);
    const Box labelBox = boundsOf(list, canvasOnly);
    EXPECT_GE(labelBox.min.x, 0.0f);
    EXPECT_LE(labelBox.min.y, 12.0f) << "at the rect's top";
    for (std::size_t i = canvasOnly; i < list.vertices.size(); ++i)
        expectColor(list.vertices[i], {1, 0, 0, 1}, "the label's colour, after the canvas");

    // Outside a pass the call must do nothing, and the screen size reads as zero.
    label({0, 0, 100, 100}, "outside a pass", {});  // nothing to draw into: ignored
    EXPECT_EQ(passScreenSize(), Vec2(0.0f));

    unregisterImmediate(drawer);
    draw({540, 960});
    EXPECT_EQ(list.vertices.size(), canvasOnly);
    EXPECT_EQ(drawer.calls, 1);

    {
        TestLabel gone;
        // The drawer is not unregistered by hand. Its destruction has to take it off the layer, or
        // the next pass would call an object that no longer exists.
        registerImmediate(gone);
    }  // a drawer that goes away leaves the layer
    draw({540, 960});
    EXPECT_EQ(list.vertices.size(), canvasOnly);
}


// ---------------------------------------------------------------------------
// Fitting: texts to their rects, pills to their texts, the game to its band

TEST_F(GuiDraw, ATextDrawnInItsRectShrinksToFitAndAnOverflowingOneKeepsItsSize) {
    struct Case {
        const char* name;
        const char* text;
        Vec2 box;
        bool overflow;
        float margin;
        bool shrinks;
    };
    // The number is measured with the loaded font, so the margin case stays just too tight
    // whatever the face: 20 units to spare beside the text is less than the margin of 40.
    const float wide = uiFont().measure("2147483647", 60, false).x;
    const Case cases[] = {
        {"fits as it is", "12", {400, 120}, false, 0, false},
        {"too wide", "2147483647", {200, 120}, false, 0, true},
        {"too tall", "A\nB\nC", {400, 100}, false, 0, true},
        {"too wide, set to overflow", "2147483647", {200, 120}, true, 0, false},
        {"fits the rect but not within its margins", "2147483647", {wide + 20, 120}, false, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object& o = centred("label", c.box);
        Text& t = textOn(o, c.text, 60);
        t.overflow = c.overflow;
        t.margin = c.margin;
        std::vector<DrawnText> texts;
        buildDrawList(world, {1080, 1920}, list, texts);
        ASSERT_EQ(texts.size(), 1u);
        const ScreenArea ink = texts[0].ink, box = texts[0].box;
        // The ink may pass the box by one pixel, which leaves room for glyphs being placed at
        // whole pixels.
        const bool inside = ink.x >= box.x - 1 && ink.y >= box.y - 1 && ink.x + ink.width <= box.x + box.width + 1 &&
                            ink.y + ink.height <= box.y + box.height + 1;
        // The same text with all the room it needs.
        o.getComponent<Rect>()->sizeDelta = {2000, 2000};
        std::vector<DrawnText> roomy;
        buildDrawList(world, {1080, 1920}, list, roomy);
        ASSERT_EQ(roomy.size(), 1u);
        // Shrinking is judged by comparing the ink heights of the same text in its own box and in
        // a 2000 by 2000 one, so no font size has to be known here.
        const bool smaller = ink.height < roomy[0].ink.height - 0.5f;
        EXPECT_EQ(smaller, c.shrinks);
        // The overflowing case keeps its size in a box too narrow for it, so its ink must stick
        // out. The others must end up inside, shrunk or not.
        EXPECT_EQ(inside, !c.overflow);
        // The object stays in the world for the rest of the test. Left active, it would add a
        // second entry to the next case's texts and fail the size check.
        o.setActive(false);
    }
}

TEST_F(GuiDraw, APillGrowsToItsTextBetweenItsLimits) {
    Object& pill = centred("pill", {300, 100});
    // The label is stretched over the pill and 100 narrower, the same amount as the padding, so
    // when the pill grows to text width + 100 the label is just as wide as its text.
    Object& label = widget("label", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-100, 0}, &pill);
    Text& t = textOn(label, "");
    GrowToText& grow = pill.addComponent<GrowToText>();
    grow.label = engine::Ref<Text>(&t);
    grow.padding = 100;
    grow.minWidth = 300;
    grow.maxWidth = 500;
    const float wide = uiFont().measure("+2147483647", 60, false).x;
    ASSERT_GT(wide + 100, 500) << "the long case must pass the limit";
    const struct {
        const char* text;
        float width;
    } cases[] = {{"+0", 300}, {"+21474", uiFont().measure("+21474", 60, false).x + 100}, {"+2147483647", 500}};
    for (const auto& c : cases) {
        t.text = c.text;
        // The fitting step is called directly and no frame is run, so the width read next is the
        // one computed from the text set just before.
        grow.onLateFrame();
        EXPECT_NEAR(pill.getComponent<Rect>()->sizeDelta.x, c.width, 0.01f) << c.text;
    }
}

TEST_F(GuiDraw, AWindowWiderThanThePhoneDrawsTheCanvasInACentredBandAndTapsFindItsButtons) {
    // The limit is width over height. At 1280 by 720 the band is 720 * 9/16 = 405 wide and starts
    // at (1280 - 405) / 2 = 437.5, taken down to 437. A 1080 by 2340 screen has a ratio of about
    // 0.46, under the limit, and is used in full.
    canvas->widestAspect = 9.0f / 16.0f;
    Object& corner = widget("corner", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {108, 192});
    imageOn(corner);
    Button& button = corner.addComponent<Button>();
    const struct {
        Vec2 screen;
        ScreenArea area;
    } cases[] = {
        {{540, 960}, {0, 0, 540, 960}},       // the phone itself
        {{1080, 2340}, {0, 0, 1080, 2340}},   // a narrower phone: all of it
        {{1280, 720}, {437, 0, 405, 720}},    // landscape: a band of full height
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canvas->area(c.screen), c.area) << c.screen.x;
        const std::optional<ScreenArea> r = button.screenRect(c.screen);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->x, c.area.x, 0.01f);
        EXPECT_NEAR(r->y, 0, 0.01f);
        // Drawing and tapping have to agree on the band: a tap two pixels inside the button's rect
        // finds it, with the position given in window pixels and not relative to the band.
        EXPECT_EQ(Button::hit(world, {r->x + 2, r->y + 2}, c.screen), &button);
        // Just the landscape case has a strip beside the band. A tap there, two pixels left of the
        // corner button, must not reach it.
        if (c.area.x > 0) {
            EXPECT_EQ(Button::hit(world, {c.area.x - 2, 2}, c.screen), nullptr) << "the band's side";
        }
    }
}

}  // namespace
