/*
 * Gathers input events as they arrive and publishes them once a frame as the state the game reads.
 * Most events only change pending fields; onInput copies those into the readable state, clears the
 * one-frame flags and then runs drags on the result. Taps and handler presses skip that wait and
 * act at once. The left mouse button and the primary finger both end in downNow and upNow, so they
 * share one pointer state.
 */
#include "engine/input/input.hpp"

#include <algorithm>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine::input {

void Input::onInput(World& world) {
    frame_ = world.time().frameCount;
    stage_ = InputStage::beforeButtons;
    // Press and release are kept apart from held, so a click that starts and ends between two
    // frames still shows: both flags true, held false.
    pointer_.pressedThisFrame = pendingDown_;
    pointer_.releasedThisFrame = pendingUp_;
    pointer_.position = next_.position;
    pointer_.held = next_.held;
    pendingDown_ = pendingUp_ = false;
    back_ = pendingBack_;
    pendingBack_ = false;
    wheel_ = wheelNext_;
    wheelNext_ = 0;

    for (int b = 0; b < MouseState::kButtons; ++b) {
        mouse_.down[b] = pendingMouseDown_[b];
        mouse_.up[b] = pendingMouseUp_[b];
        mouse_.held[b] = mouseHeldNext_[b];
        pendingMouseDown_[b] = pendingMouseUp_[b] = false;
    }
    // Measured between frames, not between events: moves from x 10 to 14 to 25 within one frame
    // give a delta of 15.
    mouse_.delta = mousePositionNext_ - mouseLastFrame_;
    mouse_.position = mouseLastFrame_ = mousePositionNext_;

    // Touches: each finger that began, moved, stayed or ended since the last
    // frame, in finger order. An ended finger's slot is free after this frame.
    touches_.clear();
    for (int id = 0; id < static_cast<int>(fingers_.size()); ++id) {
        FingerSlot& f = fingers_[id];
        if (f.finger < 0) continue;
        Touch t;
        // The game sees the slot index, not the platform's own finger number, which may be any
        // value.
        t.fingerId = id;
        t.position = f.position;
        t.deltaPosition = f.position - f.lastPosition;
        if (f.began) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = Vec2(0.0f);
        } else if (f.ended) {
            t.phase = TouchPhase::Ended;
        } else if (f.moved) {
            t.phase = TouchPhase::Moved;
        } else {
            t.phase = TouchPhase::Stationary;
        }
        touches_.push_back(t);
        f.lastPosition = f.position;
        f.moved = f.began = false;
        if (f.ended) f = FingerSlot{};
    }

    // Must come last, since it reads the mouse state published above.
    runDrags(world);
}

void Input::runDrags(World& world) {
    // A drag begins when the mouse's left button goes down on an object and
    // lasts while the button is held, wherever the mouse goes meanwhile.
    if (mouse_.down[0]) dragTarget_ = picker_ ? picker_(world, mouse_.position) : nullptr;
    // The down test keeps the target for a click pressed and released within one frame, which
    // therefore still gets one drag call.
    if (!mouse_.held[0] && !mouse_.down[0]) dragTarget_ = nullptr;
    Object* target = dragTarget_.get();
    if (!target || !target->activeInHierarchy()) return;
    // Collected as Refs before any call, because a handler may remove components or switch them
    // off; each one is checked again just before its turn.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : target->components())
        if (c->enabled() && dynamic_cast<DragReceiver*>(c.get())) receivers.emplace_back(c.get());
    for (auto& r : receivers) {
        Component* c = r.get();
        if (c && c->enabled() && c->object().activeInHierarchy()) dynamic_cast<DragReceiver*>(c)->onMouseDrag();
    }
}

