/*
 * Turns a directory of JSON scenes and templates into checked specs, and later builds live objects
 * from them in a World. One Loader serves both loadDirectory and validateDirectory; its collect
 * flag decides whether the first problem is thrown or problems are gathered per file. Its passes
 * share one Data, whose map, build order and copy links are raw pointers into the spec trees, so
 * those vectors must not grow or move once they are filled. Builder follows the indices that the
 * check stored, so it has to create children and components in the order in which ObjectSpec
 * counts them. Custom kinds must be registered before a directory that uses them is loaded.
 */
#include "engine/content/library.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"

// How loading works
//
// 1. Every file is parsed once into its checked form: an ObjectSpec tree per
//    scene or template. Each component becomes a prototype instance of its
//    type (TypeInfo::create) with every plain field already written into it
//    (custom kinds too, by their parsers). References are kept as Targets:
//    the path or name as written.
// 2. Template copies ("template": name) are tied to the template's spec, and
//    copies are checked for cycles; this gives the order in which templates
//    are built (a template after the templates it copies).
// 3. Every reference is checked against the file's tree, where a copy node
//    has the copied template's children and components first and its own
//    after (the order World::instantiate and our building give the live
//    copy). A found reference is stored as indices: root, child steps,
//    component. A component reference asks the field's refType whether the
//    prototype is one of its kind (TypeInfo::isInstance, a dynamic_cast), so
//    derived types count and nothing extra is constructed.
// 4. install() builds objects from the specs: a component is a copy of its
//    prototype (TypeInfo::clone), then, once the whole tree exists, each
//    reference field's handles are set through FieldInfo::forEachRef from the
//    stored indices. No JSON is read at install time.

namespace engine::content {

namespace fs = std::filesystem;
using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Custom kinds and value readers.

namespace {

// A function-local static exists from the first call on, so a kind can be registered during static
// initialisation of another source file. std::less<> allows lookup by string_view without building
// a string.
std::map<std::string, CustomParser, std::less<>>& customKinds() {
    static std::map<std::string, CustomParser, std::less<>> kinds;
    return kinds;
}

// Returns null for an unregistered kind. Map nodes do not move, so the pointer stays good while
// other kinds are added; registering the same kind again changes the parser it points to.
const CustomParser* findCustomKind(std::string_view kind) {
    auto& k = customKinds();
    auto it = k.find(kind);
    return it == k.end() ? nullptr : &it->second;
}

std::string inQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed isHexDigit; whatever is not a digit or a lower-case letter is
// treated as upper case. 'b' gives 1 + 10 = 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Checks shape alone: integers count as numbers, and the range of each item is left to readFloat.
// A wrong length and a wrong item type both give false, so callers can use one message for both.
bool isNumberArray(const json& v, std::size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (const auto& e : v)
        if (!e.is_number()) return false;
    return true;
}

}  // namespace

// The readers depend on this call not returning: readInt and readColor end in it where a return
// statement would otherwise be needed.
void CustomContext::fail(const std::string& message) const { throw ContentError(locate(message)); }

// Assignment through operator[] means that the last parser registered for a kind replaces the
// earlier one without notice.
void registerCustomKind(std::string kind, CustomParser parser) { customKinds()[std::move(kind)] = std::move(parser); }

bool isCustomKindRegistered(std::string_view kind) { return findCustomKind(kind) != nullptr; }

std::string snippet(const json& v) {
    // The replace handler substitutes invalid UTF-8; the default handler would throw from inside
    // the code that is composing an error message. Text over 60 bytes is cut to 57 plus three
    // dots, so it fits in 60.
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

bool readBool(const json& v, const CustomContext& ctx) {
    if (!v.is_boolean()) ctx.fail("expected a boolean, got " + snippet(v));
    return v.get<bool>();
}

int readInt(const json& v, const CustomContext& ctx) {
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // too. Testing unsigned first keeps values above the int64 range from being read as negative.
    // 3000000000 exceeds INT_MAX (2147483647) and is refused here.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT_MAX)) ctx.fail("the integer " + snippet(v) + " is out of range");
        return static_cast<int>(u);
    }
    // Negative integers arrive here. A number written as 3.0 is a floating-point value in JSON
    // terms, so it passes neither test and is refused below.
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < INT_MIN || i > INT_MAX) ctx.fail("the integer " + snippet(v) + " is out of range");
        return static_cast<int>(i);
    }
    ctx.fail("expected an integer, got " + snippet(v));
}

float readFloat(const json& v, const CustomContext& ctx) {
    if (!v.is_number()) ctx.fail("expected a number, got " + snippet(v));
    const double d = v.get<double>();
    // The comparison is made in double, before narrowing. 1e39 is a finite double but lies beyond
    // FLT_MAX (about 3.4e38), so it is refused rather than converted.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
        ctx.fail("the number " + snippet(v) + " is out of range");
    return static_cast<float>(d);
}

std::string readString(const json& v, const CustomContext& ctx) {
    if (!v.is_string()) ctx.fail("expected a string, got " + snippet(v));
    return v.get<std::string>();
}

Vec2 readVec2(const json& v, const CustomContext& ctx) {
    // The shape is tested first so that the message can show the whole array; readFloat can then
    // complain only about the range of a component.
    if (!isNumberArray(v, 2)) ctx.fail("expected an array of 2 numbers, got " + snippet(v));
    return Vec2(readFloat(v[0], ctx), readFloat(v[1], ctx));
}

Vec3 readVec3(const json& v, const CustomContext& ctx) {
    if (!isNumberArray(v, 3)) ctx.fail("expected an array of 3 numbers, got " + snippet(v));
    return Vec3(readFloat(v[0], ctx), readFloat(v[1], ctx), readFloat(v[2], ctx));
}

// Accepts text or an array and returns four channels, with alpha 1 when it is not given. Text
// cannot leave 0..1, since two hex digits reach 255 at most, so only the array form needs a range
// check.
Color readColor(const json& v, const CustomContext& ctx) {
    const std::string expected = "expected a colour (\"#rrggbb\", \"#rrggbbaa\", [r, g, b] or [r, g, b, a] in 0..1), got ";
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // The length is tested first, so s[0] and the range from s.begin() + 1 exist when they are
        // looked at. Lengths 7 and 9 are the hash plus six or eight digits.
        const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                        std::all_of(s.begin() + 1, s.end(), isHexDigit);
        if (!ok) ctx.fail(expected + snippet(v));
        float ch[4] = {1, 1, 1, 1};
        // i moves over digit pairs and i / 2 is the channel. "#ff8000" gives 255 / 255 = 1 at i =
        // 0, 128 / 255 = about 0.502 at i = 2 and 0 at i = 4; alpha keeps its 1.
        for (std::size_t i = 0; i + 1 < s.size(); i += 2)
            ch[i / 2] = static_cast<float>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])) / 255.0f;
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    if (isNumberArray(v, 3) || isNumberArray(v, 4)) {
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            ch[i] = readFloat(v[i], ctx);
            // Catches colours written in 0..255: [255, 0, 0] fails at its first channel.
            if (ch[i] < 0.0f || ch[i] > 1.0f) ctx.fail("colour channels are 0..1, got " + snippet(v));
        }
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    ctx.fail(expected + snippet(v));
}

