// Step 1 of loading (library_loader.hpp): every file read into its checked
// form, each value checked against its field as it is read.
#include <algorithm>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/content/json_file.hpp"
#include "engine/content/library_loader.hpp"
#include "engine/core/object.hpp"

namespace engine::content {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace detail;

namespace {

// Reads each JSON file into a FileSpec tree, going down from parseScene or parseTemplates through
// parseObject and parseComponent to parseField. Plain values are written straight into a
// default-made prototype component; references become Targets, which are looked up later, when the
// files have been read. One Where travels down with the calls: each level sets the part of the
// place it knows before a read, so a failure thrown further down says where it arose. Template
// roots and scene numbers are registered on the way, and a duplicate of either fails its file.
Target objectTarget(const json& v, const CustomContext& ctx) {
    Target t;
    // Null gives a Target of kind None, which the check passes over. An empty path is let through
    // here and refused later by findPath.
    if (v.is_null()) return t;
    if (!v.is_string()) ctx.fail("expected an object path or null, got " + snippet(v));
    t.kind = Target::Kind::Object;
    t.text = v.get<std::string>();
    return t;
}

// The type is just noted in the Target; whether the object at the path has such a component is for
// checkTarget to find out. The pointer is kept, so the TypeInfo has to outlive the spec.
Target componentTarget(const json& v, const TypeInfo& type, const CustomContext& ctx) {
    Target t;
    if (v.is_null()) return t;
    if (!v.is_string()) ctx.fail("expected the path of an object with a " + inQuotes(type.name) + " or null, got " + snippet(v));
    t.kind = Target::Kind::Component;
    t.text = v.get<std::string>();
    t.type = &type;
    return t;
}

Target templateTarget(const json& v, const CustomContext& ctx) {
    Target t;
    if (v.is_null()) return t;
    // The string test comes first because get_ref throws on any other type. Whether the template
    // exists is not asked yet, as files further down the list may still define it.
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        ctx.fail("expected a template name or null, got " + snippet(v));
    t.kind = Target::Kind::Template;
    t.text = v.get<std::string>();
    return t;
}

// The context of one field while its value is read.
class FieldContext final : public CustomContext {
public:
    // Without a spec and a field the context still serves plain values, such as a position, but
    // refuses references.
    FieldContext(Where& where, ComponentSpec* spec, const FieldInfo* field) : where_(where), spec_(spec), field_(field) {}

    // Reads the shared Where at the time of the call, so a key or item set after this context was
    // made shows in the message.
    std::string locate(const std::string& message) const override { return where_.line(message); }

    void objectRef(const json& path, std::function<void(void*, Object*)> assign) override {
        // The setter is wrapped to take an Entity, so that one CustomLink type serves all three
        // kinds of reference. The cast back is unchecked: the caller has to pass an Object, or
        // null.
        addLink(objectTarget(path, *this), [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Object*>(e)); });
    }
    void componentRef(const json& path, const TypeInfo& type, std::function<void(void*, Component*)> assign) override {
        addLink(componentTarget(path, type, *this),
                [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Component*>(e)); });
    }
    void templateRef(const json& name, std::function<void(void*, Object*)> assign) override {
        addLink(templateTarget(name, *this), [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Object*>(e)); });
    }

    // A sub-key of a compound value, for messages ("target" of a binding).
    void setKey(std::string_view key) { where_.key = key; }

private:
    void addLink(Target t, std::function<void(void*, Entity*)> assign) {
        if (!spec_ || !field_) fail("a reference cannot be given here");
        spec_->customs.push_back(CustomLink{field_, std::move(t), std::move(assign)});
    }

    Where& where_;
    ComponentSpec* spec_;
    const FieldInfo* field_;
};

// Every Ref<T> is a RefBase and nothing more, so a std::vector<Ref<T>> for a
// component type T is laid out as std::vector<Ref<Component>>. This sizes a
// component-reference array without knowing T; the handles themselves are set
// through FieldInfo::forEachRef, which does know T.
void resizeComponentRefArray(void* field, std::size_t n) {
    static_assert(sizeof(Ref<Component>) == sizeof(RefBase) && std::is_trivially_copyable_v<Ref<Component>>);
    // Replaces whatever handles the component's constructor put there, so that the array has one
    // empty handle per Target.
    static_cast<std::vector<Ref<Component>>*>(field)->assign(n, Ref<Component>());
}

