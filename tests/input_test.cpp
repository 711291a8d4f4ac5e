// Window events to the frame's pointer, touch and mouse state, and the drag
// callback.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/platform/desktop_sdl.hpp"

namespace {

using engine::Vec2;
using engine::input::Input;
using engine::input::TouchPhase;

// The event starts zeroed, so fields not set here read as 0. The default `which` of 0 stands for a
// real mouse; SDL_TOUCH_MOUSEID in its place marks an event that SDL made from a touch.
SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not as pixels like the mouse
// helpers above, so the expected pixel values depend on the fixture's drawable size.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Events go in between frames; each frame's input phase makes them the state.
struct InputFixture : ::testing::Test {
    engine::World world;
    Input in;
    // With both sizes equal, mouse coordinates come out as they went in. A test that needs scaling
    // changes drawableSize before it feeds anything.
    Vec2 windowSize{540, 960}, drawableSize{540, 960};

    // The result of feedEvent is dropped here. It tells whether the loop goes on, so the quit test
    // calls feedEvent directly.
    void feed(const SDL_Event& e) { engine::platform::feedEvent(e, in, windowSize, drawableSize); }
    void frame() { in.onInput(world); }
};

TEST_F(InputFixture, MouseClickIsThePrimaryPressForOneFrame) {
    feed(mouseButton(true, 100, 200));
    frame();
    EXPECT_TRUE(in.pointer().pressedThisFrame);
    EXPECT_TRUE(in.pointer().held);
    EXPECT_EQ(in.pointer().position, Vec2(100, 200));
    EXPECT_TRUE(in.mouse().down[0]);
    // No event is fed before this second frame, so only the passage of a frame can clear the
    // pressed and down flags while held stays set.
    frame();
    EXPECT_FALSE(in.pointer().pressedThisFrame);
    EXPECT_TRUE(in.pointer().held);
    EXPECT_FALSE(in.mouse().down[0]);
    EXPECT_TRUE(in.mouse().held[0]);
    feed(mouseButton(false, 110, 200));
    frame();
    EXPECT_TRUE(in.pointer().releasedThisFrame);
    EXPECT_FALSE(in.pointer().held);
    EXPECT_TRUE(in.mouse().up[0]);
}

TEST_F(InputFixture, ClickWithinOneFrameIsStillSeen) {
    feed(mouseButton(true, 10, 10));
    // Both edges arrive before the frame reads them. An input that kept only the last button state
    // would see "up" and lose the click, so press and release must each be remembered until the
    // frame.
    feed(mouseButton(false, 10, 10));
    frame();
    EXPECT_TRUE(in.pointer().pressedThisFrame);
    EXPECT_TRUE(in.pointer().releasedThisFrame);
    EXPECT_FALSE(in.pointer().held);
}

TEST_F(InputFixture, RightButtonIsNotThePrimaryPointer) {
    feed(mouseButton(true, 10, 10, SDL_BUTTON_RIGHT));
    frame();
    EXPECT_FALSE(in.pointer().pressedThisFrame);
    // Index 1 is the right button and index 0 the left; only the left one drives the primary
    // pointer.
    EXPECT_TRUE(in.mouse().down[1]);
}

TEST_F(InputFixture, HighDensityScreensReportFramebufferPixels) {
    // The drawable is twice the window on each axis, so the mouse at (270, 480) becomes (540,
    // 960). The finger skips the window size: 0.25 * 1080 = 270 and 0.75 * 1920 = 1440.
    drawableSize = {1080, 1920};
    feed(mouseButton(true, 270, 480));
    feed(finger(SDL_FINGERDOWN, 7, 0.25f, 0.75f));
    frame();
    EXPECT_EQ(in.mouse().position, Vec2(540, 960));
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].position, Vec2(270, 1440));
}

