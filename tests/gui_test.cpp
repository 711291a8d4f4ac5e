// The widgets' state: layout, canvas scaling, buttons and what a press finds,
// image fill, text alignment and the corner gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/gui.hpp"

namespace {

using engine::Color;
using engine::HandlerBinding;
using engine::Object;
using engine::Ref;
using engine::Vec2;
using engine::World;
using namespace engine::gui;

// A handler target for button bindings: records what it was called with
// (-1 for the handler without an argument).
struct GuiClickTarget : engine::Component {
    // Holds the calls in the order they ran, so comparing the whole vector checks both the order
    // and the number of calls.
    std::vector<int> calls;
    void Tap() { calls.push_back(-1); }
    void TapWith(int n) { calls.push_back(n); }
    // Bindings name handlers by these strings, so the names here must match the ones used in bind,
    // bindArg and the findBound lookups.
    static void describe(engine::TypeBuilder<GuiClickTarget>& t) {
        t.handler("GuiTap", &GuiClickTarget::Tap);
        t.handler("GuiTapWith", &GuiClickTarget::TapWith);
    }
};

void expectRect(const RectF& got, const RectF& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

class GuiWorld : public ::testing::Test {
protected:
    // Types are registered before any component is added. This runs for each test, so when several
    // tests share a process the same registrations are made again and must be harmless.
    void SetUp() override {
        registerTypes();
        engine::registerType<GuiClickTarget>("GuiTestClickTarget");
        target = &world.createObject("Target").addComponent<GuiClickTarget>();
    }

    // Adds a new Rect and writes its fields directly. Call it once per object, before the layout
    // is read; the returned reference lets a test query that rect.
    Rect& rectOn(Object& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 pos, Vec2 size) {
        Rect& r = o.addComponent<Rect>();
        r.anchorMin = anchorMin;
        r.anchorMax = anchorMax;
        r.pivot = pivot;
        r.anchoredPosition = pos;
        r.sizeDelta = size;
        return r;
    }
    // The binding refers to the target's object, not to the component, and the handler is found
    // there by name.
    HandlerBinding bind(const char* handler) const { return HandlerBinding{Ref<Object>(&target->object()), handler}; }
    HandlerBinding bindArg(int arg) const {
        // The third value marks the argument as present, which is what lets 0 be passed as a real
        // argument instead of meaning no argument.
        return HandlerBinding{Ref<Object>(&target->object()), "GuiTapWith", true, arg};
    }
    // A button bound to GuiTap, under `parent`.
    Button& buttonUnder(Object* parent, const char* name) {
        // A null parent makes a root object. No Rect is added here, so a test that hits by
        // position has to place the button itself.
        Object& o = world.createObject(name, parent);
        Button& b = o.addComponent<Button>();
        b.onClick.push_back(bind("GuiTap"));
        return b;
    }

    World world;
    // A plain pointer to a component that the world above holds; it is set in SetUp and is good
    // only while that object lives.
    GuiClickTarget* target = nullptr;
};

// ---------------------------------------------------------------------------
// Layout

struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, pos, size;
    RectF parent;
    // The expected rect is in the same space as the parent rect, so it includes the parent's own
    // offset.
    RectF want;
};

class GuiRectLayout : public GuiWorld, public ::testing::WithParamInterface<RectCase> {};

TEST_P(GuiRectLayout, LaysOutInParent) {
    const RectCase& c = GetParam();
    // In the expected values, size is the anchor span times the parent size, plus sizeDelta. The
    // pivot point sits at the same fraction of the anchor span, moved by pos. For
    // PartStretchTopRightPivot the width is 500 + 10 = 510 and the pivot lies at x 750, so the
    // left edge is 750 - 510 = 240.
    Rect& r = rectOn(world.createObject("R"), c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
    expectRect(r.rectIn(c.parent), c.want);
}

const RectF kParent{0, 0, 1000, 2000};
// Its corner is away from the origin, so a layout that forgets to add the parent's position fails
// here, while it would pass with kParent.
const RectF kOffsetParent{100, 200, 400, 600};

// TopRightInOffsetParent shows the offset at work: the parent's top right corner is (100 + 400,
// 200 + 600) = (500, 800), and a 50 by 50 rect hung from it starts at (450, 750). The case names
// become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    GuiCases, GuiRectLayout,
    ::testing::Values(
        RectCase{"CenteredDefault", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}, kParent, {450, 950, 100, 100}},
        RectCase{"CenteredMoved", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {30, -40}, {100, 100}, kParent, {480, 910, 100, 100}},
        RectCase{"StretchFull", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, kParent, {0, 0, 1000, 2000}},
        RectCase{"StretchInset", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -40}, kParent, {20, 20, 960, 1960}},
        RectCase{"StretchInOffsetParent", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, 0}, kOffsetParent,
                 {110, 200, 380, 600}},
        RectCase{"TopLeftCorner", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {200, 50}, kParent, {10, 1940, 200, 50}},
        RectCase{"BottomRightCorner", {1, 0}, {1, 0}, {1, 0}, {-20, 30}, {100, 60}, kParent, {880, 30, 100, 60}},
        RectCase{"TopRightInOffsetParent", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50}, kOffsetParent,
                 {450, 750, 50, 50}},
        RectCase{"TopBar", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 150}, kParent, {0, 1850, 1000, 150}},
        RectCase{"PartStretchCornerPivot", {.25f, .25f}, {.75f, .75f}, {0, 0}, {5, 5}, {10, 0}, kParent,
                 {255, 505, 510, 1000}},
        RectCase{"PartStretchTopRightPivot", {.25f, .25f}, {.75f, .75f}, {1, 1}, {0, 0}, {10, 0}, kParent,
                 {240, 500, 510, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiWorld, NestedRectsLayOutInsideTheNearestAncestorRect) {
    const Vec2 canvasSize{1080, 1920};
    Object& canvas = world.createObject("Canvas");
    canvas.addComponent<Canvas>();
    // These position and size values are deliberately unlike the canvas, so the check below fails
    // if the canvas object's own Rect settings are used.
    Rect& canvasRect = rectOn(canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {300, 300}, {10, 10});
    Object& panel = world.createObject("Panel", &canvas);
    // Stretched over the canvas and 200 smaller each way, which leaves a margin of 100 on every
    // side: 880 by 1720 at (100, 100).
    Rect& panelRect = rectOn(panel, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-200, -200});
    Object& group = world.createObject("Group", &panel);  // no Rect of its own
    Object& leaf = world.createObject("Leaf", &group);
    // Group has no Rect, so the leaf hangs from the panel's top right corner at (980, 1820).
    // Taking off its size of 50 gives (930, 1770).
    Rect& leafRect = rectOn(leaf, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
    Object& inner = world.createObject("Inner", &leaf);
    Rect& innerRect = rectOn(inner, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-10, -10});

    expectRect(canvasRect.canvasRect(canvasSize), {0, 0, 1080, 1920});  // the canvas's own rect is the canvas
    expectRect(panelRect.canvasRect(canvasSize), {100, 100, 880, 1720});
    expectRect(leafRect.canvasRect(canvasSize), {930, 1770, 50, 50});
    expectRect(innerRect.canvasRect(canvasSize), {935, 1775, 40, 40});
    // The leaf spans 930 to 980 across and 1770 to 1820 up. The points tried are its centre, its
    // lower left corner, one unit past the left edge and one unit past the top.
    EXPECT_TRUE(leafRect.contains({955, 1795}, canvasSize));
    EXPECT_TRUE(leafRect.contains({930, 1770}, canvasSize));  // edges count
    EXPECT_FALSE(leafRect.contains({929, 1795}, canvasSize));
    EXPECT_FALSE(leafRect.contains({955, 1821}, canvasSize));

    // With no canvas and no ancestor rect, a rect lays out in the full canvas.
    Rect& loose = rectOn(world.createObject("Loose"), {0, 0}, {1, 0}, {.5f, 0}, {0, 0}, {0, 80});
    expectRect(loose.canvasRect(canvasSize), {0, 0, 1080, 80});
}