// ---------------------------------------------------------------------------
// The checked form.

namespace detail {

// A reference written in content, and (after the check) where it leads.
struct Target {
    // None stands for a reference written as null: the check passes over it and linking resolves
    // it to nothing.
    enum class Kind : std::uint8_t { None, Object, Component, Template };
    Kind kind = Kind::None;
    std::string text;                // the path or template name as written
    const TypeInfo* type = nullptr;  // Component: the type asked for
    std::string handler;             // a handler binding: the handler its target must have
    // Set for handler bindings, which are otherwise plain Object targets: the link leads to the
    // object, while the check also looks for the handler among its components.
    bool checkHandler = false;
    bool hasArg = false;
    // Found by the check: scope root, child indices below it, component index.
    mutable std::uint32_t root = 0;
    // Mutable because the check walks the specs as const and writes its answers here. If "Canvas"
    // is the second root, "Menu" its first child and "Play" the third child of that,
    // "Canvas/Menu/Play" gives root 1 and steps {0, 2}.
    mutable std::vector<std::uint32_t> steps;
    // Counted in the combined list of the object found, inherited components first. It has a
    // meaning only for Component targets.
    mutable std::uint32_t component = 0;
};

// A field that holds references: one Target per handle, in the order
// FieldInfo::forEachRef visits them.
struct RefField {
    const FieldInfo* field = nullptr;
    // Tells the check whether an error line should name an item number.
    bool isArray = false;
    std::vector<Target> targets;
};

// A reference inside a custom value.
struct CustomLink {
    const FieldInfo* field = nullptr;
    Target target;
    // Called while linking, with the address of the field in the live component and the resolved
    // entity or null. It runs again for each component built from the spec, so it must write
    // through the address it is given.
    std::function<void(void*, Entity*)> assign;
};

struct ComponentSpec {
    const TypeInfo* type = nullptr;
    std::unique_ptr<Component> proto;  // every plain field set; install copies it
    std::vector<RefField> refs;
    std::vector<CustomLink> customs;
};

// Bits for ObjectSpec::given. A template copy takes over just the marked values: 8 + 32 = 40
// overrides position and scale, and the rest stays as the template has it.
enum : std::uint8_t { kName = 1, kTag = 2, kActive = 4, kPosition = 8, kRotation = 16, kScale = 32 };

// A node as written in content, plus its tie to a template. The accessors at the end present
// inherited and own parts as one list; path checks and stored indices must go through them, not
// through `children` or `components` directly.
struct ObjectSpec {
    std::string name;
    std::string tag;
    std::string templateName;  // a copy of this template
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
    bool active = true;
    std::uint8_t given = 0;  // which of the above the content gave
    std::vector<ComponentSpec> components;
    std::vector<ObjectSpec> children;
    // Tied in step 2:
    const ObjectSpec* copyOf = nullptr;  // the copied template's root
    bool opaque = false;                 // a copy of a template that failed to load (validation only)

    // The condition groups as (name given or no template) ? name : templateName. A copy of "Enemy"
    // without a name is called "Enemy"; with the name "Boss" it is "Boss".
    const std::string& effectiveName() const { return (given & kName) || templateName.empty() ? name : templateName; }
    // Looking one level up is enough, because a template root cannot itself be a copy (parseObject
    // refuses it), so copyOf->children is the complete inherited list.
    std::size_t childCount() const { return (copyOf ? copyOf->children.size() : 0) + children.size(); }
    // Needs i < childCount(). With 2 inherited and 3 own children, child(1) comes from the
    // template and child(3) is children[1].
    const ObjectSpec& child(std::size_t i) const {
        const std::size_t inherited = copyOf ? copyOf->children.size() : 0;
        return i < inherited ? copyOf->children[i] : children[i - inherited];
    }
    std::size_t componentCount() const { return (copyOf ? copyOf->components.size() : 0) + components.size(); }
    // Same index rule as child(): inherited components come first, own ones after.
    const ComponentSpec& component(std::size_t i) const {
        const std::size_t inherited = copyOf ? copyOf->components.size() : 0;
        return i < inherited ? copyOf->components[i] : components[i - inherited];
    }
};

struct FileSpec {
    fs::path path;
    std::string display;  // as shown in messages: "content/scenes/game.json"
    bool isScene = false;
    int sceneIndex = -1;
    std::string sceneName;
    std::vector<ObjectSpec> roots;  // the scene's roots, or the file's templates
    // Set by Loader::guard when it records a problem; the file's remaining guarded steps are then
    // skipped.
    bool failed = false;
};

}  // namespace detail

using namespace detail;

// What a load leaves behind. It is held by shared_ptr because scene callbacks go on using it after
// install() returns. `templates` and `templateOrder` point into `files`, so no file or root may be
// added once they are filled.
struct Library::Data {
    std::vector<FileSpec> files;
    std::map<std::string, std::pair<const ObjectSpec*, std::size_t>, std::less<>> templates;  // name -> root, file
    std::vector<const ObjectSpec*> templateOrder;  // every template after the ones it copies
};

namespace {

// ---------------------------------------------------------------------------
// Error locations.

struct Where {
    // Borrows the file's display text, and the string_view members borrow too: what they are set
    // to must outlive its use in a message. Parsing code fills and clears these parts as it moves,
    // so a failure at any depth can name its place.
    explicit Where(const std::string& f, std::string o = {}) : file(&f), object(std::move(o)) {}
    const std::string* file;
    std::string object;
    std::string_view component;
    std::string_view field;
    std::string_view key;
    // -1 means that no array item is being read; item numbers in messages start at 0.
    int item = -1;

