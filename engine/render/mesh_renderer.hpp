#pragma once
// Draws a mesh with a material on its object.
//
// Content:  {"type": "MeshRenderer", "mesh": "roundedBox", "material": "Clay", "color": "#ff5f8f"}
//   "mesh"      a mesh of the mesh library (mesh.hpp), or null for nothing to draw
//   "material"  a material of content/materials.json, or null for plain white
//   "color"     optional: a colour of this object alone, or null
//
// The material is shared: recolouring it recolours every object that names it.
// material() gives the object its own copy, so that a change reaches only this
// object (a rival turning red); the copy starts from the shared material with
// this object's colour.
#include <cstdint>
#include <optional>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/live_set.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine::render {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    // A copy (a template instance) has its own copy of the own material, if any.
    MeshRenderer(const MeshRenderer& other);
    ~MeshRenderer() override;
    static void describe(TypeBuilder<MeshRenderer>& t);

    MeshPtr mesh;
    MaterialPtr sharedMaterial;
    std::optional<Color> colorOverride;

    // This object's own material, made on first use.
    Material& material();
    bool hasOwnMaterial() const { return own_ != nullptr; }
    // Sets "_Color" of this object's own material.
    void setColor(const Color& color) { material().setColor(Material::kColor, color); }

    // What it draws with: its own material, else the shared one (null: plain white).
    const Material* drawMaterial() const { return own_ ? own_.get() : sharedMaterial.get(); }
    Color drawColor() const;

    void onEnable() override;
    void onDisable() override;

    using Set = LiveSet<MeshRenderer, false>;
    static const Set& live();

private:
    friend Set;
    std::shared_ptr<Material> own_;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::render
