/*
 * Works out which button a press belongs to and runs the handlers bound to it. A press arrives
 * either as a pointer going down and up, which ends in click(), or through a search of the
 * hierarchy for a binding by handler name. Both routes ask clickable(), which reads the list of
 * held panels and the time since the button was enabled. Lookups by screen point walk the tree in
 * drawing order, with the point converted to the units of the canvas being walked. Reachability
 * runs that same walk at the centre of the button's own visible rect.
 */
#include "engine/gui/button.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/rect.hpp"
#include "engine/gui/scroll_view.hpp"

#include <algorithm>

namespace engine::gui {

// pressed_ and shownAt_ are not copied and start at false and 0. A setting added to the class has
// to be added here too, or copies lose it.
Button::Button(const Button& other)
    : Component(other), interactable(other.interactable), onClick(other.onClick), armDelay(other.armDelay) {}

namespace {

// Refs instead of plain pointers, so an entry whose panel or button has been destroyed reads as
// null.
struct Hold {
    Button::HoldId id;
    Ref<Object> panel;
    Ref<Button> pressed;
};
// Few at a time (one per waiting press), and gone with their objects.
std::vector<Hold> holds;
Button* clickingNow = nullptr;

// Climbs from the object through its ancestors, so one held panel blocks the buttons at any depth
// below it.
bool onHeldPanel(const Object& o) {
    if (holds.empty()) return false;
    for (const Object* at = &o; at; at = at->parent())
        for (const Hold& h : holds)
            if (h.panel.get() == at) return true;
    return false;
}

}  // namespace

bool Button::clickable() const {
    if (!interactable || !enabled() || !object().activeInHierarchy() || onHeldPanel(object())) return false;
    // armDelay is a float: 0.1f is about 0.1000000015 as a double, so without the 1e-6 of slack an
    // elapsed time of exactly 0.1 would still be refused.
    return armDelay <= 0 || world().time().unscaledTime - shownAt_ >= armDelay - 1e-6;
}

void Button::onEnable() { shownAt_ = world().time().unscaledTime; }

Button* Button::clicking() { return clickingNow; }

// The climb stops below the object with the Canvas, or below the root: for Canvas/Menu/Row/Button
// the panel is Menu. Ids count up from 1, and the caller keeps its id for release().
Button::HoldId Button::holdPanel(Button& pressed) {
    static HoldId last = 0;
    // The panel: the topmost object under the canvas that holds the button.
    Object* panel = &pressed.object();
    while (panel->parent() && !panel->parent()->getComponent<Canvas>() && panel->parent()->parent()) panel = panel->parent();
    std::erase_if(holds, [](const Hold& h) { return !h.panel; });
    holds.push_back({++last, Ref<Object>(panel), Ref<Button>(&pressed)});
    return last;
}

void Button::release(HoldId hold) {
    // Releasing an id that is already gone removes no live hold; entries with a dead panel are
    // swept out on the way.
    std::erase_if(holds, [&](const Hold& h) { return h.id == hold || !h.panel; });
}

bool Button::waiting() const {
    // One button may have several holds, and it waits until the last of them is released.
    for (const Hold& h : holds)
        if (h.pressed.get() == this) return true;
    return false;
}

void Button::pointerDown() { pressed_ = clickable(); }

bool Button::pointerUp(bool inside) {
    // The flag is cleared before click() runs, so handlers already see the button as up. click()
    // asks clickable() again, so a button that became blocked during the press does nothing.
    const bool wasPressed = pressed_;
    pressed_ = false;
    return wasPressed && inside && click();
}

bool Button::click() {
    if (!clickable()) return false;
    // A handler may change the bindings (or hide this button); run the ones
    // the click started with.
    const std::vector<HandlerBinding> bindings = onClick;
    // A handler may click another button in code. Saving the outer one makes clicking() name the
    // right button again once the inner click returns.
    Button* const outer = clickingNow;
    clickingNow = this;
    for (const HandlerBinding& b : bindings) b.invoke();
    clickingNow = outer;
    return true;
}

// Without this, a press begun before the button was disabled could still end as a click after it
// is enabled again.
void Button::onDisable() { pressed_ = false; }

namespace {

// An inactive object ends the descent, so its whole subtree is skipped.
void collectClickable(Object& o, std::vector<Button*>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (auto* b = dynamic_cast<Button*>(c.get()); b && b->clickable()) out.push_back(b);
    for (std::size_t i = 0; i < o.childCount(); ++i) collectClickable(*o.child(i), out);
}

template <class Match>
Button* firstBound(World& world, Match&& match) {
    for (Button* b : Button::clickableButtons(world))
        for (const HandlerBinding& binding : b->onClick)
            if (match(binding)) return b;
    return nullptr;
}

// The canvas a walk is inside, with the pointer in its units.
struct CanvasFrame {
    const Object* root;
    Vec2 point;
    Vec2 size;
};

struct Hit {
    Object* object = nullptr;
    const Object* canvasRoot = nullptr;
};

// A Button that is not interactable still counts as a target, so it takes the tap instead of
// letting it through to what lies behind.
bool isHitTarget(const Object& o) {
    for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (dynamic_cast<const Button*>(c.get())) return true;
        if (auto* image = dynamic_cast<const Image*>(c.get()); image && image->raycastTarget) return true;
    }
    return false;
}

// Visits in drawing order, so the last hit found is the top-most.
void hitIn(Object& o, const CanvasFrame* frame, Vec2 screenPoint, Vec2 screenSize, Hit& hit) {
    if (!o.activeInHierarchy()) return;
    // Lives as long as this call, which outlasts the recursion below that points to it. A nested
    // canvas replaces the outer frame for its own subtree.
    CanvasFrame own;
    if (const Canvas* canvas = o.getComponent<Canvas>()) {
        if (!canvas->enabled()) return;  // nothing under it is drawn
        own = {&o, canvas->screenToCanvas(screenPoint, screenSize), canvas->canvasSize(screenSize)};
        frame = &own;
    }
    if (frame) {
        if (const Rect* rect = o.getComponent<Rect>();
            rect && isHitTarget(o) && rect->contains(frame->point, frame->size))
            hit = {&o, frame->root};
    }
    // A scrolling list's items are reached only through its viewport.
    if (frame && o.getComponent<ScrollView>()) {
        // This test comes after the list itself was tried as a target, so only the descent into
        // its children is cut off.
        const Rect* viewport = o.getComponent<Rect>();
        if (viewport && !viewport->contains(frame->point, frame->size)) return;
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) hitIn(*o.child(i), frame, screenPoint, screenSize, hit);
}

}  // namespace

