/*
 * Decides which material and colour an object draws with, and keeps the set of enabled renderers
 * that live() exposes. An own material wins over the colour override, which wins over the shared
 * material's colour. onEnable() and onDisable() move the component in and out of the set, and the
 * destructor takes it out too.
 */
#include "engine/render/mesh_renderer.hpp"

#include "engine/render/render.hpp"

namespace engine::render {
namespace {
MeshRenderer::Set& liveSet() {
    // Never destroyed, so that a component that outlives the program's statics can still leave it.
    static auto* set = new MeshRenderer::Set();
    return *set;
}
}  // namespace

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.customField("mesh", kMeshKind, &MeshRenderer::mesh);
    t.customField("material", kMaterialKind, &MeshRenderer::sharedMaterial);
    t.customField("color", kOptionalColorKind, &MeshRenderer::colorOverride);
}

MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other),
      mesh(other.mesh),
      sharedMaterial(other.sharedMaterial),
      colorOverride(other.colorOverride),
      own_(other.own_ ? std::make_shared<Material>(*other.own_) : nullptr) {}

MeshRenderer::~MeshRenderer() { liveSet().remove(this); }

Material& MeshRenderer::material() {
    // The override is copied in on the first call alone: changing colorOverride afterwards has no
    // effect on drawColor(), while setColor() still does.
    if (!own_) {
        own_ = sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
        if (colorOverride) own_->setColor(Material::kColor, *colorOverride);
    }
    return *own_;
}

Color MeshRenderer::drawColor() const {
    if (own_) return own_->mainColor();
    if (colorOverride) return *colorOverride;
    return sharedMaterial ? sharedMaterial->mainColor() : Color(1.0f);
}

void MeshRenderer::onEnable() { liveSet().add(this); }
void MeshRenderer::onDisable() { liveSet().remove(this); }
const MeshRenderer::Set& MeshRenderer::live() { return liveSet(); }

}  // namespace engine::render
