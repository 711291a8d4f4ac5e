#pragma once
// The frame's pointer, touch and mouse state. The front end (window events,
// or the scripted input of headless runs) feeds events in as they arrive; at
// the start of every frame's input phase they become the state the game reads
// during that frame. A press, a release or a touch phase is seen for exactly
// one frame.
//
// The primary pointer is the mouse's left button, or the first finger on a
// touch screen: a new touch while no other finger is down reports as the
// primary pointer's press.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/core/handler_arg.hpp"
#include "engine/core/types.hpp"
#include "engine/core/world.hpp"

namespace engine {
class Object;
}

namespace engine::input {

struct PointerState {
    bool pressedThisFrame = false;   // the primary pointer went down this frame
    bool releasedThisFrame = false;  // ... and went up this frame
    bool held = false;               // down at the end of the input phase
    Vec2 position{0.0f};             // screen pixels, origin top-left
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;    // 0..9, reused once the finger is lifted
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0.0f}; // screen pixels, origin top-left
    Vec2 deltaPosition{0.0f};
};

struct MouseState {
    static constexpr int kButtons = 3;  // 0 left, 1 right, 2 middle
    std::array<bool, kButtons> held{};
    std::array<bool, kButtons> down{};  // went down this frame
    std::array<bool, kButtons> up{};    // went up this frame
    Vec2 position{0.0f};
    Vec2 delta{0.0f};  // pixels moved since the last frame
};

// A component that wants a call on every frame while the mouse drags on its
// object (pressed on it, still held). The press finds its object through the
// picker (a ray from the main camera against the colliders).
class DragReceiver {
public:
    virtual ~DragReceiver() = default;
    virtual void onMouseDrag() = 0;
};

// One thing that reaches the game's input: from the window, a script, the
// bot or a replay. Every feeding call below becomes one of these, so a
// recording sees everything the game was given.
struct InputEvent {
    enum class Type {
        pointerDown, pointerUp, pointerMove, tap, mouseButton, mouseMove, touchDown, touchMove, touchUp,
        releaseAll, back, wheel, screenSize, press
    };
    Type type = Type::pointerMove;
    Vec2 position{0.0f};  // screen pixels; the new size for screenSize
    int button = 0;       // mouseButton: 0 left, 1 right, 2 middle
    bool down = false;    // mouseButton
    long long finger = 0; // touches: the platform's finger
    float notches = 0;    // wheel
    std::string handler{};  // press: the first active button bound to it is clicked
    std::optional<HandlerArgValue> arg{};  // press: nothing matches any argument
};

// Where in the frames an event arrived. An event that waits is read by the
// next input phase; one in the input phase acts at once, before or after the
// pointer has reached the buttons (scripted taps come before, the bot after).
enum class InputStage { waiting, beforeButtons, afterButtons };

class Input : public FrameHooks {
public:
    // How much of the horizontal mouse axis one pixel of movement makes.
    static constexpr float kMouseAxisPerPixel = 0.1f;

    // Called at the start of every frame's input phase.
    void onInput(World&) override;
    // The frame's input is over: what arrives now waits for the next frame.
    void onRender(World&) override { stage_ = InputStage::waiting; }
    // The pointer has reached the buttons in this frame's input phase.
    void buttonsReached() { stage_ = InputStage::afterButtons; }

    // The one way in: every feeding call below comes through here. Returns
    // false for a press that no button took.
    bool feed(const InputEvent& event);
    // Hears every event fed, with the frame that reads it and its stage.
    using Listener = std::function<void(std::uint64_t frame, InputStage, const InputEvent&)>;
    void setListener(Listener listener) { listener_ = std::move(listener); }
    InputStage stage() const { return stage_; }

    // Feeding: the primary pointer (a mouse's left button or the first finger
    // go through these too).
    void pointerDown(Vec2 p) { feed({InputEvent::Type::pointerDown, p}); }
    void pointerUp(Vec2 p) { feed({InputEvent::Type::pointerUp, p}); }
    void pointerMove(Vec2 p) { feed({InputEvent::Type::pointerMove, p}); }
    // A whole tap (down and up) seen by the current frame; for scripted input
    // that runs inside the input phase.
    void tapThisFrame(Vec2 p) { feed({InputEvent::Type::tap, p}); }