    // Joins the parts that are set. The first one after the file follows ": " and later ones ", ",
    // as in f.json: object "A", key "tag": message. A scene-level key with nothing before it gives
    // f.json: key "scene": message.
    std::string line(const std::string& message) const {
        std::string line = *file;
        if (!object.empty()) line += ": object " + inQuotes(object);
        if (!component.empty()) line += std::string(object.empty() ? ": " : ", ") + "component " + inQuotes(component);
        if (!field.empty()) line += ", field " + inQuotes(field);
        if (!key.empty()) line += std::string(object.empty() && component.empty() && field.empty() ? ": " : ", ") + "key " + inQuotes(key);
        if (item >= 0) line += ", item " + std::to_string(item);
        line += ": ";
        line += message;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        return line;
    }
    [[noreturn]] void fail(const std::string& message) const { throw ContentError(line(message)); }
};

// Only the JSON type is checked here; whether the path leads anywhere is known after all files are
// read. An empty string passes and is turned down later by findPath.
Target objectTarget(const json& v, const CustomContext& ctx) {
    Target t;
    if (v.is_null()) return t;
    if (!v.is_string()) ctx.fail("expected an object path or null, got " + snippet(v));
    t.kind = Target::Kind::Object;
    t.text = v.get<std::string>();
    return t;
}

Target componentTarget(const json& v, const TypeInfo& type, const CustomContext& ctx) {
    Target t;
    if (v.is_null()) return t;
    if (!v.is_string()) ctx.fail("expected the path of an object with a " + inQuotes(type.name) + " or null, got " + snippet(v));
    t.kind = Target::Kind::Component;
    t.text = v.get<std::string>();
    // Keeps the address of the type, so the TypeInfo has to outlive the spec.
    t.type = &type;
    return t;
}

Target templateTarget(const json& v, const CustomContext& ctx) {
    Target t;
    if (v.is_null()) return t;
    // Empty names are refused right here, because template targets do not go through findPath,
    // which does that for object paths.
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        ctx.fail("expected a template name or null, got " + snippet(v));
    t.kind = Target::Kind::Template;
    t.text = v.get<std::string>();
    return t;
}

// The context of one field while its value is read.
class FieldContext final : public CustomContext {
public:
    // Holds a reference to the caller's Where, so messages show the position at the time of
    // failure. A null spec and field make a context for plain values such as "enabled" or
    // "position", where a reference is an error.
    FieldContext(Where& where, ComponentSpec* spec, const FieldInfo* field) : where_(where), spec_(spec), field_(field) {}

    std::string locate(const std::string& message) const override { return where_.line(message); }

    void objectRef(const json& path, std::function<void(void*, Object*)> assign) override {
        // The callback is wrapped to take an Entity so that links of the three kinds fit one list.
        // The cast back is right because resolve returns an Object for this kind of target, and a
        // null stays null.
        addLink(objectTarget(path, *this), [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Object*>(e)); });
    }
    void componentRef(const json& path, const TypeInfo& type, std::function<void(void*, Component*)> assign) override {
        // Here resolve returns a component that passed isInstance for `type`, or null.
        addLink(componentTarget(path, type, *this),
                [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Component*>(e)); });
    }
    void templateRef(const json& name, std::function<void(void*, Object*)> assign) override {
        addLink(templateTarget(name, *this), [a = std::move(assign)](void* f, Entity* e) { a(f, static_cast<Object*>(e)); });
    }

    // A sub-key of a compound value, for messages ("target" of a binding).
    void setKey(std::string_view key) { where_.key = key; }

private:
    // A null reference is stored as well, with a None target, so its callback still runs at link
    // time and receives null.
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
    static_cast<std::vector<Ref<Component>>*>(field)->assign(n, Ref<Component>());
}

const json& arrayValue(const json& v, const FieldInfo& f, const CustomContext& ctx) {
    if (!v.is_array()) ctx.fail(std::string("expected ") + fieldKindName(f.kind) + ", got " + snippet(v));
    return v;
}

// A handler binding: {"target": path, "handler": name, "arg": n}.
Target handlerTarget(const json& v, HandlerBinding& b, FieldContext& ctx) {
    if (!v.is_object())
        ctx.fail("expected a handler binding {\"target\": path, \"handler\": name, \"arg\": integer}, got " + snippet(v));
    Target t;
    // The binding's handle leads to the object, not to the component that has the handler.
    // checkHandler makes checkTarget look for a fitting component without storing which one it
    // was.
    t.kind = Target::Kind::Object;
    t.checkHandler = true;
    bool hasTarget = false, hasHandler = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& k = it.key();
        // The view refers to the key inside the JSON value, which outlives this loop. Errors from
        // readInt and the checks below then name the sub-key.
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
            b.arg = readInt(*it, ctx);
            b.hasArg = true;
        } else {
            // Cleared because the message itself names the unknown key, which would otherwise
            // appear twice.
            ctx.setKey({});
            ctx.fail("unknown key " + inQuotes(k) + " in a handler binding (it has \"target\", \"handler\" and \"arg\")");
        }
    }
    ctx.setKey({});
    // "arg" may be missing; b.arg then keeps its default and hasArg stays as it was, for
    // checkTarget to compare with what the handler takes.
    if (!hasTarget) ctx.fail("the handler binding has no \"target\"");
    if (!hasHandler) ctx.fail("the handler binding has no \"handler\"");
    // Copied after the loop because keys may come in any order; the check then needs the Target
    // alone and not the prototype's field.
    t.handler = b.handler;
    t.hasArg = b.hasArg;
    return t;
}

