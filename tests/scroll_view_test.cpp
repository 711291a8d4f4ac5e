// The scroll view: a list taller than its viewport moves by drag and wheel,
// stops at its ends, shows only the items in view, and a drag presses no button.
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/gui.hpp"
#include "engine/gui/pointer_events.hpp"
#include "engine/gui/scroll_view.hpp"
#include "engine/input/input.hpp"

namespace {

using namespace engine;
using namespace engine::gui;

// Each test gets a fresh world holding a canvas, a 600 × 1000 viewport and a grid of 20 buttons.
// Input is fed to the process-wide input object and takes effect when `frame()` runs the hooks, so
// the tests call it between feeding input and checking.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTypes();
        input::input().reset();
        input::input().setScreenSize({1080, 1920});
        world.addHooks(&input::input());
        world.addHooks(&pointer);
        Object& canvas = world.createObject("Canvas");
        canvas.addComponent<Canvas>().matchWidthOrHeight = 0;
        Object& viewport = world.createObject("Viewport", &canvas);
        Rect& vr = viewport.addComponent<Rect>();
        vr.sizeDelta = {600, 1000};  // centred: canvas y 460..1460
        Object& grid = world.createObject("Grid", &viewport);
        Rect& gr = grid.addComponent<Rect>();
        // Anchored across the viewport's top edge with the pivot at its own top, the grid hangs
        // from the top and grows downwards. Its height of 0 is only a start, as laying out the
        // grid sets it.
        gr.anchorMin = {0, 1};
        gr.anchorMax = {1, 1};
        gr.pivot = {0.5f, 1};
        gr.sizeDelta = {0, 0};
        for (int i = 0; i < 20; ++i) {
            Object& item = world.createObject("Item" + std::to_string(i), &grid);
            item.addComponent<Rect>();
            Button& b = item.addComponent<Button>();
            b.onClick = {HandlerBinding{Ref<Object>(&item), "none", false, 0}};
        }
        view = &viewport.addComponent<ScrollView>();
        view->content = Ref<Object>(&grid);
        view->layOutGrid(2, {200, 200}, {20, 20}, 20);  // 10 rows: 20 + 10 × 200 + 9 × 20 + 20 = 2220
        world.frame(1.0f / 60);
    }
    // `pointer` is declared after `world` and so is destroyed before it; unhooking here keeps the
    // world from holding a dead pointer.
    void TearDown() override {
        world.removeHooks(&pointer);
        world.removeHooks(&input::input());
    }
    // Screen pixels (y down) of a canvas point (the canvas is the screen here).
    static Vec2 screen(float x, float y) { return {x, 1920 - y}; }
    void frame() { world.frame(1.0f / 60); }

    World world;
    PointerEvents pointer;
    ScrollView* view = nullptr;
};

TEST_F(ScrollViewTest, WheelAndDragMoveTheListAndStopAtItsEnds) {
    EXPECT_FLOAT_EQ(view->maxScroll(), 2220 - 1000);
    auto& in = input::input();
    in.pointerMove(screen(540, 900));
    in.mouseWheel(-2);  // towards the player: further down the list
    frame();
    EXPECT_FLOAT_EQ(view->scrollPosition(), 2 * view->wheelStep);
    in.mouseWheel(50);
    frame();
    EXPECT_FLOAT_EQ(view->scrollPosition(), 0) << "the top is an end";

    // The drag goes up the screen from canvas y 700 to 1100, and the list follows by the full 400,
    // with nothing taken off for the drag threshold. Going on to 5000 would make it 4300, which
    // stops at 1220.
    in.pointerDown(screen(540, 700));
    frame();
    in.pointerMove(screen(540, 1100));
    frame();
    EXPECT_TRUE(view->dragging());
    EXPECT_FLOAT_EQ(view->scrollPosition(), 400);
    in.pointerMove(screen(540, 5000));
    frame();
    EXPECT_FLOAT_EQ(view->scrollPosition(), view->maxScroll()) << "the bottom is an end";
    in.pointerUp(screen(540, 5000));
    frame();
    EXPECT_FALSE(view->dragging());
}

TEST_F(ScrollViewTest, OnlyItemsWhoseMiddleIsInViewShow) {
    Object* grid = view->content.get();
    auto shown = [&] {
        int n = 0;
        for (std::size_t i = 0; i < grid->childCount(); ++i) n += grid->child(i)->activeSelf() ? 1 : 0;
        return n;
    };
    // Rows at 20..220, 240..440, ... from the top: the middles of rows 1 to 5 are within 1000.
    EXPECT_EQ(shown(), 10);
    // Item 0 has its middle at 120, inside 0..1000. At the far end the window is 1220..2220, which
    // leaves out 120 but holds the last row's middle at 2100.
    EXPECT_TRUE(grid->child(0)->activeSelf());
    view->setScrollPosition(view->maxScroll());
    EXPECT_FALSE(grid->child(0)->activeSelf());
    EXPECT_TRUE(grid->child(19)->activeSelf());
    // The item is inactive at this point and can still be scrolled to. The list stops as soon as
    // the row's top edge at 20 is in view, so it doesn't reach 0.
    view->scrollToShow(*grid->child(0));
    EXPECT_FLOAT_EQ(view->scrollPosition(), 20);
}

TEST_F(ScrollViewTest, ATapPressesTheButtonAndADragDoesNot) {
    auto& in = input::input();
    Button* first = view->content.get()->child(0)->getComponent<Button>();
    // Item 0's middle: x 540 − 110, y 1460 − 120.
    const Vec2 at = screen(430, 1340);
    in.pointerDown(at);
    frame();
    EXPECT_TRUE(first->pressed());
    in.pointerMove(at + Vec2(0, -3 * view->dragThreshold));
    frame();
    EXPECT_FALSE(first->pressed()) << "a drag lets the button go";
    // Coming back to the starting point before letting go must not turn the drag into a press
    // again.
    in.pointerMove(at);
    in.pointerUp(at);
    frame();
    EXPECT_FALSE(first->pressed());

    in.pointerDown(at);
    frame();
    EXPECT_TRUE(first->pressed()) << "a press that stays put holds the button until it is let go over it";
}

}  // namespace
