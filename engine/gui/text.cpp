/*
 * Checks alignment names against one table and turns them into per-axis factors. A name arrives
 * through setAlignment or straight from content into the field, which onCreate checks afterwards.
 * Both ways replace an unknown name with "center" and log a warning.
 */
#include "engine/gui/text.hpp"

#include <array>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine::gui {
namespace {

struct AlignmentName {
    std::string_view name;
    Vec2 factors;
};
// Names for one side centre the other axis: "left" is {0, 0.5}. A new entry needs the array size
// raised and its name added to kAlignmentList, which the warnings print.
constexpr std::array<AlignmentName, 9> kAlignments{{
    {"center", {0.5f, 0.5f}},
    {"left", {0.0f, 0.5f}},
    {"right", {1.0f, 0.5f}},
    {"top", {0.5f, 1.0f}},
    {"bottom", {0.5f, 0.0f}},
    {"topLeft", {0.0f, 1.0f}},
    {"topRight", {1.0f, 1.0f}},
    {"bottomLeft", {0.0f, 0.0f}},
    {"bottomRight", {1.0f, 0.0f}},
}};
constexpr std::string_view kAlignmentList =
    "center, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight";

const AlignmentName* findAlignment(std::string_view name) {
    for (const auto& a : kAlignments)
        if (a.name == name) return &a;
    return nullptr;
}

}  // namespace

bool Text::isAlignment(std::string_view alignment) { return findAlignment(alignment) != nullptr; }

void Text::setAlignment(std::string_view alignment) {
    if (isAlignment(alignment)) {
        alignment_ = alignment;
        return;
    }
    log::warn("unknown text alignment \"" + std::string(alignment) + "\" (one of " + std::string(kAlignmentList) +
              "); using center");
    alignment_ = "center";
}

Vec2 Text::alignmentFactors() const {
    const AlignmentName* a = findAlignment(alignment_);
    // The fallback covers a name from content that is read before onCreate has checked it.
    return a ? a->factors : Vec2(0.5f, 0.5f);
}

void Text::onCreate() {
    if (isAlignment(alignment_)) return;
    // Unlike setAlignment, this warning gives the object's path, so the faulty content can be
    // found.
    log::warn("unknown text alignment \"" + alignment_ + "\" on " + object().path() + " (one of " +
              std::string(kAlignmentList) + "); using center");
    alignment_ = "center";
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text);
    t.field("fontSize", &Text::fontSize);
    t.field("color", &Text::color);
    t.field("alignment", &Text::alignment_);
    t.field("bold", &Text::bold);
    t.field("overflow", &Text::overflow);
    t.field("margin", &Text::margin);
}

}  // namespace engine::gui