const json& arrayValue(const json& v, const FieldInfo& f, const CustomContext& ctx) {
    if (!v.is_array()) ctx.fail(std::string("expected ") + fieldKindName(f.kind) + ", got " + snippet(v));
    return v;
}

// A handler binding: {"target": path, "handler": name, "arg": n or "text"}.
Target handlerTarget(const json& v, HandlerBinding& b, FieldContext& ctx) {
    static const std::string kShape = "{\"target\": path, \"handler\": name, \"arg\": integer or text}";
    if (!v.is_object()) ctx.fail("expected a handler binding " + kShape + ", got " + snippet(v));
    Target t;
    // Set before any key is read: a binding has to lead to an object, and null is no target here.
    t.kind = Target::Kind::Object;
    t.checkHandler = true;
    bool hasTarget = false, hasHandler = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        ctx.setKey(k);
        if (k == "target") {
            if (!it->is_string()) ctx.fail("expected an object path, got " + snippet(*it));
            t.text = it->get<std::string>();
            hasTarget = true;
        } else if (k == "handler") {
            if (!it->is_string() || it->get_ref<const std::string&>().empty())
                ctx.fail("expected a handler name, got " + snippet(*it));
            b.handler = it->get<std::string>();
            hasHandler = true;
        } else if (k == "arg") {
            if (it->is_string()) {
                if (it->get_ref<const std::string&>().empty()) ctx.fail("expected an integer or a text, got an empty text");
                // An argument is a text or a whole number; 2.0 is a float to the JSON library and
                // is refused.
                b.setArgument(it->get<std::string>());
            } else if (it->is_number_integer()) {
                b.setArgument(readInt(*it, ctx));
            } else {
                ctx.fail("expected an integer or a text, got " + snippet(*it));
            }
        } else {
            // Cleared first, so that the unknown key is not also shown as the place of the error.
            ctx.setKey({});
            ctx.fail("unknown key " + inQuotes(k) + " in a handler binding (it has \"target\", \"handler\" and \"arg\")");
        }
    }
    ctx.setKey({});
    if (!hasTarget) ctx.fail("the handler binding has no \"target\"");
    if (!hasHandler) ctx.fail("the handler binding has no \"handler\"");
    // The binding keeps the handler and argument for itself, and the Target gets copies for
    // checkTarget to compare with the handlers of the object found. Taken after the loop, because
    // the keys can come in any order.
    t.handler = b.handler;
    t.arg = b.argKind();
    return t;
}

