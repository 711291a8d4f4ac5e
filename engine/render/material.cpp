#include "engine/render/material.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/content/library.hpp"

namespace engine::render {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Material.

Material::Material(std::string name) : name_(std::move(name)) {}

void Material::setColor(std::string_view property, const Color& color) {
    if (property == kColor) {
        color_ = color;
    } else if (property == kEmissionColor) {
        emission_ = color;
        hasEmission_ = true;
    } else {
        for (auto& [n, c] : others_) {
            if (n == property) {
                c = color;
                return;
            }
        }
        others_.emplace_back(std::string(property), color);
    }
}

Color Material::color(std::string_view property) const {
    if (property == kColor) return color_;
    if (property == kEmissionColor) return emission_;
    for (const auto& [n, c] : others_)
        if (n == property) return c;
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

// Where a value of the materials file sits, for the readers of custom_kind.hpp.
class MaterialContext final : public content::CustomContext {
public:
    explicit MaterialContext(const std::string& file) : file_(file) {}
    std::string material, field;
    int index = -1;

    std::string locate(const std::string& message) const override {
        std::string line = file_;
        if (!material.empty()) line += ": material \"" + material + "\"";
        else if (index >= 0) line += ": material " + std::to_string(index);
        if (!field.empty()) line += std::string(material.empty() && index < 0 ? ": " : ", ") + "field \"" + field + "\"";
        line += ": " + message;
        std::replace(line.begin(), line.end(), '\n', ' ');
        return line;
    }
    void objectRef(const json&, std::function<void(void*, Object*)>) override { fail("a material holds no references"); }
    void componentRef(const json&, const TypeInfo&, std::function<void(void*, Component*)>) override {
        fail("a material holds no references");
    }
    void templateRef(const json&, std::function<void(void*, Object*)>) override { fail("a material holds no references"); }

private:
    const std::string& file_;
};

std::pair<int, int> lineColumn(const std::string& text, std::size_t byte) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

float unitFloat(const json& v, const MaterialContext& ctx) {
    const float f = content::readFloat(v, ctx);
    if (f < 0.0f || f > 1.0f) ctx.fail("expected a number in 0..1, got " + content::snippet(v));
    return f;
}

}  // namespace

void MaterialLibrary::loadFile(const std::filesystem::path& file, const std::string& displayName) {
    MaterialContext ctx(displayName);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        materials_.clear();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) ctx.fail("cannot be read");
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        const auto [line, column] = lineColumn(text, e.byte);
        std::string what = e.what();
        if (auto p = what.find(": "); p != std::string::npos) what = what.substr(p + 2);
        ctx.fail("line " + std::to_string(line) + ", column " + std::to_string(column) + ": malformed JSON: " + what);
    }
    if (!doc.is_object() || doc.size() != 1 || !doc.contains("materials") || !doc["materials"].is_array())
        ctx.fail("a materials file is {\"materials\": [...]}, got " + content::snippet(doc));

    std::vector<MaterialPtr> loaded;
    std::set<std::string, std::less<>> seen;
    const json& list = doc["materials"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& m = list[i];
        ctx.material.clear();
        ctx.field.clear();
        ctx.index = static_cast<int>(i);
        if (!m.is_object()) ctx.fail("expected a material {\"name\": ..., ...}, got " + content::snippet(m));
        if (!m.contains("name")) ctx.fail("a material needs a \"name\"");
        ctx.field = "name";
        const std::string name = content::readString(m["name"], ctx);
        if (name.empty()) ctx.fail("a material name is not empty");
        ctx.material = name;
        if (!seen.insert(name).second) ctx.fail("the material name \"" + name + "\" is taken twice in this file");
        auto mat = std::make_shared<Material>(name);
        for (auto it = m.begin(); it != m.end(); ++it) {
            const std::string& key = it.key();
            ctx.field = key;
            const json& v = *it;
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
    materials_ = std::move(loaded);
}

MaterialLibrary& materials() {
    static MaterialLibrary library;
    return library;
}

void loadMaterials(const std::filesystem::path& contentDir) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(contentDir, ec).lexically_normal();
    std::string base = abs.has_filename() ? abs.filename().generic_string() : abs.parent_path().filename().generic_string();
    if (base.empty()) base = contentDir.generic_string();
    materials().loadFile(contentDir / "materials.json", base + "/materials.json");
}

}  // namespace engine::render