// Writes one field into the prototype. Plain values are final after this; references leave a
// Target in spec.refs or spec.customs, to be checked once all files are tied and followed once
// live objects exist.
void parseField(const FieldInfo& f, const json& v, ComponentSpec& spec, Where& w) {
    w.field = f.name;
    FieldContext ctx(w, &spec, &f);
    void* addr = f.address(*spec.proto);
    // The returned reference lasts until the next push to spec.refs, so a case calls this once and
    // finishes with it before the field is done.
    auto refField = [&](bool isArray) -> RefField& {
        spec.refs.push_back(RefField{&f, isArray, {}});
        return spec.refs.back();
    };
    // Reads every item of an array field with `read(item, index)`.
    auto eachItem = [&](auto&& read) {
        // Rejects a value that is not an array before any item is read. The item number is cleared
        // after the loop; when an item throws, the Where is given up with the file, so no cleanup
        // is needed on that route.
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
        // Just the target is kept; the handle in the prototype is not touched, since there is no
        // live object to point at yet.
        case FieldKind::ObjectRef: refField(false).targets.push_back(objectTarget(v, ctx)); break;
        case FieldKind::ComponentRef: refField(false).targets.push_back(componentTarget(v, *f.refType, ctx)); break;
        case FieldKind::TemplateRef: {
            Target t = templateTarget(v, ctx);
            // A template reference stores its name as well as a handle. The name is written now,
            // and is empty for null; link sets the handle. t.text must be read before t is moved
            // away.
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
            // The type's default constructor may have filled the array. Clearing makes the content
            // replace those defaults instead of adding to them; the other plain arrays do the
            // same.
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
            // Sized to match the targets, because link pairs handles and targets by position
            // through forEachRef. An array left short would drop references without an error.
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
            // As for a single template reference, the name goes into the prototype now and the
            // handle is set by link.
            for (std::size_t i = 0; i < out.size(); ++i) out[i].name = rf.targets[i].text;
            break;
        }
        case FieldKind::HandlerArray: {
            auto& out = *static_cast<std::vector<HandlerBinding>*>(addr);
            const json& a = arrayValue(v, f, ctx);
            // Sized before reading because handlerTarget writes straight into out[i]. The array
            // check therefore has to come before a.size() is used as a count of bindings.
            out.assign(a.size(), HandlerBinding());
            RefField& rf = refField(true);
            eachItem([&](const json& e, std::size_t i) { rf.targets.push_back(handlerTarget(e, out[i], ctx)); });
            break;
        }
        case FieldKind::Custom: {
            // Parsers are looked up by name at load time, so a missing registration shows up as a
            // content error on the first field that uses the kind.
            const CustomParser* parser = findCustomKind(f.customKind);
            if (!parser) ctx.fail("no loader knows the value kind " + inQuotes(f.customKind));
            try {
                (*parser)(v, addr, ctx);
            } catch (const ContentError&) {
                // A ContentError already carries its place and must pass unchanged. Other
                // exceptions are given the file, object and field by the handler below, which
                // would add the place a second time here.
                throw;
            } catch (const std::exception& e) {
                ctx.fail(e.what());
            }
            break;
        }
    }
    w.field = {};
}

// Builds the prototype, then overlays the given fields on its defaults; a field that content
// leaves out keeps what create() gave it. On success it clears w.component for the caller.
void parseComponent(const json& j, ComponentSpec& spec, Where& w) {
    if (!j.is_object()) w.fail("expected a component {\"type\": name, ...}, got " + snippet(j));
    // Looked up ahead of the loop because fields cannot be matched without the type, and the
    // object's keys are not visited with "type" first: they come sorted, so "enabled" precedes it.
    auto typeIt = j.find("type");
    if (typeIt == j.end()) w.fail("a component has no \"type\"");
    if (!typeIt->is_string()) w.fail("a component's \"type\" is a type name, got " + snippet(*typeIt));
    const std::string& typeName = typeIt->get_ref<const std::string&>();
    w.component = typeName;
    const TypeInfo* type = findType(typeName);
    if (!type) w.fail("unknown component type");
    if (!type->create || !type->clone)
        w.fail("this component type cannot be made from content (it needs a default and a copy constructor)");
    spec.type = type;
    spec.proto = type->create();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k == "type") continue;
        // "enabled" is handled apart from the reflected fields. Like "type", it is taken before
        // findField, so a field with either name could not be set from content.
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

// "/" separates the steps of a path, so an object with it in its name could not be addressed; nor
// could one with an empty name.
bool validName(const std::string& s) { return !s.empty() && s.find('/') == std::string::npos; }

void parseObject(const json& j, ObjectSpec& s, const std::string& parentPath, std::size_t index, bool templateRoot,
                 Where& w) {
    // The path first, for every later message.
    std::string label;
    auto nameIt = j.is_object() ? j.find("name") : j.end();
    auto tmplIt = j.is_object() ? j.find("template") : j.end();
    if (j.is_object() && nameIt != j.end() && nameIt->is_string()) label = nameIt->get<std::string>();
    else if (j.is_object() && tmplIt != j.end() && tmplIt->is_string()) label = tmplIt->get<std::string>();
    else label = "[" + std::to_string(index) + "]";
    // A third root with neither name nor template is shown as "[2]", and such a child of "Canvas"
    // as "Canvas/[2]".
    w.object = parentPath.empty() ? label : parentPath + "/" + label;
    if (!j.is_object()) w.fail("expected an object, got " + snippet(j));

    if (tmplIt != j.end()) {
        if (!tmplIt->is_string() || !validName(tmplIt->get_ref<const std::string&>()))
            w.fail("\"template\" is a template name, got " + snippet(*tmplIt));
        // This keeps inheritance one level deep at each node, which ObjectSpec::child and
        // childCount rely on.
        if (templateRoot) w.fail("a template cannot be a copy of another template (copy it inside one instead)");
        s.templateName = tmplIt->get<std::string>();
    }
    if (nameIt != j.end()) {
        if (!nameIt->is_string() || !validName(nameIt->get_ref<const std::string&>()))
            w.fail("\"name\" is a name without \"/\", got " + snippet(*nameIt));
        s.name = nameIt->get<std::string>();
        s.given |= kName;
    } else if (s.templateName.empty()) {
        // Only a template copy may go without a name, since it can borrow the template's.
        w.fail("the object has no \"name\"");
    }

    FieldContext ctx(w, nullptr, nullptr);
    // Both lists are remembered and parsed after the loop. While it runs, w.key is set, so errors
    // inside a component or child would be labelled with the key "components" or "children".
    const json* components = nullptr;
    const json* children = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        w.key = k;
        // Both were read above, because messages need the name first; the empty branch keeps them
        // from counting as unknown keys.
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
            // Content gives Euler angles in degrees; the spec holds the converted quaternion.
            s.rotation = quatFromEulerDegrees(readVec3(*it, ctx));
            s.given |= kRotation;
        } else if (k == "scale") {
            // A single number scales all axes alike: 2 becomes (2, 2, 2). The array's shape is
            // tested here rather than in readVec3, so that the message can mention both accepted
            // forms.
            if (it->is_number()) s.scale = Vec3(readFloat(*it, ctx));
            else if (isNumberArray(*it, 3)) s.scale = readVec3(*it, ctx);
            else ctx.fail("expected a number or an array of 3 numbers, got " + snippet(*it));
            s.given |= kScale;
        } else if (k == "components") {
            if (!it->is_array()) ctx.fail("expected an array of components, got " + snippet(*it));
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
        // Sized once and then filled in place, so the specs keep their addresses; Builder later
        // holds pointers to them.
        s.components.resize(components->size());
        for (std::size_t i = 0; i < components->size(); ++i) parseComponent((*components)[i], s.components[i], w);
    }
    if (children) {
        // A copy, because each child call overwrites w.object. It serves as the parent path of all
        // children and is put back at the end.
        const std::string path = w.object;
        s.children.resize(children->size());
        for (std::size_t i = 0; i < children->size(); ++i) parseObject((*children)[i], s.children[i], path, i, false, w);
        w.object = path;
    }
}