// ---------------------------------------------------------------------------
// Canvas scaling

struct ScaleCase {
    const char* name;
    Vec2 screen;
    float match;
    // Screen pixels per canvas unit. The canvas size below is the screen size divided by this.
    float scale;
    Vec2 canvas;
};

class GuiCanvasScale : public GuiWorld, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(GuiCanvasScale, FitsTheReferenceToTheScreen) {
    const ScaleCase& c = GetParam();
    Canvas& canvas = world.createObject("Canvas").addComponent<Canvas>();
    canvas.matchWidthOrHeight = c.match;
    // The reference resolution is left at its default, which the table takes to be 1080 by 1920.
    // For TallPhoneBlend the ratios are 1 and 1.25, so the scale is the square root of 1.25, about
    // 1.118. A match of 3 has to be clamped to 1; unclamped it would give 1.25 cubed, about 1.95.
    EXPECT_NEAR(canvas.scaleFor(c.screen), c.scale, 1e-4f);
    // With no screen area the scale is expected to be 1 rather than 0, so this division stays
    // defined and gives an empty canvas.
    const Vec2 size = canvas.canvasSize(c.screen);
    // The looser tolerance is needed because the expected sizes in the table are rounded to two
    // decimals.
    EXPECT_NEAR(size.x, c.canvas.x, 0.05f);
    EXPECT_NEAR(size.y, c.canvas.y, 0.05f);
}