    // Feeding: the mouse and the touch screen. These also drive the primary pointer.
    void mouseButton(int button, bool down, Vec2 p) { feed({InputEvent::Type::mouseButton, p, button, down}); }
    void mouseMove(Vec2 p) { feed({InputEvent::Type::mouseMove, p}); }
    void touchDown(long long finger, Vec2 p) { feed({InputEvent::Type::touchDown, p, 0, false, finger}); }
    void touchMove(long long finger, Vec2 p) { feed({InputEvent::Type::touchMove, p, 0, false, finger}); }
    void touchUp(long long finger, Vec2 p) { feed({InputEvent::Type::touchUp, p, 0, false, finger}); }
    // Everything held is let go (the window lost focus).
    void releaseAll() { feed({InputEvent::Type::releaseAll}); }
    // The platform's back key (Escape on the desktop, the back key on Android).
    void backKey() { feed({InputEvent::Type::back}); }
    // The mouse wheel: notches turned, positive away from the player.
    void mouseWheel(float notches) { feed({InputEvent::Type::wheel, Vec2(0.0f), 0, false, 0, notches}); }
    // Clicks, now, the first active button bound to the handler (with that
    // argument), through the presser. False when none took it.
    bool press(std::string handler, std::optional<HandlerArgValue> arg = std::nullopt) {
        InputEvent e{InputEvent::Type::press};
        e.handler = std::move(handler);
        e.arg = std::move(arg);
        return feed(e);
    }
    // What clicks a button by its handler (the game's buttons live above the input).
    using Presser = std::function<bool(const std::string& handler, const std::optional<HandlerArgValue>& arg)>;
    void setPresser(Presser presser) { presser_ = std::move(presser); }

    // Reading, during the frame.
    const PointerState& pointer() const { return pointer_; }
    // The back key went down this frame.
    bool backPressedThisFrame() const { return back_; }
    // Wheel notches turned since the last frame.
    float wheelThisFrame() const { return wheel_; }
    const MouseState& mouse() const { return mouse_; }
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The horizontal mouse-movement axis of this frame: pixels moved right × kMouseAxisPerPixel.
    float mouseAxisX() const { return mouse_.delta.x * kMouseAxisPerPixel; }

    Vec2 screenSize() const { return screenSize_; }
    // A new size is an event: positions after it are read on that screen.
    void setScreenSize(Vec2 size) {
        if (size != screenSize_) feed({InputEvent::Type::screenSize, size});
    }

    // What the pointer presses on in the 3D scene: given the pointer in screen
    // pixels, the object whose collider the camera's ray meets first, or none.
    // Without a picker nothing is ever dragged.
    using Picker = std::function<Object*(World&, Vec2 screenPosition)>;
    void setPicker(Picker picker) { picker_ = std::move(picker); }
    // The object the mouse is dragging on, if any.
    Object* dragTarget() const { return dragTarget_.get(); }

    // Forgets every pending event and all state (a new session).
    void reset();

private:
    struct FingerSlot {
        long long finger = -1;  // the platform's finger, -1 when free
        bool began = false, ended = false, moved = false;
        Vec2 position{0.0f}, lastPosition{0.0f};
    };
    void runDrags(World& world);
    void downNow(Vec2 p);
    void upNow(Vec2 p);
    void mouseButtonNow(int button, bool down, Vec2 p);
    void touchDownNow(long long finger, Vec2 p);
    void touchMoveNow(long long finger, Vec2 p);
    void touchUpNow(long long finger, Vec2 p);
    void releaseAllNow();

    PointerState pointer_;
    PointerState next_;  // what arrived since the last input phase
    bool pendingDown_ = false, pendingUp_ = false;
    bool pendingBack_ = false, back_ = false;
    float wheelNext_ = 0, wheel_ = 0;

    MouseState mouse_;
    std::array<bool, MouseState::kButtons> pendingMouseDown_{}, pendingMouseUp_{}, mouseHeldNext_{};
    Vec2 mousePositionNext_{0.0f}, mouseLastFrame_{0.0f};

    std::array<FingerSlot, 10> fingers_;
    std::vector<Touch> touches_;
    int primaryFinger_ = -1;  // the slot that drives the primary pointer

    Picker picker_;
    Presser presser_;
    Listener listener_;
    InputStage stage_ = InputStage::waiting;
    std::uint64_t frame_ = 0;  // the frame of the last input phase
    Ref<Object> dragTarget_;
    Vec2 screenSize_{540.0f, 960.0f};
};

// The input of the running game.
Input& input();

}  // namespace engine::input