void parseField(const FieldInfo& f, const json& v, ComponentSpec& spec, Where& w) {
    w.field = f.name;
    FieldContext ctx(w, &spec, &f);
    // The address is untyped and each case below casts it to the type that f.kind stands for, so
    // the kind and the member's real type have to agree.
    void* addr = f.address(*spec.proto);
    // The reference returned points into spec.refs and holds until the next refField call; each
    // case makes one call at most.
    auto refField = [&](bool isArray) -> RefField& {
        spec.refs.push_back(RefField{&f, isArray, {}});
        return spec.refs.back();
    };
    // Reads every item of an array field with `read(item, index)`.
    auto eachItem = [&](auto&& read) {
        const json& a = arrayValue(v, f, ctx);
        for (std::size_t i = 0; i < a.size(); ++i) {
            w.item = static_cast<int>(i);
            read(a[i], i);
        }
        w.item = -1;
    };
    switch (f.kind) {
        case FieldKind::Bool: *static_cast<bool*>(addr) = readBool(v, ctx); break;
        case FieldKind::Int: *static_cast<int*>(addr) = readInt(v, ctx); break;
        case FieldKind::Float: *static_cast<float*>(addr) = readFloat(v, ctx); break;
        case FieldKind::String: *static_cast<std::string*>(addr) = readString(v, ctx); break;
        case FieldKind::Vec2: *static_cast<Vec2*>(addr) = readVec2(v, ctx); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(addr) = readVec3(v, ctx); break;
        case FieldKind::Color: *static_cast<Color*>(addr) = readColor(v, ctx); break;
        // Object and component references leave the prototype's field unset; the Target stands in
        // for it until handles are set at install.
        case FieldKind::ObjectRef: refField(false).targets.push_back(objectTarget(v, ctx)); break;
        case FieldKind::ComponentRef: refField(false).targets.push_back(componentTarget(v, *f.refType, ctx)); break;
        case FieldKind::TemplateRef: {
            Target t = templateTarget(v, ctx);
            // The name is stored in the prototype as well. For null it is empty, like the Target's
            // text.
            static_cast<TemplateRef*>(addr)->name = t.text;
            refField(false).targets.push_back(std::move(t));
            break;
        }
        case FieldKind::Handler: {
            auto& b = *static_cast<HandlerBinding*>(addr);
            Target t = handlerTarget(v, b, ctx);
            refField(false).targets.push_back(std::move(t));
            break;
        }
        case FieldKind::IntArray: {
            auto& out = *static_cast<std::vector<int>*>(addr);
            // Content replaces the defaults a constructor may have put in the array, it does not
            // add to them.
            out.clear();
            eachItem([&](const json& e, std::size_t) { out.push_back(readInt(e, ctx)); });
            break;
        }
        case FieldKind::FloatArray: {
            auto& out = *static_cast<std::vector<float>*>(addr);
            out.clear();
            eachItem([&](const json& e, std::size_t) { out.push_back(readFloat(e, ctx)); });
            break;
        }
        case FieldKind::StringArray: {
            auto& out = *static_cast<std::vector<std::string>*>(addr);
            out.clear();
            eachItem([&](const json& e, std::size_t) { out.push_back(readString(e, ctx)); });
            break;
        }
        case FieldKind::ColorArray: {
            auto& out = *static_cast<std::vector<Color>*>(addr);
            out.clear();
            eachItem([&](const json& e, std::size_t) { out.push_back(readColor(e, ctx)); });
            break;
        }
        case FieldKind::ObjectRefArray: {
            auto& out = *static_cast<std::vector<Ref<Object>>*>(addr);
            RefField& rf = refField(true);
            eachItem([&](const json& e, std::size_t) { rf.targets.push_back(objectTarget(e, ctx)); });
            // One empty handle per item, nulls included, so that handle i and Target i belong
            // together.
            out.assign(rf.targets.size(), Ref<Object>());
            break;
        }
        case FieldKind::ComponentRefArray: {
            RefField& rf = refField(true);
            eachItem([&](const json& e, std::size_t) { rf.targets.push_back(componentTarget(e, *f.refType, ctx)); });
            resizeComponentRefArray(addr, rf.targets.size());
            break;
        }
        case FieldKind::TemplateRefArray: {
            auto& out = *static_cast<std::vector<TemplateRef>*>(addr);
            RefField& rf = refField(true);
            eachItem([&](const json& e, std::size_t) { rf.targets.push_back(templateTarget(e, ctx)); });
            out.assign(rf.targets.size(), TemplateRef());
            for (std::size_t i = 0; i < out.size(); ++i) out[i].name = rf.targets[i].text;
            break;
        }
        case FieldKind::HandlerArray: {
            auto& out = *static_cast<std::vector<HandlerBinding>*>(addr);
            const json& a = arrayValue(v, f, ctx);
            // Sized before the items are read, because handlerTarget writes the handler and
            // argument straight into out[i]. That is why the array test is made here, ahead of the
            // one in eachItem.
            out.assign(a.size(), HandlerBinding());
            RefField& rf = refField(true);
            eachItem([&](const json& e, std::size_t i) { rf.targets.push_back(handlerTarget(e, out[i], ctx)); });
            break;
        }
        case FieldKind::Custom: {
            const CustomParser* parser = findCustomKind(f.customKind);
            if (!parser) ctx.fail("no loader knows the value kind " + inQuotes(f.customKind));
            try {
                (*parser)(v, addr, ctx);
            } catch (const ContentError&) {
                // A ContentError has its place in the text already and passes unchanged; other
                // standard exceptions from the parser get the place added by ctx.fail.
                throw;
            } catch (const std::exception& e) {
                ctx.fail(e.what());
            }
            break;
        }
    }
    checkRule(f.rule, v, ctx);  // the kind is right by now: the value itself
    w.field = {};
}