bool Input::feed(const InputEvent& e) {
    using T = InputEvent::Type;
    // The listener hears the event before it takes effect. With frame 7 as the last input phase, a
    // waiting event is reported for frame 8, one inside the phase for frame 7.
    if (listener_) listener_(stage_ == InputStage::waiting ? frame_ + 1 : frame_, stage_, e);
    switch (e.type) {
        case T::pointerDown: downNow(e.position); break;
        case T::pointerUp: upNow(e.position); break;
        case T::pointerMove: next_.position = e.position; break;
        case T::tap:
            // Written straight into the published state, so it has to follow this frame's onInput,
            // which would overwrite it. Held stays as it was, and next_ takes the position so the
            // pointer remains there next frame.
            pointer_.pressedThisFrame = true;
            pointer_.releasedThisFrame = true;
            pointer_.position = next_.position = e.position;
            break;
        case T::mouseButton: mouseButtonNow(e.button, e.down, e.position); break;
        case T::mouseMove:
            mousePositionNext_ = e.position;
            // While a finger drives the primary pointer, mouse movement leaves that pointer alone.
            if (primaryFinger_ < 0) next_.position = e.position;
            break;
        case T::touchDown: touchDownNow(e.finger, e.position); break;
        case T::touchMove: touchMoveNow(e.finger, e.position); break;
        case T::touchUp: touchUpNow(e.finger, e.position); break;
        case T::releaseAll: releaseAllNow(); break;
        case T::back: pendingBack_ = true; break;
        case T::wheel: wheelNext_ += e.notches; break;
        case T::screenSize: screenSize_ = e.position; break;
        // The one event whose result can be false: no presser is set, or the presser took nothing.
        case T::press: return presser_ && presser_(e.handler, e.arg);
    }
    return true;
}

void Input::downNow(Vec2 p) {
    next_.position = p;
    next_.held = true;
    pendingDown_ = true;
}

void Input::upNow(Vec2 p) {
    next_.position = p;
    next_.held = false;
    pendingUp_ = true;
}

void Input::mouseButtonNow(int button, bool down, Vec2 p) {
    // Stored before the button check, so a button outside the range still updates the mouse
    // position.
    mousePositionNext_ = p;
    if (button < 0 || button >= MouseState::kButtons) return;
    if (down) {
        pendingMouseDown_[button] = true;
    } else {
        pendingMouseUp_[button] = true;
    }
    mouseHeldNext_[button] = down;
    if (button == 0) down ? downNow(p) : upNow(p);
}

void Input::touchDownNow(long long finger, Vec2 p) {
    auto slot = std::find_if(fingers_.begin(), fingers_.end(), [](const FingerSlot& f) { return f.finger < 0; });
    if (slot == fingers_.end()) return;  // more than ten fingers: the rest are not seen
    *slot = FingerSlot{finger, true, false, false, p, p};
    // Lifted fingers keep their slot until the next onInput but do not count as down. If the
    // finger in slot 0 lifts and another lands before that, the new one takes slot 1 and becomes
    // primary.
    const bool anotherDown = std::any_of(fingers_.begin(), fingers_.end(), [&](const FingerSlot& f) {
        return f.finger >= 0 && &f != &*slot && !f.ended;
    });
    if (!anotherDown) {
        primaryFinger_ = static_cast<int>(slot - fingers_.begin());
        downNow(p);
    }
}

void Input::touchMoveNow(long long finger, Vec2 p) {
    for (int id = 0; id < static_cast<int>(fingers_.size()); ++id) {
        FingerSlot& f = fingers_[id];
        // The same platform number can sit in two slots when a finger lifts and returns within a
        // frame; skipping the ended one finds the live touch.
        if (f.finger != finger || f.ended) continue;
        f.position = p;
        f.moved = true;
        if (id == primaryFinger_) next_.position = p;
        return;
    }
}

void Input::touchUpNow(long long finger, Vec2 p) {
    for (int id = 0; id < static_cast<int>(fingers_.size()); ++id) {
        FingerSlot& f = fingers_[id];
        if (f.finger != finger || f.ended) continue;
        f.position = p;
        f.ended = true;
        if (id == primaryFinger_) {
            // No remaining finger takes over; the next primary is a touch that lands while no
            // other is down.
            primaryFinger_ = -1;
            upNow(p);
        }
        return;
    }
}

// Calls the helpers directly rather than feed, so the listener hears a single releaseAll instead
// of one event per button and finger.
void Input::releaseAllNow() {
    for (int b = 0; b < MouseState::kButtons; ++b)
        if (mouseHeldNext_[b]) mouseButtonNow(b, false, mousePositionNext_);
    for (FingerSlot& f : fingers_)
        if (f.finger >= 0 && !f.ended) touchUpNow(f.finger, f.position);
    // Catches a pointer held through pointerDown alone; a left button or primary finger released
    // above has already cleared held.
    if (next_.held) upNow(next_.position);
}

void Input::reset() {
    // The assignment below replaces every member, so what must outlast the reset is taken out
    // first. The size is put back directly, without a screenSize event.
    Picker picker = std::move(picker_);
    Vec2 size = screenSize_;
    *this = Input();
    picker_ = std::move(picker);
    screenSize_ = size;
}

Input& input() {
    // Built on the first call and shared by every caller after that.
    static Input in;
    return in;
}

}  // namespace engine::input
