/*
 * Stores surface colours by property name and keeps materials in a list searched by name, which a
 * JSON file can replace as a whole. Loading checks the document entry by entry, moving a location
 * marker along so that a failure names the material and field being read. New materials gather in
 * a local list and reach the library only after the last entry passes. Lookups hand out shared
 * pointers, so a material already held outlives a reload but is no longer the one the library
 * finds.
 */
#include "engine/render/material.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/content/json_file.hpp"

namespace engine::render {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Material.

Material::Material(std::string name) : name_(std::move(name)) {}

// The two built-in names go to their own members; other names are searched in order and
// overwritten in place, so a name is stored once.
void Material::setColor(std::string_view property, const Color& color) {
    if (property == kColor) {
        color_ = color;
    } else if (property == kEmissionColor) {
        emission_ = color;
        // Setting emission to black still counts as set: hasColor then returns true, though color
        // reads the same as before.
        hasEmission_ = true;
    } else {
        for (auto& [n, c] : others_) {
            if (n == property) {
                c = color;
                return;
            }
        }
        // The name is copied because the caller's view may not outlive the call.
        others_.emplace_back(std::string(property), color);
    }
}

Color Material::color(std::string_view property) const {
    if (property == kColor) return color_;
    if (property == kEmissionColor) return emission_;
    for (const auto& [n, c] : others_)
        if (n == property) return c;
    // A stored colour can equal this fallback, so only hasColor tells an absent property from one
    // set to zero.
    return Color(0.0f);
}

bool Material::hasColor(std::string_view property) const {
    if (property == kColor) return true;
    if (property == kEmissionColor) return hasEmission_;
    return std::any_of(others_.begin(), others_.end(), [&](const auto& e) { return e.first == property; });
}

// ---------------------------------------------------------------------------
// Library.

MaterialPtr MaterialLibrary::find(std::string_view name) const {
    for (const auto& m : materials_)
        if (m->name() == name) return m;
    return nullptr;
}

MaterialPtr MaterialLibrary::add(std::string name) {
    // An existing material comes back with its current settings, not reset to defaults. The search
    // must finish before the name is moved from below.
    if (MaterialPtr m = find(name)) return m;
    materials_.push_back(std::make_shared<Material>(std::move(name)));
    return materials_.back();
}

std::vector<std::string> MaterialLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& m : materials_) out.push_back(m->name());
    return out;
}

namespace {

// Where a value of the materials file sits: "material \"Clay\", field \"rim\"".
void locateAt(content::FileContext& ctx, const std::string& material, std::size_t index, const std::string& field) {
    // Until the name is known the entry goes by its zero-based index, so the first one shows as
    // "material 0".
    ctx.where = material.empty() ? "material " + std::to_string(index) : "material \"" + material + "\"";
    if (!field.empty()) ctx.where += ", field \"" + field + "\"";
}

float unitFloat(const json& v, const content::FileContext& ctx) {
    const float f = content::readFloat(v, ctx);
    // Both ends are allowed: 0 and 1 pass, 1.5 fails.
    if (f < 0.0f || f > 1.0f) ctx.fail("expected a number in 0..1, got " + content::snippet(v));
    return f;
}

}  // namespace

void MaterialLibrary::loadFile(const std::filesystem::path& file, const std::string& displayName) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {  // a broken link is not a missing file
        materials_.clear();
        return;
    }
    const json doc = content::readJsonFile(file, displayName);
    content::FileContext ctx(displayName);
    // The order of the tests matters: indexing a const document by a key it lacks is undefined, so
    // contains comes before the lookup.
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("materials") || !doc["materials"].is_array())
        ctx.fail("a materials file is {\"materials\": [...]}, got " + content::snippet(doc));

    std::vector<MaterialPtr> loaded;
    std::set<std::string, std::less<>> seen;
    const json& list = doc["materials"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& m = list[i];
        locateAt(ctx, "", i, "");
        if (!m.is_object()) ctx.fail("expected a material {\"name\": ..., ...}, got " + content::snippet(m));
        if (!m.contains("name")) ctx.fail("a material needs a \"name\"");
        locateAt(ctx, "", i, "name");
        const std::string name = content::readString(m["name"], ctx);
        if (name.empty()) ctx.fail("a material name is not empty");
        // From here messages carry the name, so a second "Clay" is reported as material "Clay",
        // field "name".
        locateAt(ctx, name, i, "name");
        if (!seen.insert(name).second) ctx.fail("the material name \"" + name + "\" is taken twice in this file");
        auto mat = std::make_shared<Material>(name);
        for (auto it = m.begin(); it != m.end(); ++it) {
            const std::string& key = it.key();
            locateAt(ctx, name, i, key);
            const json& v = *it;
            // Already read above; without this skip it would fall through to the unknown-field
            // failure.
            if (key == "name") continue;
            if (key == "color") mat->setColor(Material::kColor, content::readColor(v, ctx));
            else if (key == "emission") mat->setColor(Material::kEmissionColor, content::readColor(v, ctx));
            else if (key == "unlit") mat->unlit = content::readBool(v, ctx);
            else if (key == "transparent") mat->transparent = content::readBool(v, ctx);
            else if (key == "smoothness") mat->smoothness = unitFloat(v, ctx);
            else if (key == "rim") mat->rim = unitFloat(v, ctx);
            else ctx.fail("unknown field (a material has color, emission, unlit, transparent, smoothness, rim)");
        }
        loaded.push_back(std::move(mat));
    }
    // Reached only when no entry failed, which is what keeps the previous materials after an
    // error.
    materials_ = std::move(loaded);
}

MaterialLibrary& materials() {
    // Built on the first call and shared by later callers.
    static MaterialLibrary library;
    return library;
}

void loadMaterials(const std::filesystem::path& contentDir) {
    materials().loadFile(contentDir / "materials.json", content::shownPath(contentDir, "materials.json"));
}

}  // namespace engine::render
