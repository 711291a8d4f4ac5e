#pragma once
// Buttons: bound handlers run on a click; the pressed state is kept for
// drawing. Also the two ways a press finds its button: by the handler it is
// bound to (scripted input) and by a point on the screen (pointer input).
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/screen_area.hpp"
#include "engine/core/types.hpp"

namespace engine {
class World;
}

namespace engine::gui {

class Button : public Component {
public:
    Button() = default;
    // A copy has the same settings and bindings but is not held down.
    Button(const Button& other);

    bool interactable = true;
    std::vector<HandlerBinding> onClick;
    // Seconds (unscaled) from the moment the button appears until it takes a
    // press: a tap meant for what was there before does not land on it.
    float armDelay = 0;

    // Active in the hierarchy, enabled and interactable, shown for its arm
    // delay, and not on a panel that waits for an answer.
    bool clickable() const;

    // Held down by the pointer (for drawing).
    bool pressed() const { return pressed_; }
    // The pointer went down on this button: it is held while clickable.
    void pointerDown();
    // The pointer went up, inside the button or not. A press that ends inside
    // is a click; returns whether the click ran.
    bool pointerUp(bool inside);

    // Runs every binding, in order, when clickable; false (and nothing runs)
    // otherwise. A binding that fails logs and the rest still run.
    bool click();

    // Every clickable button, in hierarchy order over the loaded scenes (an
    // object's buttons before its children's).
    static std::vector<Button*> clickableButtons(World& world);
    // The first of them that has a binding to this handler name (with this
    // argument, when one is given: 1 finds a binding whose "arg" is 1, "adFail"
    // one whose "arg" is "adFail"); nullptr when there is none.
    static Button* findBound(World& world, std::string_view handler);
    static Button* findBound(World& world, std::string_view handler, const HandlerArgValue& arg);
    // The same among the buttons a finger could press: a tap at the centre
    // of the button's rect reaches it (nothing drawn over it takes the tap).
    static Button* findReachable(World& world, Vec2 screenSize, std::string_view handler,
                                 const HandlerArgValue* arg = nullptr);
    // A tap at the centre of this button's rect on a screen of this size reaches it.
    bool reachable(World& world, Vec2 screenSize) const;

    // The button a pointer at this screen point (pixels, y down from the
    // top-left) would press, or nullptr. Only what an active, enabled Canvas
    // draws counts. The hit is the last-drawn object (later siblings and
    // children over parents) whose Rect contains the point and that is a hit
    // target: it holds an enabled Button, or an enabled Image with
    // raycastTarget set. So a panel's background image covers the buttons
    // drawn before it, and a button's icon passes the press to the button.
    // From the hit object the press goes to the nearest enabled Button on it
    // or its ancestors within the canvas; that button is returned when it is
    // interactable. Within a ScrollView, only points in its viewport reach
    // its items.
    static Button* hit(World& world, Vec2 screenPoint, Vec2 screenSize);
    // The top-most hit target under the point (the object hit() starts
    // from), whether or not a button takes the press; nullptr for none.
    static Object* topTarget(World& world, Vec2 screenPoint, Vec2 screenSize);
    // The button of a control: on the object itself, else the first in its
    // subtree (a ring whose face is the button); nullptr when there is none.
    static Button* within(Object& control);

    // Where this button is on the screen (window pixels, y down): its Rect
    // laid out in its canvas, cut to the viewport of a scrolling list it is
    // in; nothing when it is on no canvas or has no Rect.
    std::optional<ScreenArea> screenRect(Vec2 screenSize) const;
    // The buttons a tap could reach now, each with its rect: every clickable
    // button on a canvas that a tap at the middle of its rect lands on.
    struct Reachable {
        Button* button;
        ScreenArea rect;
    };
    static std::vector<Reachable> allReachable(World& world, Vec2 screenSize);

    // The button whose click is running now (its handlers are being called),
    // or nullptr: a handler called from code has no button.
    static Button* clicking();
    // A panel waiting for an answer that a press asked for: until release,
    // no button on the panel of `pressed` (its canvas's child that holds it)
    // takes a press, and `pressed` is drawn held down.
    using HoldId = unsigned;
    static HoldId holdPanel(Button& pressed);
    static void release(HoldId hold);
    // This button's press waits for an answer.
    bool waiting() const;

    void onEnable() override;
    void onDisable() override;

    static void describe(TypeBuilder<Button>& t);

private:
    bool pressed_ = false;
    double shownAt_ = 0;  // unscaled time at which it last appeared
};

}  // namespace engine::gui
