/*
 * Keeps a map from content names to component types, and runs bound handlers on live objects
 * through the type data found there. Registration fills the map and the name lookups read it, so a
 * type can be found only after it is registered. A binding goes from its target object to each
 * component's type, takes the first handler of that name, checks the argument kind and calls it.
 * The map holds plain pointers, so a registered TypeInfo must outlive the lookups; typeInfo<T>()
 * gives it static storage.
 */
#include "engine/core/reflect.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine {
namespace {
// A function-local static exists by its first use, even when a type registers during static
// initialization.
std::map<std::string, TypeInfo*, std::less<>>& registry() {
    static std::map<std::string, TypeInfo*, std::less<>> r;
    return r;
}
}  // namespace

Object* TemplateRef::get() const { return root.get(); }

std::optional<HandlerArgValue> HandlerBinding::argument() const {
    if (!hasArg) return std::nullopt;
    if (textArg) return HandlerArgValue(text);
    return HandlerArgValue(arg);
}

// Only the member chosen by textArg is replaced: after "abc" and then 3, text still holds "abc"
// but argument() gives 3.
void HandlerBinding::setArgument(HandlerArgValue value) {
    hasArg = true;
    textArg = std::holds_alternative<std::string>(value);
    if (textArg) text = std::move(std::get<std::string>(value));
    else arg = std::get<int>(value);
}

bool HandlerBinding::invoke() const {
    Object* o = target.get();
    if (!o) {
        log::warn("the handler " + handler + " has no target any more");
        return false;
    }
    for (const auto& c : o->components()) {
        if (const HandlerInfo* h = c->type().findHandler(handler)) {
            // The first component with the name decides: a mismatch here ends the search, even if
            // a later component would accept the argument.
            if (h->takes != argKind()) {
                log::warn("the handler " + handler + " of " + o->path() + " takes " + handlerArgName(h->takes) +
                          (hasArg ? std::string(", not ") + handlerArgName(argKind()) : ": the binding gives none"));
                return false;
            }
            // Returning right after the call keeps the loop off a component list that the handler
            // may have changed.
            h->call(*c, *this);
            return true;
        }
    }
    log::warn("no component of " + o->path() + " has the handler " + handler);
    return false;
}

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "a boolean";
        case FieldKind::Int: return "an integer";
        case FieldKind::Float: return "a number";
        case FieldKind::String: return "a string";
        case FieldKind::Vec2: return "an array of 2 numbers";
        case FieldKind::Vec3: return "an array of 3 numbers";
        case FieldKind::Color: return "a colour (\"#rrggbb\", \"#rrggbbaa\" or an array of 3 or 4 numbers)";
        case FieldKind::ObjectRef: return "an object path";
        case FieldKind::ComponentRef: return "an object path";
        case FieldKind::TemplateRef: return "a template name";
        case FieldKind::Handler: return "a handler binding {\"target\": path, \"handler\": name, \"arg\": integer or text}";
        case FieldKind::HandlerArray: return "an array of handler bindings";
        case FieldKind::IntArray: return "an array of integers";
        case FieldKind::FloatArray: return "an array of numbers";
        case FieldKind::StringArray: return "an array of strings";
        case FieldKind::ColorArray: return "an array of colours";
        case FieldKind::ObjectRefArray: return "an array of object paths";
        case FieldKind::ComponentRefArray: return "an array of object paths";
        case FieldKind::TemplateRefArray: return "an array of template names";
        case FieldKind::Custom: return "a value of its own kind";
    }
    return "a value";
}

// The pointer leads into the fields vector, so adding a field later can invalidate it.
const FieldInfo* TypeInfo::findField(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const HandlerInfo* TypeInfo::findHandler(std::string_view n) const {
    for (const auto& h : handlers)
        if (h.name == n) return &h;
    return nullptr;
}

const TypeInfo* findType(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

const std::map<std::string, TypeInfo*, std::less<>>& registeredTypes() { return registry(); }

// The name must be set before this call, as it is copied into the key; a second type with the same
// name replaces the first.
void addRegisteredType(TypeInfo& info) { registry()[info.name] = &info; }

bool isKnownHandlerName(std::string_view name) {
    for (const auto& [n, t] : registry())
        if (t->findHandler(name)) return true;
    return false;
}

}  // namespace engine