// Line and column (from 1) of a byte offset as nlohmann reports it (the
// count of bytes read, so the offending byte is the one before it).
std::pair<std::size_t, std::size_t> lineColumn(const std::string& text, std::size_t byte) {
    // Byte 7 means offset 6. Zero stays at the start, and a position past the end is clamped to
    // it.
    const std::size_t at = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, at - lineStart + 1};
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " prefix.
std::string parserMessage(const json::parse_error& e) {
    std::string m = e.what();
    const auto close = m.find("] ");
    if (close != std::string::npos) m = m.substr(close + 2);
    // rfind limited to position 0 is a test for a prefix. Text that does not start this way keeps
    // everything after the bracketed tag.
    if (m.rfind("parse error", 0) == 0) {
        const auto colon = m.find(": ");
        if (colon != std::string::npos) m = m.substr(colon + 2);
    }
    return m;
}

// ---------------------------------------------------------------------------
// The loader: the checks of every step, for loadDirectory (stop at the first
// problem) and validateDirectory (collect one problem per file).

class Loader {
public:
    // With `collect` false a problem leaves run() as an exception; with it true, problems end up
    // in `errors`.
    Loader(const fs::path& dir, bool collect) : dir_(dir), collect_(collect), data_(std::make_shared<Library::Data>()) {}

    std::shared_ptr<Library::Data> run();
    std::vector<std::string> errors;

private:
    // Wraps one step for one file. When collecting, the first ContentError is recorded and marks
    // the file failed, so later steps do not run on a half-filled spec and a file adds no second
    // line. Other exception types pass through in both modes.
    template <class Fn>
    void guard(FileSpec& f, Fn&& fn) {
        if (f.failed) return;
        if (!collect_) {
            fn();
            return;
        }
        try {
            fn();
        } catch (const ContentError& e) {
            errors.emplace_back(e.what());
            f.failed = true;
        }
    }

    void listFiles();
    void readFile(std::size_t fileIndex);
    void parseScene(FileSpec& f, const json& doc);
    void parseTemplates(std::size_t fileIndex, const json& doc);
    void tieCopies(FileSpec& f);
    void tieCopies(ObjectSpec& s, const std::string& path, Where& w);
    void orderTemplates();
    void visitTemplate(const std::string& name, std::vector<std::string>& stack);
    void checkFile(FileSpec& f);
    void checkObject(const ObjectSpec& s, const std::string& path, const std::vector<const ObjectSpec*>& scope, Where& w);
    void checkTarget(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w);
    const ObjectSpec* findPath(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w);

    fs::path dir_;
    std::string base_;  // shown before "scenes/...": the directory's own name
    bool collect_;
    std::shared_ptr<Library::Data> data_;
    // Scene number to the file that claimed it first, for reporting a number used twice.
    std::map<int, std::string> sceneFiles_;
    std::set<std::string, std::less<>> brokenTemplates_;  // in files that failed to load (validation)
    // Absent or 0 means not visited yet, which is what operator[] creates for a new name.
    std::map<std::string, int, std::less<>> visitState_;   // 1 visiting, 2 done
};

void Loader::listFiles() {
    std::error_code ec;
    // The overload with an error code turns a missing or unreadable path into false instead of a
    // filesystem exception, so the message stays in the content format.
    if (!fs::is_directory(dir_, ec)) throw ContentError(dir_.string() + ": no such content directory");
    fs::path abs = fs::absolute(dir_, ec).lexically_normal();
    // "content/" normalises to a path without a filename, and its parent path then gives
    // "content". The directory as passed is the fallback when no name results.
    if (abs.has_filename()) base_ = abs.filename().generic_string();
    else base_ = abs.parent_path().filename().generic_string();
    if (base_.empty()) base_ = dir_.generic_string();

    bool anyFolder = false;
    for (const char* sub : {"templates", "scenes"}) {
        const fs::path folder = dir_ / sub;
        if (!fs::is_directory(folder, ec)) continue;
        anyFolder = true;
        std::vector<fs::path> found;
        // The error-code forms keep iteration from throwing. An error ends the loop and is
        // reported just below, so a partial listing is not taken for a complete one.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".json" && it->is_regular_file(ec)) found.push_back(it->path());
        }
        if (ec) throw ContentError(base_ + "/" + sub + ": cannot be listed: " + ec.message());
        // Directory order is unspecified. Sorting gives the same parse order on each run, and so
        // the same first error and the same loser between two files that claim one name.
        std::sort(found.begin(), found.end());
        for (auto& p : found) {
            FileSpec f;
            // Must come before the path is moved into f.path.
            f.display = base_ + "/" + sub + "/" + p.filename().generic_string();
            f.path = std::move(p);
            f.isScene = std::string_view(sub) == "scenes";
            // The list is complete when this function ends. Later steps hold references and
            // pointers to its elements, so it must not grow after that.
            data_->files.push_back(std::move(f));
        }
    }
    // One of the two folders is enough, and it may be empty.
    if (!anyFolder) throw ContentError(dir_.string() + ": a content directory holds scenes/ and templates/, and this has neither");
}

// Reads and parses one file, then fills its spec according to the folder it came from. It reports
// by throwing; run() calls it through guard, which decides what happens next.
void Loader::readFile(std::size_t fileIndex) {
    FileSpec& f = data_->files[fileIndex];
    Where w(f.display);
    // Binary mode keeps line endings as they are, so the parser's byte positions fit the text that
    // lineColumn counts in.
    std::ifstream in(f.path, std::ios::binary);
    if (!in.is_open()) w.fail("cannot be read");
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) w.fail("cannot be read");
    const std::string text = buf.str();
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        const auto [line, column] = lineColumn(text, e.byte);
        w.fail("line " + std::to_string(line) + ", column " + std::to_string(column) + ": malformed JSON: " + parserMessage(e));
    }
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
    // Flags are needed because 0 is a valid scene number and an empty scene name is accepted, so
    // the values cannot show whether the key was there.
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
    // emplace leaves an existing entry alone, so on a clash it->second still names the file that
    // had the number first.
    auto [it, fresh] = sceneFiles_.emplace(f.sceneIndex, f.display);
    if (!fresh) w.fail("scene " + std::to_string(f.sceneIndex) + " is also in " + it->second);
    f.roots.resize(objects->size());
    // Scene roots get an empty parent path, so their own label starts the path. They may be
    // template copies, unlike the roots of a template file.
    for (std::size_t i = 0; i < objects->size(); ++i) parseObject((*objects)[i], f.roots[i], "", i, false, w);
}

