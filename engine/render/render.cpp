/*
 * Connects the module's components to content loading. registerTypes() gives the content system a
 * parser for each custom kind and then registers the component types. The parsers run later, as
 * fields are read, and write their result through an untyped pointer to the field. Names are
 * resolved to meshes and materials at that moment, not when drawing.
 */
#include "engine/render/render.hpp"

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"

namespace engine::render {
namespace {

// {"cube", "quad"} gives "cube, quad"; an empty list gives an empty string.
std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

void parseMesh(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    auto& mesh = *static_cast<MeshPtr*>(field);
    // The cast is unchecked, so a field declared with this kind must really be a MeshPtr.
    if (v.is_null()) {
        mesh = nullptr;
        return;
    }
    const std::string name = content::readString(v, ctx);
    mesh = meshes().find(name);
    // By now the field is already null, and the message lists the valid names.
    if (!mesh) ctx.fail("unknown mesh \"" + name + "\" (the meshes are " + joinedNames(meshes().names()) + ")");
}

void parseMaterial(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    auto& material = *static_cast<MaterialPtr*>(field);
    if (v.is_null()) {
        material = nullptr;
        return;
    }
    const std::string name = content::readString(v, ctx);
    material = materials().find(name);
    if (material) return;
    const auto known = materials().names();
    ctx.fail("unknown material \"" + name + "\"" +
             (known.empty() ? std::string(" (no materials are loaded: is materials.json in the content folder?)")
                            : " (the materials are " + joinedNames(known) + ")"));
}

void parseOptionalColor(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    auto& color = *static_cast<std::optional<Color>*>(field);
    // Null empties the optional, which stays distinct from every colour, black and transparent
    // included.
    if (v.is_null()) color.reset();
    else color = content::readColor(v, ctx);
}

}  // namespace

void registerTypes() {
    content::registerCustomKind(kMeshKind, parseMesh);
    content::registerCustomKind(kMaterialKind, parseMaterial);
    content::registerCustomKind(kOptionalColorKind, parseOptionalColor);
    registerType<MeshRenderer>("MeshRenderer");
    registerType<Camera>("Camera");
    registerType<DirectionalLight>("DirectionalLight");
    registerType<RenderSettings>("RenderSettings");
    registerParticleTypes();
}

}  // namespace engine::render