TEST_F(InputFixture, MouseAxisFollowsHorizontalMovement) {
    // This first motion only sets a known starting point. The next one then gives a delta of 130 -
    // 100 = 30 across and 90 - 100 = -10 down.
    feed(mouseMotion(100, 100));
    frame();
    feed(mouseMotion(130, 90));
    frame();
    EXPECT_EQ(in.mouse().delta, Vec2(30, -10));
    EXPECT_FLOAT_EQ(in.mouseAxisX(), 30 * Input::kMouseAxisPerPixel);
    // A frame without motion must bring the axis back to zero; a delta left over from the frame
    // before would keep turning whatever reads it.
    frame();
    EXPECT_FLOAT_EQ(in.mouseAxisX(), 0.0f);
}

TEST_F(InputFixture, TouchesCarryPhaseFingerAndPosition) {
    // SDL's own id, 1001, is not passed on: the touch reports a small index, here 0, and the
    // second finger gets 1.
    feed(finger(SDL_FINGERDOWN, 1001, 0.5f, 0.5f));
    frame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(in.touches()[0].fingerId, 0);
    EXPECT_TRUE(in.pointer().pressedThisFrame);

    feed(finger(SDL_FINGERDOWN, 1002, 0.1f, 0.1f));
    frame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Began);
    EXPECT_EQ(in.touches()[1].fingerId, 1);
    EXPECT_FALSE(in.pointer().pressedThisFrame) << "a second finger is not a new primary press";

    // The finger moves by 0.1 of a 540 pixel wide drawable, which is the 54 pixels checked below;
    // the tolerance there takes up float rounding.
    feed(finger(SDL_FINGERMOTION, 1001, 0.6f, 0.5f));
    feed(finger(SDL_FINGERUP, 1002, 0.1f, 0.1f));
    frame();
    // The lifted finger still counts in the frame that reports Ended, so a reader can see the end
    // before the touch goes.
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    EXPECT_NEAR(in.touches()[0].deltaPosition.x, 54.0f, 1e-3);
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Ended);
    EXPECT_FALSE(in.pointer().releasedThisFrame);

    frame();
    ASSERT_EQ(in.touchCount(), 1) << "an ended touch is gone the frame after";
    feed(finger(SDL_FINGERUP, 1001, 0.6f, 0.5f));
    frame();
    EXPECT_TRUE(in.pointer().releasedThisFrame);
    frame();
    EXPECT_EQ(in.touchCount(), 0);

    // Finger ids are reused once free.
    feed(finger(SDL_FINGERDOWN, 2000, 0.5f, 0.5f));
    // Index 0 is free again after the first finger left, and with no other finger down this touch
    // is a new primary press.
    frame();
    EXPECT_EQ(in.touches()[0].fingerId, 0);
    EXPECT_TRUE(in.pointer().pressedThisFrame);
}

