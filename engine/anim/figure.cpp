/*
 * Builds a character out of scaled spheres and capsules, each fixed to one joint of the skeleton.
 * An enabled figure is in the live set and shows its part list in its object's world. Joint
 * matrices are worked out on demand from the Animator and kept until poseChanged clears posed_.
 * When the parts are to be drawn, beforeDrawn runs updatePose, which poses the joints still
 * missing and refreshes every part's mesh, matrix and colour. Both paths share joints_ and posed_,
 * so a joint posed for an attachment is not posed again for drawing.
 */
#include "engine/anim/figure.hpp"

#include <array>

#include "engine/anim/anim_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/render/render.hpp"

namespace engine::anim {
namespace {

Figure::Set& liveSet() {
    static auto* set = new Figure::Set();  // never destroyed: see MeshRenderer
    return *set;
}

// Takes 0xRRGGBB with full alpha: 0x5fb8ff gives 95/255, 184/255 and 255/255, about (0.37, 0.72,
// 1).
Color rgb(int hex) { return Color(((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, 1.0f); }

// The order is the index into the paints array in updatePose, so a new entry needs its colour at
// the same place there.
enum class Paint { Body, Skin, Legs, Shoes, Hair, Eye, Shine, Cheek, Mouth };
enum class Shape { Sphere, Capsule };

// One piece of the figure: `at` is its centre in the joint's own frame, so it swings with that
// joint.
struct PartDef {
    int joint;
    Shape shape;
    Vec3 at, size;
    Paint paint;
};

// Sizes are the part's extent (a capsule's height is its whole length). The
// face looks along +z; the eyes sit high and wide, as on a toy.
constexpr std::array<PartDef, 24> kParts{{
    {kSpine, Shape::Sphere, {0, 0.13f, 0}, {0.30f, 0.33f, 0.25f}, Paint::Body},
    {kHips, Shape::Sphere, {0, 0.02f, 0}, {0.27f, 0.17f, 0.22f}, Paint::Legs},
    {kHead, Shape::Sphere, {0, 0.2f, 0}, {0.48f, 0.43f, 0.43f}, Paint::Skin},
    {kHead, Shape::Sphere, {-0.09f, 0.22f, 0.19f}, {0.06f, 0.08f, 0.045f}, Paint::Eye},
    {kHead, Shape::Sphere, {0.09f, 0.22f, 0.19f}, {0.06f, 0.08f, 0.045f}, Paint::Eye},
    {kHead, Shape::Sphere, {-0.078f, 0.24f, 0.21f}, {0.02f, 0.02f, 0.012f}, Paint::Shine},
    {kHead, Shape::Sphere, {0.102f, 0.24f, 0.21f}, {0.02f, 0.02f, 0.012f}, Paint::Shine},
    {kHead, Shape::Sphere, {-0.15f, 0.15f, 0.165f}, {0.07f, 0.04f, 0.03f}, Paint::Cheek},
    {kHead, Shape::Sphere, {0.15f, 0.15f, 0.165f}, {0.07f, 0.04f, 0.03f}, Paint::Cheek},
    {kHead, Shape::Sphere, {0, 0.125f, 0.205f}, {0.07f, 0.028f, 0.025f}, Paint::Mouth},
    {kUpperArmL, Shape::Capsule, {0, -0.06f, 0}, {0.085f, 0.15f, 0.085f}, Paint::Body},
    {kLowerArmL, Shape::Capsule, {0, -0.055f, 0}, {0.075f, 0.13f, 0.075f}, Paint::Skin},
    {kHandL, Shape::Sphere, {0, -0.02f, 0}, {0.09f, 0.09f, 0.09f}, Paint::Skin},
    {kUpperArmR, Shape::Capsule, {0, -0.06f, 0}, {0.085f, 0.15f, 0.085f}, Paint::Body},
    {kLowerArmR, Shape::Capsule, {0, -0.055f, 0}, {0.075f, 0.13f, 0.075f}, Paint::Skin},
    {kHandR, Shape::Sphere, {0, -0.02f, 0}, {0.09f, 0.09f, 0.09f}, Paint::Skin},
    {kUpperLegL, Shape::Capsule, {0, -0.07f, 0}, {0.1f, 0.16f, 0.1f}, Paint::Legs},
    {kLowerLegL, Shape::Capsule, {0, -0.065f, 0}, {0.09f, 0.15f, 0.09f}, Paint::Legs},
    {kFootL, Shape::Sphere, {0, -0.005f, 0.03f}, {0.1f, 0.065f, 0.15f}, Paint::Shoes},
    {kUpperLegR, Shape::Capsule, {0, -0.07f, 0}, {0.1f, 0.16f, 0.1f}, Paint::Legs},
    {kLowerLegR, Shape::Capsule, {0, -0.065f, 0}, {0.09f, 0.15f, 0.09f}, Paint::Legs},
    {kFootR, Shape::Sphere, {0, -0.005f, 0.03f}, {0.1f, 0.065f, 0.15f}, Paint::Shoes},
    // Hair over the crown and the back of the head, with a curl on top.
    {kHead, Shape::Sphere, {0, 0.255f, -0.04f}, {0.5f, 0.37f, 0.46f}, Paint::Hair},
    {kHead, Shape::Sphere, {0.03f, 0.44f, 0.0f}, {0.1f, 0.08f, 0.1f}, Paint::Hair},
}};

// The part's own placement on its joint: the unit meshes (a sphere 1
// across, a capsule 1 across and 2 long) scaled to the part's size.
struct Placement {
    Vec3 at, scale;
};
// Worked out once and shared by all figures, since the table is constant; entry i belongs to
// kParts[i].
const std::array<Placement, kParts.size()>& placements() {
    static const auto list = [] {
        std::array<Placement, kParts.size()> p;
        for (std::size_t i = 0; i < kParts.size(); ++i) {
            Vec3 s = kParts[i].size;
            // The capsule mesh is already 2 long, so a height of 0.15 needs a y scale of 0.075.
            if (kParts[i].shape == Shape::Capsule) s.y *= 0.5f;
            p[i] = {kParts[i].at, s};
        }
        return p;
    }();
    return list;
}

// m * translate(at) * scale(s), without the two full products.
Mat4 placed(const Mat4& m, const Placement& p) {
    // Scaling stretches the three axis columns; the shift is m applied to the point `at`. This
    // holds because translate(at) leaves the axes alone.
    return Mat4(m[0] * p.scale.x, m[1] * p.scale.y, m[2] * p.scale.z, m[0] * p.at.x + m[1] * p.at.y + m[2] * p.at.z + m[3]);
}

}  // namespace

Figure::Figure()
    : skinColor(rgb(0xffd7b5)),
      legColor(rgb(0x4a4f8c)),
      shoeColor(rgb(0x3a3550)),
      hairColor(rgb(0x7a4a32)),
      color_(rgb(0x5fb8ff)) {
    // Posing waits until the parts are drawn, so an undrawn figure skips the part work.
    parts_.beforeDrawn = [this] { updatePose(); };
}

// A copy finds its own Animator (the original's belongs to the original's tree).
Figure::Figure(const Figure& other)
    : Component(other),
      material(other.material),
      skinColor(other.skinColor),
      legColor(other.legColor),
      shoeColor(other.shoeColor),
      hairColor(other.hairColor),
      color_(other.color_),
      joints_(other.joints_),
      parts_(other.parts_) {
    // The callback captures `this`, so the copy needs its own; one taken over from the original
    // would pose the original instead. posed_ is not copied either and starts at 0, so the copied
    // joints are worked out afresh.
    parts_.beforeDrawn = [this] { updatePose(); };
}

Figure::~Figure() { liveSet().remove(this); }

void Figure::describe(TypeBuilder<Figure>& t) {
    t.customField("material", render::kMaterialKind, &Figure::material);
    t.field("color", &Figure::color_);
    t.field("skinColor", &Figure::skinColor);
    t.field("legColor", &Figure::legColor);
    t.field("shoeColor", &Figure::shoeColor);
    t.field("hairColor", &Figure::hairColor);
}

// Clearing the posed bits last drops the matrices frozen by onDisable, so the figure takes up its
// Animator's present pose.
void Figure::onEnable() {
    liveSet().add(this);
    parts_.show(object().world());
    AnimationSystem::ensureInstalled(object().world());
    poseChanged();
}

// Posing every joint sets all fifteen bits, so later calls to jointMatrix return these stored
// matrices even if the Animator moves on, until poseChanged clears them.
void Figure::onDisable() {
    // Out of the animation step the pose stays as it is now.
    for (int j = 0; j < kJointCount; ++j) jointMatrix(j);
    liveSet().remove(this);
    parts_.hide();
}

const Figure::Set& Figure::live() { return liveSet(); }

// Searches from the figure's own object up to the root and keeps the first hit. A failed search is
// not remembered, so an Animator that turns up later is still found; once one is kept, a nearer
// one added afterwards is not looked for.
Animator* Figure::animator() const {
    if (Animator* a = animator_.get()) return a;
    for (Object* o = &object(); o; o = o->parent()) {
        if (Animator* a = o->getComponent<Animator>()) {
            animator_ = a;
            return a;
        }
    }
    return nullptr;
}

// Poses the joint and whatever is missing above it, then marks it. From posed_ = 0, asking for
// kHandL (5) recurses through 4, 3 and 1 to 0 and leaves bits 0, 1, 3, 4 and 5 set, which is 59;
// asking for kHead (2) next finds the spine ready and poses one joint. The reference points into
// joints_, so its contents change when the joint is posed again.
const Mat4& Figure::jointMatrix(int joint) const {
    const std::uint32_t bit = 1u << joint;
    if (posed_ & bit) return joints_[joint];
    // The parent must come first, because poseJoint reads its matrix from joints_.
    if (const int parent = jointParent(joint); parent >= 0) jointMatrix(parent);
    const Animator* a = animator();
    if (a) poseJoint(a->jointRotation(joint), joint == kHips ? a->hipsOffset() : Vec3(0.0f), joint, joints_);
    else poseJoint(Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(0.0f), joint, joints_);
    posed_ |= bit;
    return joints_[joint];
}

Mat4 Figure::jointWorldMatrix(int joint) const { return object().worldMatrix() * jointMatrix(joint); }

void Figure::updatePose() {
    if (const Animator* a = animator()) a->pose();  // every joint: the whole pose at once
    // Fills every entry of joints_, which the loop below reads directly without looking at posed_.
    for (int j = 0; j < kJointCount; ++j) jointMatrix(j);

    static const render::MeshPtr sphere = render::meshes().find("sphere");
    static const render::MeshPtr capsule = render::meshes().find("capsule");
    const auto& local = placements();
    // In the order of Paint. It is built on each call, so a changed colour shows at the next draw
    // without any notice to the parts.
    const Color paints[] = {color_, skinColor, legColor, shoeColor, hairColor, rgb(0x2b2233), Color(1.0f), rgb(0xff9fb0), rgb(0x9b3b4f)};
    parts_.material = material;
    parts_.parts.resize(kParts.size());
    // Each joint into the world once; the parts on it only scale and shift that.
    const Mat4& world = object().worldMatrix();
    // The 24 parts sit on 15 joints, ten of them on the head, so this takes 15 full matrix
    // products instead of 24.
    JointMatrices inWorld;
    for (int j = 0; j < kJointCount; ++j) inWorld[j] = world * joints_[j];
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        render::PartList::Part& p = parts_.parts[i];
        p.mesh = kParts[i].shape == Shape::Sphere ? sphere : capsule;
        p.model = placed(inWorld[kParts[i].joint], local[i]);
        p.color = paints[static_cast<int>(kParts[i].paint)];
    }
}

}  // namespace engine::anim
