#pragma once
// Materials: how a surface looks. A material is a shared asset: every object
// that names it in content draws with the same one, so recolouring it
// ("_Color") recolours them all. An object that wants a colour of its own
// gets its own copy (MeshRenderer::material()).
//
// Colours are display colours (the values a designer picks, as in "#ff7eb6");
// the renderer lights them in linear light and shows them as picked where the
// light is full.
//
// THE FILE content/materials.json
//
//   {"materials": [
//     {"name": "Clay",            a unique name, not empty
//      "color": "#ff8a5c",        "_Color"; "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1; default white
//      "emission": "#202020",     "_EmissionColor", added to the lit colour; default black
//      "unlit": false,            shown in its colour, no light
//      "transparent": false,      blended with its alpha, drawn after the solid ones
//      "smoothness": 0.3,         0..1: a broad soft highlight at 0, a small bright one at 1
//      "rim": 0.0}                0..1: a soft light on the outline
//   ]}
//
// Any other key, a wrong value or a name used twice stops the game with one
// line naming the file, the material and the field:
//   content/materials.json: material "Clay", field "smoothness": expected a number in 0..1, got 3
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/types.hpp"

namespace engine::render {

class Material {
public:
    static constexpr std::string_view kColor = "_Color";
    static constexpr std::string_view kEmissionColor = "_EmissionColor";

    explicit Material(std::string name = "Default");

    const std::string& name() const { return name_; }

    // Colour properties by name. "_Color" (white unless set) and
    // "_EmissionColor" (black unless set) are what the renderer draws with;
    // other names are kept for the game to read back. An unknown name reads
    // as transparent black.
    void setColor(std::string_view property, const Color& color);
    Color color(std::string_view property) const;
    bool hasColor(std::string_view property) const;
    const Color& mainColor() const { return color_; }
    const Color& emissionColor() const { return emission_; }

    bool unlit = false;
    bool transparent = false;
    float smoothness = 0.3f;  // 0..1
    float rim = 0.0f;         // 0..1

private:
    std::string name_;
    Color color_{1.0f};
    Color emission_{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasEmission_ = false;
    std::vector<std::pair<std::string, Color>> others_;
};

using MaterialPtr = std::shared_ptr<Material>;

// Materials by name.
class MaterialLibrary {
public:
    MaterialPtr find(std::string_view name) const;
    // Adds a new material, or returns the one of that name.
    MaterialPtr add(std::string name);
    std::vector<std::string> names() const;
    void clear() { materials_.clear(); }

    // Replaces every material with those of a materials file. Throws
    // engine::content::ContentError (naming `displayName`, the material and
    // the field) and then keeps what it had. A file that is not there leaves
    // the library empty.
    void loadFile(const std::filesystem::path& file, const std::string& displayName);

private:
    std::vector<MaterialPtr> materials_;
};

// The process-wide library that content names materials from.
MaterialLibrary& materials();

// Loads `<contentDir>/materials.json` into materials(). Content that names
// materials must be loaded after this. Throws engine::content::ContentError.
void loadMaterials(const std::filesystem::path& contentDir);

}  // namespace engine::render