TEST_F(InputFixture, MouseEventsMadeFromTouchesAreIgnored) {
    // SDL can send mouse events that mirror a touch. Taking them as well as the finger events
    // would report one tap twice, so the input must drop them by their `which` value.
    feed(mouseButton(true, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    feed(mouseMotion(20, 20, SDL_TOUCH_MOUSEID));
    frame();
    EXPECT_FALSE(in.pointer().pressedThisFrame);
    EXPECT_FALSE(in.mouse().held[0]);
}

TEST_F(InputFixture, LosingFocusLetsEverythingGo) {
    feed(mouseButton(true, 10, 10));
    feed(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    frame();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    feed(e);
    // No button-up or finger-up was fed, so the focus event alone must release both. The touch
    // stays listed for this frame to report its end.
    frame();
    EXPECT_FALSE(in.pointer().held);
    EXPECT_FALSE(in.mouse().held[0]);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
}

TEST_F(InputFixture, QuitEventEndsTheLoop) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    // False means the program should stop; any other event, such as the motion below, must return
    // true or the loop would end on ordinary input.
    EXPECT_FALSE(engine::platform::feedEvent(e, in, windowSize, drawableSize));
    EXPECT_TRUE(engine::platform::feedEvent(mouseMotion(1, 1), in, windowSize, drawableSize));
}

struct DragCounter : engine::Component, engine::input::DragReceiver {
    int drags = 0;
    void onMouseDrag() override { ++drags; }
};

TEST_F(InputFixture, DragCallsTheObjectPressedOnEveryFrameUntilRelease) {
    engine::Object& board = world.createObject("Board");
    auto& counter = board.addComponent<DragCounter>();
    engine::Object& other = world.createObject("Other");
    auto& otherCounter = other.addComponent<DragCounter>();
    // The picker stands in for a hit test: points left of x = 270 hit the board and the rest hit
    // nothing, so `other` can never be the target.
    in.setPicker([&](engine::World&, Vec2 p) -> engine::Object* { return p.x < 270 ? &board : nullptr; });

    feed(mouseButton(true, 600, 10));  // on nothing
    frame();
    feed(mouseMotion(100, 10));
    frame();
    EXPECT_EQ(counter.drags, 0) << "moving onto the object while held is not a drag on it";
    feed(mouseButton(false, 100, 10));
    frame();

    feed(mouseButton(true, 100, 10));
    frame();
    feed(mouseMotion(500, 10));  // the drag follows the mouse off the object
    frame();
    frame();
    // One call for each frame since the press: the press frame, the frame with the motion and a
    // frame with no event at all.
    EXPECT_EQ(counter.drags, 3);
    feed(mouseButton(false, 500, 10));
    // The release frame and the one after it add no call, so the count stays at 3.
    frame();
    frame();
    EXPECT_EQ(counter.drags, 3);
    EXPECT_EQ(otherCounter.drags, 0);

    // A disabled receiver is not called; a removed target ends the drag.
    feed(mouseButton(true, 100, 10));
    // The receiver is switched off after the press is fed but before the frame handles it, so even
    // the first call of the drag is held back.
    counter.setEnabled(false);
    frame();
    EXPECT_EQ(counter.drags, 3);
    world.destroy(board);
    // A whole world frame runs between the destroy and the next input phase, so the drag is
    // checked against a world that has dealt with the removal.
    world.frame(1.0f / 60);
    frame();
    EXPECT_EQ(in.dragTarget(), nullptr);
}

}  // namespace

namespace {

SDL_Event key(SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Escape and Android's back key are the back key, seen for one frame; a held
// key's repeats are not new presses. The wheel's notches add up per frame.
TEST(InputKeys, BackKeyAndWheelAreSeenForOneFrame) {
    engine::World world;
    Input in;
    const Vec2 size(540, 960);
    struct Case {
        const char* name;
        SDL_Event event;
        bool back;
    };
    // All cases share one Input, so a back press that outlived its frames would also show up in
    // the case after it.
    const Case cases[] = {
        {"escape", key(SDLK_ESCAPE), true},
        {"android back", key(SDLK_AC_BACK), true},
        {"a held escape repeating", key(SDLK_ESCAPE, true), false},
        {"another key", key(SDLK_SPACE), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The back key must not stop the loop: feedEvent returns true for it as for any other key.
        EXPECT_TRUE(engine::platform::feedEvent(c.event, in, size, size));
        in.onInput(world);
        EXPECT_EQ(in.backPressedThisFrame(), c.back);
        in.onInput(world);
        EXPECT_FALSE(in.backPressedThisFrame()) << "seen for one frame only";
    }

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    engine::platform::feedEvent(wheel, in, size, size);
    // Two events of 2 notches before one frame give 4; keeping only the last event would give 2.
    engine::platform::feedEvent(wheel, in, size, size);
    in.onInput(world);
    EXPECT_FLOAT_EQ(in.wheelThisFrame(), 4.0f);
    in.onInput(world);
    EXPECT_FLOAT_EQ(in.wheelThisFrame(), 0.0f);
}

}  // namespace