void Loader::parseTemplates(std::size_t fileIndex, const json& doc) {
    FileSpec& f = data_->files[fileIndex];
    Where w(f.display);
    // Names first, so that a failure further on (validation) can tell the
    // other files that these templates exist but are broken.
    std::vector<std::string> names;
    // operator[] on a const json needs the key to exist, so contains() has to be asked first.
    // Wrong shapes are passed over here and reported by the proper checks below.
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
        // Sized once before any address is taken: the map entries made below point at these
        // elements.
        f.roots.resize(list->size());
        for (std::size_t i = 0; i < list->size(); ++i) parseObject((*list)[i], f.roots[i], "", i, true, w);
        // Names are registered after the whole list has parsed, so a parse error anywhere in the
        // file leaves none of its templates in the map.
        for (const ObjectSpec& root : f.roots) {
            w.object = root.name;
            auto [it, fresh] = data_->templates.emplace(root.name, std::make_pair(&root, fileIndex));
            if (!fresh) {
                const std::string& other = data_->files[it->second.second].display;
                w.fail("the template name " + inQuotes(root.name) + " is taken" +
                       (other == f.display ? std::string(" twice in this file") : " (also in " + other + ")"));
            }
        }
    } catch (const ContentError&) {
        // Names registered before the failure stay usable; the others are noted as broken, so that
        // files using them are not blamed for an unknown template. When loading, the rethrow ends
        // everything anyway.
        for (auto& n : names)
            if (!data_->templates.count(n)) brokenTemplates_.insert(n);
        throw;
    }
}

void Loader::tieCopies(FileSpec& f) {
    Where w(f.display);
    for (ObjectSpec& root : f.roots) tieCopies(root, "", w);
}

// Runs after all files are parsed, so a template may be used before the file that defines it.
// Recursion covers the node's own children; those inherited from a template are tied when that
// template's file is handled.
void Loader::tieCopies(ObjectSpec& s, const std::string& parentPath, Where& w) {
    const std::string path = parentPath.empty() ? s.effectiveName() : parentPath + "/" + s.effectiveName();
    if (!s.templateName.empty()) {
        auto it = data_->templates.find(s.templateName);
        if (it != data_->templates.end()) {
            s.copyOf = it->second.first;
        } else {
            // Set before the broken-template test, because both outcomes need it: a known but
            // broken template passes quietly, and its missing children must not raise errors in
            // this file.
            s.opaque = true;  // so that paths through it raise nothing more
            if (!brokenTemplates_.count(s.templateName)) {
                w.object = path;
                w.fail("unknown template " + inQuotes(s.templateName));
            }
        }
    }
    for (ObjectSpec& c : s.children) tieCopies(c, path, w);
}

void Loader::orderTemplates() {
    std::vector<std::string> stack;
    // Goes through names alphabetically; visitTemplate pulls in what a template copies first, so
    // the resulting order depends on copies before names.
    for (const auto& [name, entry] : data_->templates) visitTemplate(name, stack);
}

// Depth-first walk that appends a template once everything it copies has been appended: if "A"
// contains a copy of "B", the order is B, A. `stack` holds the templates being visited, from the
// outermost in.
void Loader::visitTemplate(const std::string& name, std::vector<std::string>& stack) {
    // The reference survives the insertions made during recursion, since std::map does not move
    // its nodes.
    int& state = visitState_[name];
    if (state != 0) return;
    state = 1;
    stack.push_back(name);
    // The lookup succeeds because names come from the map's own keys or from copyOf, which was
    // itself taken from the map.
    const auto& [root, fileIndex] = data_->templates.find(name)->second;
    FileSpec& file = data_->files[fileIndex];
    // Every copy inside this template, depth first, with its path.
    std::function<void(const ObjectSpec&, const std::string&)> walk = [&](const ObjectSpec& s, const std::string& path) {
        if (s.copyOf) {
            const std::string& dep = s.copyOf->name;
            const int depState = visitState_[dep];
            // A template still being visited is an ancestor of this one, so the copy closes a
            // loop. With "A" copying "B" and "B" copying "A", the stack is A, B and the chain
            // reads "A" -> "B" -> "A".
            if (depState == 1) {
                std::string chain;
                auto from = std::find(stack.begin(), stack.end(), dep);
                for (auto it = from; it != stack.end(); ++it) chain += inQuotes(*it) + " -> ";
                chain += inQuotes(dep);
                // When loading, this throws out of the walk. When collecting, it marks this
                // template's file and the walk carries on; the loop ends because a template in
                // state 1 is not entered again.
                guard(file, [&] {
                    Where w(file.display, path);
                    w.fail("copies of templates form a cycle: " + chain);
                });
            } else if (depState == 0) {
                visitTemplate(dep, stack);
            }
        }
        // Only own children are walked; those that come with a copy are covered by the visit to
        // the copied template.
        for (const ObjectSpec& c : s.children) walk(c, path + "/" + c.effectiveName());
    };
    walk(*root, root->name);
    stack.pop_back();
    visitState_[name] = 2;
    data_->templateOrder.push_back(root);
}

void Loader::checkFile(FileSpec& f) {
    Where w(f.display);
    if (f.isScene) {
        // In a scene a path may start at any root, whichever root holds the reference. Their order
        // here must match the order in which install() makes them, since Target::root indexes
        // both.
        std::vector<const ObjectSpec*> scope;
        for (const ObjectSpec& r : f.roots) scope.push_back(&r);
        for (const ObjectSpec& r : f.roots) checkObject(r, r.effectiveName(), scope, w);
    } else {
        // Inside a template the template's own root is the single starting point, so a path begins
        // with its name and cannot lead out of it.
        for (const ObjectSpec& r : f.roots) checkObject(r, r.name, {&r}, w);
    }
}

// Checks the components written at this node. Inherited ones were checked with their template,
// against that template's scope. The scope is passed down unchanged, because paths start at the
// roots and not at the referring object.
void Loader::checkObject(const ObjectSpec& s, const std::string& path, const std::vector<const ObjectSpec*>& scope, Where& w) {
    for (const ComponentSpec& c : s.components) {
        if (c.refs.empty() && c.customs.empty()) continue;
        w.object = path;
        w.component = c.type->name;
        for (const RefField& rf : c.refs) {
            w.field = rf.field->name;
            for (std::size_t i = 0; i < rf.targets.size(); ++i) {
                // Single references leave the item out of the message; array entries name their
                // position.
                w.item = rf.isArray ? static_cast<int>(i) : -1;
                checkTarget(rf.targets[i], scope, w);
            }
            w.item = -1;
        }
        for (const CustomLink& cl : c.customs) {
            w.field = cl.field->name;
            checkTarget(cl.target, scope, w);
        }
        w.field = {};
        w.component = {};
    }
    for (const ObjectSpec& ch : s.children) checkObject(ch, path + "/" + ch.effectiveName(), scope, w);
}