std::vector<Button*> Button::clickableButtons(World& world) {
    std::vector<Button*> out;
    for (Object* root : world.roots()) collectClickable(*root, out);
    return out;
}

Button* Button::findBound(World& world, std::string_view handler) {
    return firstBound(world, [&](const HandlerBinding& b) { return b.handler == handler; });
}

Button* Button::findBound(World& world, std::string_view handler, const HandlerArgValue& arg) {
    return firstBound(world, [&](const HandlerBinding& b) { return b.handler == handler && b.argument() == arg; });
}

// Uses the visible part of the rect: a row 100 high with 40 showing is tapped in the middle of
// those 40. Holds and the arm delay are not looked at here; the searches get that from
// clickableButtons().
bool Button::reachable(World& world, Vec2 screenSize) const {
    const std::optional<ScreenArea> r = screenRect(screenSize);
    if (!r || r->width <= 0 || r->height <= 0) return false;
    return hit(world, {r->x + r->width * 0.5f, r->y + r->height * 0.5f}, screenSize) == this;
}

Button* Button::findReachable(World& world, Vec2 screenSize, std::string_view handler, const HandlerArgValue* arg) {
    for (Button* b : Button::clickableButtons(world))
        for (const HandlerBinding& binding : b->onClick)
            if (binding.handler == handler && (!arg || binding.argument() == *arg) && b->reachable(world, screenSize))
                return b;
    return nullptr;
}

Object* Button::topTarget(World& world, Vec2 screenPoint, Vec2 screenSize) {
    Hit top;
    for (Object* root : world.roots()) hitIn(*root, nullptr, screenPoint, screenSize, top);
    return top.object;
}

Button* Button::hit(World& world, Vec2 screenPoint, Vec2 screenSize) {
    Hit top;
    for (Object* root : world.roots()) hitIn(*root, nullptr, screenPoint, screenSize, top);
    for (Object* o = top.object; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* b = dynamic_cast<Button*>(c.get());
            // The first enabled button on the way up decides. If it is not interactable the result
            // is null, and no button further up gets the press.
            if (b && b->enabled()) return b->interactable ? b : nullptr;
        }
        if (o == top.canvasRoot) break;
    }
    return nullptr;
}

std::optional<ScreenArea> Button::screenRect(Vec2 screenSize) const {
    const Rect* rect = object().getComponent<Rect>();
    const Canvas* canvas = nullptr;
    for (const Object* o = &object(); o && !canvas; o = o->parent()) canvas = o->getComponent<Canvas>();
    if (!rect || !canvas) return std::nullopt;
    const RectF r = rect->canvasRect(canvas->canvasSize(screenSize));
    // Canvas y grows upward, so the rect's top edge is r.y + r.height, which becomes the smaller y
    // on the screen.
    const Vec2 topLeft = canvas->canvasToScreen({r.x, r.y + r.height}, screenSize);
    const Vec2 bottomRight = canvas->canvasToScreen({r.x + r.width, r.y}, screenSize);
    // Within a scrolling list, only the part in its viewport.
    return ScrollView::cutToViewports(
        object(), ScreenArea{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y}, screenSize);
}

std::vector<Button::Reachable> Button::allReachable(World& world, Vec2 screenSize) {
    std::vector<Reachable> out;
    for (Button* b : clickableButtons(world)) {
        // The dereference holds because reachable() is true only when screenRect() gave a rect.
        if (b->reachable(world, screenSize)) out.push_back({b, *b->screenRect(screenSize)});
    }
    return out;
}

Button* Button::within(Object& control) {
    if (Button* b = control.getComponent<Button>()) return b;
    for (std::size_t i = 0; i < control.childCount(); ++i)
        if (Button* b = within(*control.child(i))) return b;
    return nullptr;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable);
    t.field("armDelay", &Button::armDelay, FieldRule::NonNegative);
    t.field("onClick", &Button::onClick);
}

}  // namespace engine::gui