void parseComponent(const json& j, ComponentSpec& spec, Where& w) {
    if (!j.is_object()) w.fail("expected a component {\"type\": name, ...}, got " + snippet(j));
    auto typeIt = j.find("type");
    if (typeIt == j.end()) w.fail("a component has no \"type\"");
    if (!typeIt->is_string()) w.fail("a component's \"type\" is a type name, got " + snippet(*typeIt));
    const std::string& typeName = typeIt->get_ref<const std::string&>();
    w.component = typeName;
    const TypeInfo* type = findType(typeName);
    if (!type) w.fail("unknown component type");
    // create is used just below, clone when the content is installed, so a type lacking either is
    // refused before an install needs it.
    if (!type->create || !type->clone)
        w.fail("this component type cannot be made from content (it needs a default and a copy constructor)");
    spec.type = type;
    // Starts from the type's defaults, so a field the content leaves out keeps its default.
    spec.proto = type->create();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k == "type") continue;
        // Handled ahead of findField, since it goes through setEnabled and not through a
        // FieldInfo; a context without a spec and field is enough for it.
        if (k == "enabled") {
            w.key = "enabled";
            FieldContext ctx(w, nullptr, nullptr);
            spec.proto->setEnabled(readBool(*it, ctx));
            w.key = {};
            continue;
        }
        const FieldInfo* f = type->findField(k);
        if (!f) w.fail("unknown field " + inQuotes(k));
        parseField(*f, *it, spec, w);
    }
    w.component = {};
}

// findPath splits at "/" and refuses empty parts, so a name with either trait could not be reached
// by a path.
bool validName(const std::string& s) { return !s.empty() && s.find('/') == std::string::npos; }