// Expected scales: (w/1080)^(1-m) * (h/1920)^m, worked out by hand.
INSTANTIATE_TEST_SUITE_P(
    GuiScreens, GuiCanvasScale,
    ::testing::Values(ScaleCase{"HalfSize", {540, 960}, 0.5f, 0.5f, {1080, 1920}},
                      ScaleCase{"Reference", {1080, 1920}, 0.5f, 1.0f, {1080, 1920}},
                      ScaleCase{"TallPhoneBlend", {1080, 2400}, 0.5f, 1.118034f, {965.98f, 2146.63f}},
                      ScaleCase{"TallPhoneByWidth", {1080, 2400}, 0.0f, 1.0f, {1080, 2400}},
                      ScaleCase{"TallPhoneByHeight", {1080, 2400}, 1.0f, 1.25f, {864, 1920}},
                      ScaleCase{"TabletBlend", {1536, 2048}, 0.5f, 1.231681f, {1247.08f, 1662.77f}},
                      ScaleCase{"TabletByWidth", {1536, 2048}, 0.0f, 1.422222f, {1080, 1440}},
                      ScaleCase{"MatchAboveOneIsHeight", {1080, 2400}, 3.0f, 1.25f, {864, 1920}},
                      ScaleCase{"NoScreenArea", {0, 0}, 0.5f, 1.0f, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiWorld, CanvasConvertsScreenPointsWithYFlipped) {
    Canvas& canvas = world.createObject("Canvas").addComponent<Canvas>();
    const Vec2 screen{540, 960};
    const Vec2 topLeft = canvas.screenToCanvas({0, 0}, screen);
    EXPECT_FLOAT_EQ(topLeft.x, 0);
    EXPECT_FLOAT_EQ(topLeft.y, 1920);
    // At half scale x is 135 * 2 = 270, and y is measured from the bottom: (960 - 720) * 2 = 480.
    // Converting back must give the starting point.
    const Vec2 p = canvas.screenToCanvas({135, 720}, screen);
    EXPECT_FLOAT_EQ(p.x, 270);
    EXPECT_FLOAT_EQ(p.y, 480);
    const Vec2 back = canvas.canvasToScreen(p, screen);
    EXPECT_FLOAT_EQ(back.x, 135);
    EXPECT_FLOAT_EQ(back.y, 720);
}

// ---------------------------------------------------------------------------
// Button clicks

TEST_F(GuiWorld, ButtonClickRunsEveryBindingInOrderWithItsArgument) {
    Button& b = buttonUnder(nullptr, "Btn");
    // The helper has already bound GuiTap, so these two come second and third. The 0 shows that a
    // zero argument still reaches the handler that takes one.
    b.onClick.push_back(bindArg(7));
    b.onClick.push_back(bindArg(0));
    EXPECT_TRUE(b.click());
    EXPECT_EQ(target->calls, (std::vector<int>{-1, 7, 0}));
}

struct BlockCase {
    const char* name;
    // Each row in the table turns off exactly one of these flags, so each condition is shown to
    // block the button by itself.
    bool parentActive, selfActive, enabled, interactable;
};

class GuiButtonBlocked : public GuiWorld, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(GuiButtonBlocked, RunsNothing) {
    const BlockCase& c = GetParam();
    Object& parent = world.createObject("Panel");
    Button& b = buttonUnder(&parent, "Btn");
    b.onClick.push_back(bindArg(3));
    parent.setActive(c.parentActive);
    b.object().setActive(c.selfActive);
    b.setEnabled(c.enabled);
    b.interactable = c.interactable;
    EXPECT_FALSE(b.click());
    // A blocked button must refuse the press itself; otherwise the release inside that follows
    // would count as a click.
    b.pointerDown();
    EXPECT_FALSE(b.pressed());
    EXPECT_FALSE(b.pointerUp(true));
    EXPECT_TRUE(target->calls.empty());
    // The lookup applies the same conditions as a click. This is the only button in the world, so
    // skipping it leaves nothing to return.
    EXPECT_EQ(Button::findBound(world, "GuiTap"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(GuiRules, GuiButtonBlocked,
                         ::testing::Values(BlockCase{"InactiveParent", false, true, true, true},
                                           BlockCase{"InactiveObject", true, false, true, true},
                                           BlockCase{"DisabledComponent", true, true, false, true},
                                           BlockCase{"NotInteractable", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiWorld, ButtonPressIsAClickOnlyWhenReleasedInside) {
    Button& b = buttonUnder(nullptr, "Btn");
    b.pointerDown();
    EXPECT_TRUE(b.pressed());
    // Releasing outside ends the hold without running the bindings, so a later release cannot
    // complete this press.
    EXPECT_FALSE(b.pointerUp(false));
    EXPECT_FALSE(b.pressed());
    EXPECT_TRUE(target->calls.empty());

    EXPECT_FALSE(b.pointerUp(true));  // no press before it
    EXPECT_TRUE(target->calls.empty());

    b.pointerDown();
    EXPECT_TRUE(b.pointerUp(true));
    EXPECT_EQ(target->calls, (std::vector<int>{-1}));

    // Hiding a held button lets go of it.
    b.pointerDown();
    // Going inactive drops the hold, and coming back does not restore it, so the release below
    // finds no press to finish.
    b.object().setActive(false);
    b.object().setActive(true);
    EXPECT_FALSE(b.pressed());
    EXPECT_FALSE(b.pointerUp(true));
    // The single call is the one from the completed press above.
    EXPECT_EQ(target->calls.size(), 1u);
}

TEST_F(GuiWorld, ButtonBindingToAGoneTargetLogsAndTheOthersStillRun) {
    Object& doomed = world.createObject("Doomed");
    Button& b = buttonUnder(nullptr, "Btn");
    // Placed in front of the working binding, so a click that stopped at the first failure would
    // never reach the second one.
    b.onClick.insert(b.onClick.begin(), HandlerBinding{Ref<Object>(&doomed), "GuiTap"});
    world.destroy(doomed);
    // A frame is run so that the destruction has taken effect before the reference is checked.
    world.frame(0.02f);
    // The reference must read as empty once its object is gone. Without that, the click below
    // would not be testing a missing target.
    ASSERT_FALSE(b.onClick.front().target);

    // Capture starts after the destruction, so the one line counted comes from the click.
    engine::log::Capture log;
    // The result says that the button accepted the click, not that every binding found its target.
    EXPECT_TRUE(b.click());
    EXPECT_EQ(target->calls, (std::vector<int>{-1}));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(GuiWorld, ButtonCopyKeepsBindingsButIsNotHeld) {
    Button& b = buttonUnder(nullptr, "Btn");
    // The original is held when it is copied, which is what makes the check on the copy's pressed
    // state meaningful.
    b.pointerDown();
    Object& copy = world.instantiate(b.object());
    Button* c = copy.getComponent<Button>();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->pressed());
    // The copied binding still refers to the target outside the copied object, so the call arrives
    // in the same list.
    EXPECT_TRUE(c->click());
    EXPECT_EQ(target->calls, (std::vector<int>{-1}));
}

// ---------------------------------------------------------------------------
// Finding a button by its handler

TEST_F(GuiWorld, FindBoundTakesTheFirstClickableInHierarchyOrder) {
    Object& hidden = world.createObject("Hidden");
    buttonUnder(&hidden, "UnderHidden");
    hidden.setActive(false);
    Object& menu = world.createObject("Menu");
    // This button and the next come earlier in the order and have the right handler, so the search
    // must pass over them instead of stopping at the first match.
    buttonUnder(&menu, "Off").interactable = false;
    buttonUnder(&menu, "Disabled").setEnabled(false);
    Object& group = world.createObject("Group", &menu);
    Button& deep = buttonUnder(&group, "Deep");  // inside a later sibling, but before the root below
    Button& other = world.createObject("Other", &menu).addComponent<Button>();
    other.onClick.push_back(bindArg(1));
    buttonUnder(nullptr, "LaterRoot");

    // The walk goes down each root before moving to the next: Hidden is skipped with its child,
    // then Off and Disabled, then Group leads to Deep. A search level by level would have returned
    // LaterRoot.
    EXPECT_EQ(Button::findBound(world, "GuiTap"), &deep);
    EXPECT_EQ(Button::findBound(world, "GuiTapWith"), &other);
    EXPECT_EQ(Button::findBound(world, "NoSuchBtnFunc"), nullptr);

    // The parent comes before its children.
    Button& onGroup = group.addComponent<Button>();
    onGroup.onClick.push_back(bind("GuiTap"));
    EXPECT_EQ(Button::findBound(world, "GuiTap"), &onGroup);

    // Hidden was created first, so once it is active its child comes ahead of everything under
    // Menu.
    hidden.setActive(true);
    EXPECT_EQ(Button::findBound(world, "GuiTap"), hidden.child(0)->getComponent<Button>());
}

// ---------------------------------------------------------------------------
// Hit testing. The canvas is 1080x1920 units on a 540x960 screen (half scale).

class GuiHit : public GuiWorld {
protected:
    void SetUp() override {
        // The base setup must run first, because it registers the Canvas type that is added below.
        GuiWorld::SetUp();
        canvas = &world.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    // A button whose rect spans [x0,x1]x[y0,y1] (canvas units, under the canvas).
    Button& buttonAt(Object* parent, const char* name, float x0, float y0, float x1, float y1) {
        Button& b = buttonUnder(parent, name);
        placeAt(b.object(), x0, y0, x1, y1);
        return b;
    }
    // The rect is given relative to the bottom-left corner of the parent's rect.
    void placeAt(Object& o, float x0, float y0, float x1, float y1) {
        // With both anchors and the pivot at zero, the position is the lower left corner and the
        // size is just the difference between the corners.
        rectOn(o, {0, 0}, {0, 0}, {0, 0}, {x0, y0}, {x1 - x0, y1 - y0});
    }
    // A screen point for a canvas point.
    Button* hitCanvas(float x, float y) { return Button::hit(world, {x / 2, (1920 - y) / 2}, screen); }

    // Must stay at half the reference size, since hitCanvas has that factor and the 1920 height
    // written in. Canvas point (400, 400) becomes screen point (200, 760).
    const Vec2 screen{540, 960};
    Object* canvas = nullptr;
};

TEST_F(GuiHit, TheLaterDrawnButtonWins) {
    Button& a = buttonAt(canvas, "A", 100, 100, 500, 500);
    Button& b = buttonAt(canvas, "B", 300, 300, 700, 700);
    // The overlap runs from 300 to 500 both ways. B was created later under the same parent, so it
    // is drawn on top there; the next two points lie in one button only.
    EXPECT_EQ(hitCanvas(400, 400), &b);
    EXPECT_EQ(hitCanvas(200, 200), &a);
    EXPECT_EQ(hitCanvas(600, 600), &b);
    EXPECT_EQ(hitCanvas(800, 800), nullptr);

    // A child is drawn over its parent (its rect is placed within A's).
    Button& child = buttonAt(&a.object(), "AChild", 50, 50, 150, 150);
    // The child's rect starts from A's corner, so 50 to 150 becomes 150 to 250 on the canvas and
    // covers this point.
    EXPECT_EQ(hitCanvas(200, 200), &child);

    // The screen's y runs downward: a button at the canvas top is near y = 0.
    Button& top = buttonAt(canvas, "Top", 0, 1800, 1080, 1920);
    EXPECT_EQ(Button::hit(world, {270, 10}, screen), &top);
}

TEST_F(GuiHit, SkipsWhatIsNotDrawnOrNotUnderACanvas) {
    Button& a = buttonAt(canvas, "A", 100, 100, 500, 500);
    // Has the same rect as A and is drawn after it, so A can be hit only when B is skipped.
    Button& b = buttonAt(canvas, "B", 100, 100, 500, 500);
    b.object().setActive(false);
    EXPECT_EQ(hitCanvas(200, 200), &a);
    b.object().setActive(true);
    b.setEnabled(false);
    EXPECT_EQ(hitCanvas(200, 200), &a);

    buttonAt(nullptr, "Loose", 0, 0, 1080, 1920);  // not under a canvas
    // Loose covers the whole screen area and comes later than A, yet it neither takes the press
    // nor blocks it.
    EXPECT_EQ(hitCanvas(200, 200), &a);
    EXPECT_EQ(hitCanvas(900, 900), nullptr);

    // Disabling the Canvas component and deactivating its object are tried separately; either one
    // removes everything beneath from hit testing.
    canvas->getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(hitCanvas(200, 200), nullptr);
    canvas->getComponent<Canvas>()->setEnabled(true);
    canvas->setActive(false);
    EXPECT_EQ(hitCanvas(200, 200), nullptr);
}

TEST_F(GuiHit, ImagesDrawnOverAButtonCoverIt) {
    Button& a = buttonAt(canvas, "A", 100, 100, 500, 500);
    Object& icon = world.createObject("Icon", &a.object());
    placeAt(icon, 100, 100, 200, 200);  // 200..300 on the canvas
    icon.addComponent<Image>();
    EXPECT_EQ(hitCanvas(250, 250), &a);  // the icon passes the press to its button

    // Created after A under the same canvas, so it is drawn over A. It has no button above it in
    // the hierarchy to receive the press, so the hit finds nothing.
    Object& backdrop = world.createObject("Backdrop", canvas);
    placeAt(backdrop, 0, 0, 1080, 1920);
    Image& dim = backdrop.addComponent<Image>();
    EXPECT_EQ(hitCanvas(250, 250), nullptr);
    dim.raycastTarget = false;
    EXPECT_EQ(hitCanvas(250, 250), &a);
    // Turned back on so that the next check depends on the disabled component alone.
    dim.raycastTarget = true;
    dim.setEnabled(false);
    EXPECT_EQ(hitCanvas(250, 250), &a);

    // A button that is not interactable still covers the ones under it.
    Button& off = buttonAt(canvas, "Off", 0, 0, 1080, 1920);
    // The hit returns null rather than falling through to A, so a greyed-out button does not leak
    // presses to what lies behind it.
    off.interactable = false;
    EXPECT_EQ(hitCanvas(250, 250), nullptr);
}

// ---------------------------------------------------------------------------
// Images, texts, gradients

TEST_F(GuiWorld, ImageFillAmountStaysInRange) {
    Image& image = world.createObject("Fill").addComponent<Image>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // NaN needs its own case because every ordered comparison with it is false, so a plain
        // clamp can let it through. It must come out as 0.
        float in, out;
    } cases[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {1.7f, 1}, {nan, 0}};
    for (const auto& c : cases) {
        image.setFillAmount(c.in);
        EXPECT_EQ(image.fillAmount(), c.out) << "set " << c.in;
    }
    // A value written by content (through the field) reads within range too.
    const engine::FieldInfo* field = engine::findType("Image")->findField("fillAmount");
    // The field's address gives raw access that bypasses setFillAmount, so the range has to be
    // enforced when the value is read as well.
    ASSERT_NE(field, nullptr);
    *static_cast<float*>(field->address(image)) = 3.0f;
    EXPECT_EQ(image.fillAmount(), 1.0f);
}

TEST_F(GuiWorld, UnknownChoicesFallBackWithOneLogLine) {
    engine::log::Capture log;
    Text& text = world.createObject("Label").addComponent<Text>();
    text.setAlignment("topLeft");
    EXPECT_EQ(text.alignment(), "topLeft");
    // The factors are horizontal then vertical, with 0 at the left and 1 at the top, so centre is
    // one half in both.
    EXPECT_EQ(text.alignmentFactors(), Vec2(0, 1));
    EXPECT_TRUE(log.lines().empty());
    text.setAlignment("middle");
    EXPECT_EQ(text.alignment(), "center");
    EXPECT_EQ(text.alignmentFactors(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(log.count("middle"), 1u);

    Image& image = world.createObject("Fill").addComponent<Image>();
    // A valid method is set first, to show that an unknown one resets to none instead of keeping
    // the previous choice.
    image.setFillMethod("radial360");
    EXPECT_EQ(image.fillMethod(), "radial360");
    image.setFillMethod("radial90");
    EXPECT_EQ(image.fillMethod(), "none");
    EXPECT_EQ(log.count("radial90"), 1u);

    // Values written by content are checked when the widget is first active.
    Object& loaded = world.createObject("Loaded", nullptr, /*dormant=*/true);
    // Built apart from the world so that the bad value is already in the field when the component
    // is attached. The object is dormant, so the check waits for wake.
    auto fresh = std::make_unique<Text>();
    *static_cast<std::string*>(engine::findType("Text")->findField("alignment")->address(*fresh)) = "centre";
    loaded.addComponent(std::move(fresh), &engine::typeInfo<Text>());
    world.wake(loaded);
    EXPECT_EQ(loaded.getComponent<Text>()->alignment(), "center");
    // The line is looked up by the object's name, so the message has to say which object holds the
    // bad value.
    EXPECT_EQ(log.count("Loaded"), 1u);
}

TEST_F(GuiWorld, CornerGradientBlendsBilinearly) {
    CornerGradient& g = world.createObject("Grad").addComponent<CornerGradient>();
    g.bottomLeft = Color(1, 0, 0, 1);
    g.bottomRight = Color(0, 1, 0, 1);
    g.topLeft = Color(0, 0, 1, 1);
    // The only corner with zero alpha, so the alpha results show that this channel is blended
    // along with the colours.
    g.topRight = Color(1, 1, 1, 0);
    const struct {
        Vec2 uv;
        Color want;
    } cases[] = {
        {{0, 0}, g.bottomLeft},
        {{1, 0}, g.bottomRight},
        {{0, 1}, g.topLeft},
        {{1, 1}, g.topRight},
        {{0.5f, 0}, Color(0.5f, 0.5f, 0, 1)},
        {{0, 0.5f}, Color(0.5f, 0, 0.5f, 1)},
        {{0.5f, 0.5f}, Color(0.5f, 0.5f, 0.5f, 0.75f)},
        {{0.25f, 0.75f}, Color(0.375f, 0.25f, 0.75f, 0.8125f)},
        {{-1, 2}, g.topLeft},  // clamped
    };
    // At (0.25, 0.75) the weights are 0.1875 bottom left, 0.0625 bottom right, 0.5625 top left and
    // 0.1875 top right. Red comes from bottom left and top right, 0.375 in total, and alpha loses
    // the top right share, leaving 0.8125.
    for (const auto& c : cases) {
        const Color got = g.colorAt(c.uv);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-5f) << "uv " << c.uv.x << "," << c.uv.y;
    }
}

TEST(GuiRegister, EveryWidgetHasItsContentNameAndFields) {
    // No world is needed, so this test does without the fixture and registers the types itself.
    registerTypes();
    const struct {
        const char* type;
        std::vector<const char*> fields;
    } cases[] = {
        {"Canvas", {"referenceResolution", "matchWidthOrHeight", "widestAspect"}},
        {"Rect", {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta"}},
        {"Text", {"text", "fontSize", "color", "alignment", "bold", "overflow", "margin"}},
        {"Image", {"color", "sprite", "cornerRadius", "fillMethod", "fillOrigin", "fillAmount", "raycastTarget"}},
        {"Button", {"interactable", "onClick", "armDelay"}},
        {"CornerGradient", {"topLeft", "topRight", "bottomLeft", "bottomRight"}},
    };
    for (const auto& c : cases) {
        const engine::TypeInfo* t = engine::findType(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        // Equal counts plus every name being found means the two lists match exactly, so adding,
        // removing or renaming a field requires a change to the table.
        EXPECT_EQ(t->fields.size(), c.fields.size()) << c.type;
        for (const char* f : c.fields) EXPECT_NE(t->findField(f), nullptr) << c.type << "." << f;
    }
    // Checks the kind as well as the name, since onClick must hold a list of bindings rather than
    // a single one.
    EXPECT_EQ(engine::findType("Button")->findField("onClick")->kind, engine::FieldKind::HandlerArray);
}

}  // namespace
