#pragma once
// A jointed figure: a cute round-headed character (head, hair, body, arms,
// legs, hands, feet, a face) drawn from the procedural meshes, posed by the
// nearest Animator on its object or an ancestor (the rest pose without one).
// The skeleton is a flat joint array (skeleton.hpp); the parts are instances
// in the batches of their meshes (a sphere head and a sphere hand share one
// draw), so a crowd of figures is a few draws.
//
// A pose is worked out for what needs it, in a window and headless alike:
// a joint (and the joints above it) when someone asks for it, the parts when
// a renderer draws them. Each animation step drops what was worked out from
// the pose before, so whoever asks always gets the pose of this frame, and a
// frame that nobody draws poses only the joints that carry attachments.
//
// Content:  {"type": "Figure", "material": "Character", "color": "#5fb8ff",
//            "skinColor": "#ffd7b5", "legColor": "#4a4f8c", "shoeColor": "#3a3550", "hairColor": "#7a4a32"}
//   "material"   how the surface shades (smoothness, rim); null for plain
//   "color"      the body: shirt and sleeves
//   "skinColor", "legColor", "shoeColor", "hairColor"  the rest of the figure
// Every colour is this figure's own: setColor recolours only this figure.
//
// The figure faces its own +z and stands 1.1 tall with its feet on y = 0.
// content/templates/figures.json puts one in "RivalFigure" and
// "DancerFigure" (see docs/ARCHITECTURE.md for their child paths).
#include <cstdint>
#include <memory>

#include "engine/anim/skeleton.hpp"
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"
#include "engine/render/material.hpp"
#include "engine/render/part_list.hpp"

namespace engine::anim {

class Animator;

class Figure : public Component {
public:
    Figure();
    Figure(const Figure& other);
    ~Figure() override;
    static void describe(TypeBuilder<Figure>& t);

    void setColor(const Color& color) { color_ = color; }
    Color color() const { return color_; }

    render::MaterialPtr material;
    Color skinColor, legColor, shoeColor, hairColor;

    // The pose of its Animator (found once, then kept) into every joint
    // matrix and the parts' world matrices, now.
    void updatePose();
    // Its Animator stepped: the joints are posed again when next asked for.
    void poseChanged() { posed_ = 0; }
    // A joint's matrix in the figure's frame, and in the world, in the pose of its Animator now.
    const Mat4& jointMatrix(int joint) const;
    Mat4 jointWorldMatrix(int joint) const;
    Animator* animator() const;

    void onEnable() override;
    void onDisable() override;

    using Set = render::LiveSet<Figure, false>;
    static const Set& live();

private:
    friend Set;
    Color color_;
    mutable Ref<Animator> animator_;
    // The joints posed since the pose last changed, one bit each.
    mutable std::uint32_t posed_ = 0;
    mutable JointMatrices joints_;
    render::PartList parts_;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::anim