void parseObject(const json& j, ObjectSpec& s, const std::string& parentPath, std::size_t index, bool templateRoot,
                 Where& w) {
    // The path first, for every later message.
    std::string label;
    auto nameIt = j.is_object() ? j.find("name") : j.end();
    auto tmplIt = j.is_object() ? j.find("template") : j.end();
    // The label is the name, else the template's name, else the position: the third child of
    // "Ship" with neither is shown as "Ship/[2]". Wrong types are passed over without complaint
    // here, since a message needs a path first.
    if (j.is_object() && nameIt != j.end() && nameIt->is_string()) label = nameIt->get<std::string>();
    else if (j.is_object() && tmplIt != j.end() && tmplIt->is_string()) label = tmplIt->get<std::string>();
    else label = "[" + std::to_string(index) + "]";
    w.object = parentPath.empty() ? label : parentPath + "/" + label;
    if (!j.is_object()) w.fail("expected an object, got " + snippet(j));

    if (tmplIt != j.end()) {
        if (!tmplIt->is_string() || !validName(tmplIt->get_ref<const std::string&>()))
            w.fail("\"template\" is a template name, got " + snippet(*tmplIt));
        // ObjectSpec::child and ObjectSpec::component look one level into copyOf. That is enough
        // because a template root is not a copy itself.
        if (templateRoot) w.fail("a template cannot be a copy of another template (copy it inside one instead)");
        s.templateName = tmplIt->get<std::string>();
    }
    if (nameIt != j.end()) {
        if (!nameIt->is_string() || !validName(nameIt->get_ref<const std::string&>()))
            w.fail("\"name\" is a name without \"/\", got " + snippet(*nameIt));
        s.name = nameIt->get<std::string>();
        // Marks the name as given, so that effectiveName prefers it to the template's. A copy
        // without a name goes by the template name.
        s.given |= kName;
    } else if (s.templateName.empty()) {
        w.fail("the object has no \"name\"");
    }

    FieldContext ctx(w, nullptr, nullptr);
    const json* components = nullptr;
    const json* children = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        w.key = k;
        if (k == "name" || k == "template") {
        } else if (k == "tag") {
            s.tag = readString(*it, ctx);
            s.given |= kTag;
        } else if (k == "active") {
            s.active = readBool(*it, ctx);
            s.given |= kActive;
        } else if (k == "position") {
            s.position = readVec3(*it, ctx);
            s.given |= kPosition;
        } else if (k == "rotation") {
            s.rotation = quatFromEulerDegrees(readVec3(*it, ctx));
            s.given |= kRotation;
        } else if (k == "scale") {
            if (it->is_number()) s.scale = Vec3(readFloat(*it, ctx));
            else if (isNumberArray(*it, 3)) s.scale = readVec3(*it, ctx);
            else ctx.fail("expected a number or an array of 3 numbers, got " + snippet(*it));
            checkRule(FieldRule::Positive, *it, ctx);  // a flat or mirrored object has no sound collider
            s.given |= kScale;
        } else if (k == "components") {
            if (!it->is_array()) ctx.fail("expected an array of components, got " + snippet(*it));
            // The limit is for the components written on this object; those a copied template
            // brings are not counted in it.
            if (it->size() > kMaxObjectComponents)
                ctx.fail("an object holds at most " + std::to_string(kMaxObjectComponents) + " components, this one " +
                         std::to_string(it->size()));
            // Remembered here and parsed after the loop, when w.key is clear; otherwise an error
            // inside a component would show the key "components" too.
            components = &*it;
        } else if (k == "children") {
            if (!it->is_array()) ctx.fail("expected an array of objects, got " + snippet(*it));
            children = &*it;
        } else {
            w.key = {};
            w.fail("unknown key " + inQuotes(k));
        }
        w.key = {};
    }
    if (components) {
        s.components.resize(components->size());
        for (std::size_t i = 0; i < components->size(); ++i) parseComponent((*components)[i], s.components[i], w);
    }
    if (children) {
        // Each child writes its own path into w.object, so this one is kept to build the next
        // child's path and put back at the end.
        const std::string path = w.object;
        s.children.resize(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) parseObject((*children)[i], s.children[i], path, i, false, w);
        w.object = path;
    }
}

}  // namespace

void Loader::listFiles() {
    std::error_code ec;
    if (!fs::is_directory(dir_, ec)) throw ContentError(dir_.string() + ": no such content directory");
    base_ = shownPath(dir_, "");

    bool anyFolder = false;
    for (const char* sub : {"templates", "scenes"}) {
        const fs::path folder = dir_ / sub;
        // symlink_status looks at the entry itself, so a link that leads nowhere counts as present
        // and goes on to listJsonFiles instead of being skipped.
        if (!fs::exists(fs::symlink_status(folder, ec))) continue;
        anyFolder = true;
        for (auto& p : listJsonFiles(folder, base_ + "/" + sub)) {
            FileSpec f;
            f.display = base_ + "/" + sub + "/" + p.filename().generic_string();
            f.path = std::move(p);
            f.isScene = std::string_view(sub) == "scenes";
            // All files are listed before the first is read, so FileSpec references and display
            // pointers taken later stay valid.
            data_->files.push_back(std::move(f));
        }
    }
    if (!anyFolder) throw ContentError(dir_.string() + ": a content directory holds scenes/ and templates/, and this has neither");
}

void Loader::readFile(std::size_t fileIndex) {
    FileSpec& f = data_->files[fileIndex];
    Where w(f.display);
    // The document lives just for this call; what the specs keep has to be copied out of it.
    const json doc = readJsonFile(f.path, f.display);
    try {
        if (f.isScene) parseScene(f, doc);
        else parseTemplates(fileIndex, doc);
    } catch (const json::exception& e) {
        w.fail(e.what());  // every value is checked before it is read; this is a fault of ours, shown plainly
    }
}