// Walks a path by effective names and records the indices in t. Returns the node reached, or null
// when the way leads through an opaque copy. A missing or ambiguous step throws.
const ObjectSpec* Loader::findPath(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w) {
    const std::string& text = t.text;
    auto missing = [&](const std::string& detail) { w.fail("no object at path " + inQuotes(text) + detail); };
    std::vector<std::string_view> parts;
    // Splits at "/". An empty text yields one empty part, and "a//b" or "a/" yields an empty part
    // after "a"; all of these are refused.
    for (std::string_view rest = text;;) {
        const auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (parts.back().empty()) missing(text.empty() ? "" : " (an empty name in it)");
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    const ObjectSpec* at = nullptr;
    std::string walked;
    t.steps.clear();
    for (std::size_t p = 0; p < parts.size(); ++p) {
        // Tested on entering a further step, so a path that ends at an opaque node still returns
        // that node; checkTarget handles that case.
        if (at && at->opaque) return nullptr;  // through a template that failed to load: nothing to check against
        const std::size_t count = at ? at->childCount() : scope.size();
        // Siblings may share a name. The loop goes on after the first hit to count them, because a
        // path through twins would otherwise pick one silently.
        int found = -1, matches = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if ((at ? at->child(i) : *scope[i]).effectiveName() == parts[p]) {
                if (found < 0) found = static_cast<int>(i);
                ++matches;
            }
        }
        // missing() throws, so `found` is a valid index from here on.
        if (found < 0) missing(at ? " (" + inQuotes(walked) + " has no child " + inQuotes(parts[p]) + ")" : std::string());
        if (matches > 1)
            w.fail("the path " + inQuotes(text) + " is ambiguous: " +
                   (at ? inQuotes(walked) + " has " + std::to_string(matches) + " children named "
                       : std::to_string(matches) + " root objects are named ") +
                   inQuotes(parts[p]));
        // The first part picks a root and the later ones add child steps; `walked` grows alongside
        // to name the place reached in messages.
        if (at) {
            t.steps.push_back(static_cast<std::uint32_t>(found));
            at = &at->child(found);
            walked += "/";
        } else {
            t.root = static_cast<std::uint32_t>(found);
            at = scope[found];
        }
        walked += parts[p];
    }
    return at;
}

void Loader::checkTarget(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w) {
    switch (t.kind) {
        case Target::Kind::None: return;
        case Target::Kind::Template:
            // A broken template counts as known: its own file already has the error line.
            if (!data_->templates.count(t.text) && !brokenTemplates_.count(t.text))
                w.fail("unknown template " + inQuotes(t.text));
            return;
        case Target::Kind::Object:
        case Target::Kind::Component: break;
    }
    const ObjectSpec* node = findPath(t, scope, w);
    // The components of an opaque copy are not known, so nothing more can be checked.
    if (!node || node->opaque) return;
    if (t.kind == Target::Kind::Component) {
        for (std::size_t i = 0; i < node->componentCount(); ++i) {
            // The first match in combined order wins, so an inherited component is preferred to an
            // own one of the same kind.
            if (t.type->isInstance(*node->component(i).proto)) {
                t.component = static_cast<std::uint32_t>(i);
                return;
            }
        }
        w.fail("the object at " + inQuotes(t.text) + " has no " + inQuotes(t.type->name) + " component");
    }
    if (t.checkHandler) {
        for (std::size_t i = 0; i < node->componentCount(); ++i) {
            // The first component that knows the handler decides, even if a later one has a
            // handler of that name with a different signature.
            const HandlerInfo* h = node->component(i).type->findHandler(t.handler);
            if (!h) continue;
            if (h->takesInt && !t.hasArg)
                w.fail("the handler " + inQuotes(t.handler) + " takes an integer: the binding needs an \"arg\"");
            if (!h->takesInt && t.hasArg) w.fail("the handler " + inQuotes(t.handler) + " takes no \"arg\"");
            return;
        }
        // Separates a name that is known nowhere, probably misspelt, from a real handler that this
        // object's components do not have.
        if (!isKnownHandlerName(t.handler)) w.fail("unknown handler " + inQuotes(t.handler));
        w.fail("no component of the object at " + inQuotes(t.text) + " has the handler " + inQuotes(t.handler));
    }
}

// The steps run over all files in turn, not file by file, since each needs the previous one
// finished everywhere: tying needs all template names, and path checks need all copies tied.
std::shared_ptr<Library::Data> Loader::run() {
    // Not guarded: without a file list there is nothing to go on with, so this error leaves run()
    // in both modes.
    listFiles();
    auto& files = data_->files;
    // 1. Parse: templates first (they are listed first), so that their names are known.
    for (std::size_t i = 0; i < files.size(); ++i) guard(files[i], [&] { readFile(i); });
    // 2. Tie copies to their templates; order the templates.
    for (FileSpec& f : files) guard(f, [&] { tieCopies(f); });
    orderTemplates();
    // 3. References.
    for (FileSpec& f : files) guard(f, [&] { checkFile(f); });
    return data_;
}

// ---------------------------------------------------------------------------
// Building objects from the checked form.

class Builder {
public:
    // Serves one scope, a single template or one build of a scene: make or fill the whole tree,
    // then call link once with its roots. The World must outlive it.
    explicit Builder(World& world) : world_(world) {}

    // Creates the live object for a spec, and its subtree through fill. A copy starts from the
    // installed template, so templates must be filled before anything that copies them is made.
    Object& make(const ObjectSpec& s, Object* parent) {
        Object* o = nullptr;
        if (s.copyOf) {
            // If the world no longer has the template, the error is logged and an empty object
            // takes its place, which keeps the positions of later siblings in line with the stored
            // indices.
            if (const Object* t = world_.findTemplate(s.templateName)) o = &world_.instantiate(*t, parent);
            else log::error("content: the template " + s.templateName + " is not installed; " + s.effectiveName() + " is left empty");
        }
        if (!o) o = &world_.createObject(s.effectiveName(), parent, parent == nullptr);
        fill(*o, s);
        return *o;
    }

