/*
 * Reads skins.json into the list of skins that the shop and the hammer look up by number, refusing
 * anything unexpected. load calls readSkins, which calls readPart for each skin's three parts; the
 * place is written to ctx.where ahead of the checks, so a failure names the spot. The checks count
 * on ctx.fail not returning: its error ends the read, and load turns it into a problem line.
 * skins_ is assigned after the whole file has passed, so a failed load keeps the earlier skins.
 * Materials and meshes are looked up by name during the read, so they must be registered first.
 */
#include "progress/SkinCatalogue.hpp"

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/gui/shapes.hpp"

namespace {

using json = nlohmann::json;
namespace content = engine::content;

// Builds the place in steps: index 2 alone gives skin 2, and the name and the field are added once
// they are known.
void locateAt(content::FileContext& ctx, std::size_t index, const std::string& name, const std::string& field) {
    ctx.where = "skin " + std::to_string(index) + (name.empty() ? "" : " \"" + name + "\"");
    if (!field.empty()) ctx.where += ", field \"" + field + "\"";
}

SkinPart readPart(const json& skin, const std::string& part, bool isHead, content::FileContext& ctx, std::size_t index,
                  const std::string& name) {
    locateAt(ctx, index, name, part);
    // Has to come before the lookup below: on a const json, operator[] with an absent key is
    // undefined.
    if (!skin.contains(part)) ctx.fail("missing (a skin has a head, a handle and a collar)");
    const json& v = skin[part];
    if (!v.is_object()) ctx.fail("expected {\"material\": ..., ...}, got " + content::snippet(v));
    SkinPart out;
    // Required fields are checked on their own, because the loop below sees just the keys that are
    // present.
    auto need = [&](const char* field) {
        if (v.contains(field)) return;
        locateAt(ctx, index, name, part + "." + field);
        ctx.fail("missing");
    };
    if (isHead) need("mesh");
    need("material");
    // Visits each key, so a misspelt one is refused instead of ignored. A mesh on a handle or
    // collar ends up in the last branch too.
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        locateAt(ctx, index, name, part + "." + key);
        if (key == "material") {
            const std::string m = content::readString(*it, ctx);
            out.material = engine::render::materials().find(m);
            if (!out.material) ctx.fail("no material is named \"" + m + "\" (content/materials.json names them)");
        } else if (key == "color") {
            out.color = content::readColor(*it, ctx);
        } else if (key == "mesh" && isHead) {
            const std::string m = content::readString(*it, ctx);
            out.mesh = engine::render::meshes().find(m);
            if (!out.mesh) ctx.fail("no mesh is named \"" + m + "\"");
            // The shop's icon uses the mesh's name as its sprite name (see paintHammerIcon), so a
            // mesh without such a sprite is refused here.
            if (m.empty() || !engine::gui::shapes::isKnownSprite(m))
                ctx.fail("the shop cannot draw the head \"" + m + "\" (no sprite of that name)");
        } else {
            ctx.fail(isHead ? "unknown field (a head has mesh, material, color)"
                            : "unknown field (a " + part + " has material, color)");
        }
    }
    return out;
}

std::vector<Skin> readSkins(const std::filesystem::path& file, const std::string& shown) {
    content::FileContext ctx(shown);
    std::error_code ec;
    // symlink_status does not follow a link, so a link to nowhere counts as present and goes on to
    // readJsonFile. With ec passed in, a file system error does not throw.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) ctx.fail("missing: the skin shop's skins");
    const json doc = content::readJsonFile(file, shown);
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("skins") || !doc["skins"].is_array())
        ctx.fail("a skins file is {\"skins\": [...]}, got " + content::snippet(doc));
    const json& list = doc["skins"];
    std::vector<Skin> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& s = list[i];
        locateAt(ctx, i, "", "");
        if (!s.is_object()) ctx.fail("expected a skin {\"name\": ..., \"head\": ..., ...}, got " + content::snippet(s));
        Skin skin;
        locateAt(ctx, i, "", "name");
        if (!s.contains("name")) ctx.fail("missing");
        skin.name = content::readString(s["name"], ctx);
        if (skin.name.empty()) ctx.fail("a skin's name is not empty");
        // Catches extra fields; absent parts are caught by readPart below.
        for (auto it = s.begin(); it != s.end(); ++it) {
            locateAt(ctx, i, skin.name, it.key());
            if (it.key() != "name" && it.key() != "head" && it.key() != "handle" && it.key() != "collar")
                ctx.fail("unknown field (a skin has name, head, handle, collar)");
        }
        skin.head = readPart(s, "head", true, ctx, i, skin.name);
        skin.handle = readPart(s, "handle", false, ctx, i, skin.name);
        skin.collar = readPart(s, "collar", false, ctx, i, skin.name);
        out.push_back(std::move(skin));
    }
    // Without this the complaint about the count would name the last skin read, not the file as a
    // whole.
    ctx.where.clear();
    if (out.size() < static_cast<std::size_t>(kMinSkins))
        ctx.fail("holds " + std::to_string(out.size()) + " skins; the shop needs at least " + std::to_string(kMinSkins) +
                 ", since the automatic unlocks reach skin " + std::to_string(kMinSkins - 1));
    return out;
}

}  // namespace

engine::Color SkinPart::shownColor() const {
    if (color) return *color;
    return material ? material->mainColor() : engine::Color(1.0f);
}

std::vector<std::string> SkinCatalogue::load(const std::filesystem::path& contentDir) {
    try {
        skins_ = readSkins(contentDir / "skins.json", content::shownPath(contentDir, "skins.json"));
    } catch (const content::ContentError& e) {
        return {e.what()};
    }
    return {};
}

// The sign is tested before the cast, so a negative number cannot wrap to a large index. The
// pointer leads into skins_: do not keep it across load or set, which replace the vector.
const Skin* SkinCatalogue::find(int number) const {
    return number >= 0 && number < count() ? &skins_[static_cast<std::size_t>(number)] : nullptr;
}

// Built on the first call, so code that runs early, such as SkinsHandler::describe, can already
// use it.
SkinCatalogue& skinCatalogue() {
    static SkinCatalogue catalogue;
    return catalogue;
}
