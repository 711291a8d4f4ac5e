/*
 * Keeps the list of immediate-mode drawers and runs them for a pass. runImmediate makes its pass
 * the current one, and label and passScreenSize forward to it; outside a pass they do nothing and
 * return zero.
 */
#include "engine/gui/immediate.hpp"

#include <algorithm>
#include <vector>

namespace engine::gui {
namespace {

// A function's static, so it exists even when a drawer registers during static initialisation.
std::vector<ImmediateDrawer*>& drawers() {
    static std::vector<ImmediateDrawer*> list;
    return list;
}

detail::ImmediatePass* g_pass = nullptr;

}  // namespace

ImmediateDrawer::~ImmediateDrawer() { unregisterImmediate(*this); }

void registerImmediate(ImmediateDrawer& drawer) {
    if (!isImmediateRegistered(drawer)) drawers().push_back(&drawer);
}

void unregisterImmediate(ImmediateDrawer& drawer) { std::erase(drawers(), &drawer); }

bool isImmediateRegistered(const ImmediateDrawer& drawer) {
    const auto& list = drawers();
    return std::find(list.begin(), list.end(), &drawer) != list.end();
}

void label(const RectPx& rect, std::string_view text, const LabelStyle& style) {
    if (g_pass) g_pass->label(rect, text, style);
}

Vec2 passScreenSize() { return g_pass ? g_pass->screenSize() : Vec2(0.0f); }

// Column from the remainder, row from the quotient: value 5 gives 5 % 3 = 2 and 5 / 3 = 1, so (1,
// 0.5).
Vec2 anchorFactors(TextAnchor anchor) {
    const int i = static_cast<int>(anchor);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

namespace detail {

void runImmediate(ImmediatePass& pass) {
    // Restores the outer pass on every way out, exceptions included, so passes can nest.
    struct Current {
        detail::ImmediatePass* outer = g_pass;
        explicit Current(detail::ImmediatePass& p) { g_pass = &p; }
        ~Current() { g_pass = outer; }
    } current(pass);
    // A drawer may register or unregister drawers (itself too) while it draws:
    // walk a copy, and skip the ones that left meanwhile.
    const std::vector<ImmediateDrawer*> now = drawers();
    for (ImmediateDrawer* d : now)
        if (isImmediateRegistered(*d)) d->onImmediateGui();
}

}  // namespace detail
}  // namespace engine::gui