    // Applies what content gave on top of a new object or a template copy. Values without their
    // bit are left alone, which is how a copy keeps the template's tag, transform and active
    // state.
    void fill(Object& o, const ObjectSpec& s) {
        if (s.given & kName) o.name = s.name;
        if (s.given & kTag) o.tag = s.tag;
        if (s.given & kPosition) o.setLocalPosition(s.position);
        if (s.given & kRotation) o.setLocalRotation(s.rotation);
        if (s.given & kScale) o.setLocalScale(s.scale);
        if (s.given & kActive) o.setActive(s.active);
        for (const ComponentSpec& c : s.components) {
            Component& live = o.addComponent(c.type->clone(*c.proto), c.type);
            // References cannot be set yet, as their targets may not exist. The spec's address is
            // kept, so the Data must stay alive until link.
            if (!c.refs.empty() || !c.customs.empty()) pending_.emplace_back(&live, &c);
        }
        // Own children are added after those the copy brought along, which is the order that
        // ObjectSpec::child assumes.
        for (const ObjectSpec& ch : s.children) make(ch, &o);
    }

    // Sets every reference of the components made so far; `scope` are the
    // live roots that paths start at.
    void link(const std::vector<Object*>& scope) {
        for (auto [c, spec] : pending_) {
            for (const RefField& rf : spec->refs) {
                std::size_t k = 0;
                rf.field->forEachRef(*c, [&](RefBase& r) {
                    // k pairs the handles, in visiting order, with the targets from content.
                    // Handles beyond the list are left as they are.
                    if (k < rf.targets.size()) {
                        Entity* e = resolve(rf.targets[k], scope, *c);
                        // A null or unreachable target clears the handle, overwriting whatever the
                        // prototype carried.
                        r.id = e ? e->handleId() : HandleId{};
                    }
                    ++k;
                });
            }
            // Runs for null targets too, so the callback decides what an empty reference means to
            // its value.
            for (const CustomLink& cl : spec->customs) cl.assign(cl.field->address(*c), resolve(cl.target, scope, *c));
        }
        pending_.clear();
    }

private:
    // Follows the stored indices through live objects; t.text is used only for template lookup and
    // messages. Problems are logged and give null, so one lost reference does not stop the build.
    Entity* resolve(const Target& t, const std::vector<Object*>& scope, const Component& from) {
        switch (t.kind) {
            case Target::Kind::None: return nullptr;
            case Target::Kind::Template: return world_.findTemplate(t.text);
            case Target::Kind::Object:
            case Target::Kind::Component: break;
        }
        // Indices are tested against the live tree, which may differ from the checked one, for
        // example when a template was not installed.
        Object* o = t.root < scope.size() ? scope[t.root] : nullptr;
        for (std::uint32_t step : t.steps) {
            if (!o) break;
            o = o->child(step);
        }
        if (!o) {
            log::error("content: " + from.object().path() + " cannot reach " + t.text);
            return nullptr;
        }
        // Handler bindings end here as well, since they are Object targets.
        if (t.kind == Target::Kind::Object) return o;
        const auto& comps = o->components();
        // The stored index is used when a component of the right kind is really there; otherwise
        // the first fitting one on the object is taken.
        if (t.component < comps.size() && t.type->isInstance(*comps[t.component])) return comps[t.component].get();
        for (const auto& c : comps)
            if (t.type->isInstance(*c)) return c.get();
        log::error("content: " + from.object().path() + " finds no " + t.type->name + " on " + t.text);
        return nullptr;
    }

    World& world_;
    std::vector<std::pair<Component*, const ComponentSpec*>> pending_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Library.

Library::Library() = default;
Library::~Library() = default;

void Library::loadDirectory(const std::filesystem::path& dir) {
    Loader loader(dir, false);
    // Assigned only after run() has returned, so a load that throws leaves the previously loaded
    // content in place.
    data_ = loader.run();
}

// Builds all templates at once, but only registers the scenes; their objects are made when the
// world calls the callback. Without loaded data it does nothing.
void Library::install(World& world) const {
    if (!data_) return;
    // The callbacks capture this pointer, so the specs stay alive if the library is reloaded or
    // destroyed while the world still has its scenes.
    std::shared_ptr<const Data> data = data_;
    std::vector<Object*> roots;
    roots.reserve(data->templateOrder.size());
    // All template roots are created empty first. templateOrder accounts for copies but not for
    // plain template references, which may point to a template later in the list and must already
    // find it by name.
    for (const ObjectSpec* t : data->templateOrder) roots.push_back(&world.createTemplate(t->name));
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Builder b(world);
        b.fill(*roots[i], *data->templateOrder[i]);
        // Linked before the next template is filled, so a later copy is made from a template whose
        // references are set.
        b.link({roots[i]});
    }
    for (const FileSpec& f : data->files) {
        if (!f.isScene) continue;
        // A raw pointer is enough, because the captured `data` owns the file list it points into.
        const FileSpec* file = &f;
        world.registerScene(f.sceneIndex, f.sceneName, [data, file](World& w, int) {
            Builder b(w);
            std::vector<Object*> sceneRoots;
            sceneRoots.reserve(file->roots.size());
            // Every root is made before linking, since a reference in one root may lead into
            // another. The order follows file->roots, as in checkFile.
            for (const ObjectSpec& r : file->roots) sceneRoots.push_back(&b.make(r, nullptr));
            b.link(sceneRoots);
        });
    }
}

// Also true after loading a directory whose folders hold no .json files.
bool Library::empty() const { return !data_ || data_->files.empty(); }

bool Library::hasTemplate(std::string_view name) const { return data_ && data_->templates.count(name) != 0; }

// Names come out in alphabetical order, because they are read from a sorted map.
std::vector<std::string> Library::templateNames() const {
    std::vector<std::string> out;
    if (data_)
        for (const auto& [name, entry] : data_->templates) out.push_back(name);
    return out;
}

std::vector<int> Library::sceneIndices() const {
    std::vector<int> out;
    if (data_)
        for (const FileSpec& f : data_->files)
            if (f.isScene) out.push_back(f.sceneIndex);
    // Files are ordered by name, which need not follow the scene numbers: "10.json" sorts before
    // "2.json".
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> validateDirectory(const std::filesystem::path& dir) {
    Loader loader(dir, true);
    try {
        loader.run();
    } catch (const ContentError& e) {
        // Catches what was thrown outside guard, such as a missing directory, so a content problem
        // comes back in the list and not as an exception.
        loader.errors.emplace_back(e.what());
    }
    // The explicit move is needed: `errors` is a member of a local object, so returning it plainly
    // would copy it.
    return std::move(loader.errors);
}

}  // namespace engine::content