void Loader::parseScene(FileSpec& f, const json& doc) {
    Where w(f.display);
    if (!doc.is_object()) w.fail("a scene file is {\"scene\": number, \"name\": name, \"objects\": [...]}, got " + snippet(doc));
    FieldContext ctx(w, nullptr, nullptr);
    const json* objects = nullptr;
    bool hasIndex = false, hasName = false;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& k = it.key();
        w.key = k;
        if (k == "scene") {
            f.sceneIndex = readInt(*it, ctx);
            if (f.sceneIndex < 0) ctx.fail("a scene number is 0 or more, got " + snippet(*it));
            hasIndex = true;
        } else if (k == "name") {
            f.sceneName = readString(*it, ctx);
            hasName = true;
        } else if (k == "objects") {
            if (!it->is_array()) ctx.fail("expected an array of objects, got " + snippet(*it));
            objects = &*it;
        } else {
            w.key = {};
            w.fail("unknown key " + inQuotes(k) + " (a scene file has \"scene\", \"name\" and \"objects\")");
        }
        w.key = {};
    }
    if (!hasIndex) w.fail("the scene file has no \"scene\" number");
    if (!hasName) w.fail("the scene file has no \"name\"");
    if (!objects) w.fail("the scene file has no \"objects\"");
    // The first file to claim a number keeps it. If two files both give 3, the second fails and
    // names the first. The number is claimed before the objects are parsed, so it stays taken even
    // if they turn out bad.
    auto [it, fresh] = sceneFiles_.emplace(f.sceneIndex, f.display);
    if (!fresh) w.fail("scene " + std::to_string(f.sceneIndex) + " is also in " + it->second);
    f.roots.resize(objects->size());
    for (std::size_t i = 0; i < objects->size(); ++i) parseObject((*objects)[i], f.roots[i], "", i, false, w);
}

void Loader::parseTemplates(std::size_t fileIndex, const json& doc) {
    FileSpec& f = data_->files[fileIndex];
    Where w(f.display);
    // Names first, so that a failure further on (validation) can tell the
    // other files that these templates exist but are broken.
    std::vector<std::string> names;
    // Entries of the wrong shape are skipped silently here; the strict pass below reports them.
    // contains comes before the subscript, which on a const document needs the key to exist.
    if (doc.is_object() && doc.contains("templates") && doc["templates"].is_array())
        for (const auto& t : doc["templates"])
            if (t.is_object() && t.contains("name") && t["name"].is_string()) names.push_back(t["name"].get<std::string>());
    try {
        if (!doc.is_object()) w.fail("a template file is {\"templates\": [...]}, got " + snippet(doc));
        const json* list = nullptr;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "templates") w.fail("unknown key " + inQuotes(it.key()) + " (a template file has \"templates\")");
            if (!it->is_array()) {
                w.key = "templates";
                w.fail("expected an array of objects, got " + snippet(*it));
            }
            list = &*it;
        }
        if (!list) w.fail("the template file has no \"templates\"");
        // Sized once for good: pointers to these roots go into data_->templates below, and later
        // into copyOf.
        f.roots.resize(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) parseObject((*list)[i], f.roots[i], "", i, true, w);
        // Names are registered after all roots have parsed, so a file with a bad object registers
        // none of its templates.
        for (const ObjectSpec& root : f.roots) {
            w.object = root.name;
            // emplace leaves an existing entry alone, so on a duplicate the first template stays
            // and it->second tells which file has it.
            auto [it, fresh] = data_->templates.emplace(root.name, std::make_pair(&root, fileIndex));
            if (!fresh) {
                const std::string& other = data_->files[it->second.second].display;
                w.fail("the template name " + inQuotes(root.name) + " is taken" +
                       (other == f.display ? std::string(" twice in this file") : " (also in " + other + ")"));
            }
        }
    } catch (const ContentError&) {
        // Names that made it into the map, from here or from another file, stay usable and are not
        // marked as broken. The rethrow leaves recording the error to guard.
        for (auto& n : names)
            if (!data_->templates.count(n)) brokenTemplates_.insert(n);
        throw;
    }
}

}  // namespace engine::content
