#pragma once
// What the engine knows about each component type: its name, how to make and
// copy one, its fields (for content loading and for remapping references when
// a template is copied) and its bindable handlers (for buttons): `void()`,
// `void(int)` or `void(const std::string&)`.
//
// Each component type registers next to its class:
//
//   void GameplayManager::describe(engine::TypeBuilder<GameplayManager>& t) {
//       t.field("reviveAnimationTime", &GameplayManager::reviveAnimationTime);
//       t.handler("PlayBtnFunc", &GameplayManager::PlayBtnFunc);
//   }
//   engine::registerType<GameplayManager>("GameplayManager");
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/handler_arg.hpp"
#include "engine/core/types.hpp"

namespace engine {

class Object;

// A field that names an object template by its name in content.
struct TemplateRef {
    Ref<Object> root;
    std::string name;
    Object* get() const;
    explicit operator bool() const { return static_cast<bool>(root); }
};

// A bound handler: a named operation of a component on a target object, with
// an optional argument, an integer or a text (a button press, a tween's
// completion call).
struct HandlerBinding {
    Ref<Object> target;
    std::string handler;
    bool hasArg = false;  // an argument is given: `arg`, or `text` when textArg
    int arg = 0;
    bool textArg = false;
    std::string text{};

    HandlerArg argKind() const { return !hasArg ? HandlerArg::None : textArg ? HandlerArg::Text : HandlerArg::Int; }
    // The argument given, if any.
    std::optional<HandlerArgValue> argument() const;
    void setArgument(HandlerArgValue value);
    // Runs the handler on the first component of the target that has it.
    // False (and one log line) when the target is gone, has no such handler,
    // or the handler takes another kind of argument than the binding gives.
    bool invoke() const;
};

enum class FieldKind {
    Bool, Int, Float, String, Vec2, Vec3, Color,
    ObjectRef, ComponentRef, TemplateRef, Handler,
    IntArray, FloatArray, StringArray, ColorArray, ObjectRefArray, ComponentRefArray, TemplateRefArray, HandlerArray,
    Custom,
};

const char* fieldKindName(FieldKind kind);

// What content may give a number field beyond its kind (every component of a
// vector, every item of an array): a mass above zero, a duration, a delay or
// a radius of zero or more, a count of things the field makes from 1 to
// kMaxContentCount. Content loading refuses anything else at the field.
enum class FieldRule : std::uint8_t { Any, Positive, NonNegative, Count };
inline constexpr int kMaxContentCount = 10000;

struct TypeInfo;

struct FieldInfo {
    std::string name;
    FieldKind kind;
    const TypeInfo* refType = nullptr;  // the component type of a component reference
    std::function<void*(Component&)> address;
    // Calls fn for every handle the field holds (references, arrays of them).
    std::function<void(Component&, const std::function<void(RefBase&)>&)> forEachRef;
    std::string customKind;  // for FieldKind::Custom: a name that content loaders know
    FieldRule rule = FieldRule::Any;  // for the number kinds
};

struct HandlerInfo {
    std::string name;
    HandlerArg takes = HandlerArg::None;
    // Runs the handler with the binding's argument (of the kind it takes).
    std::function<void(Component&, const HandlerBinding&)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;  // empty for types that need constructor arguments
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::function<bool(const Component&)> isInstance;
    bool hasFrame = false, hasPhysicsStep = false, hasLateFrame = false;
    // Overrides onTriggerContact: the physics looks for the trigger overlaps of its objects.
    bool hasTriggerContact = false;
    std::vector<FieldInfo> fields;
    std::vector<HandlerInfo> handlers;

    const FieldInfo* findField(std::string_view n) const;
    const HandlerInfo* findHandler(std::string_view n) const;
    // The type of a component, or nullptr while it has none.
    static const TypeInfo* of(const Component& c) { return c.type_; }
};

// The type info of T, made the first time it is asked for.
template <class T>
TypeInfo& typeInfo();

// Registered types by name, and every handler name of every registered type.
const TypeInfo* findType(std::string_view name);
const std::map<std::string, TypeInfo*, std::less<>>& registeredTypes();
bool isKnownHandlerName(std::string_view name);
void addRegisteredType(TypeInfo& info);

namespace detail {
template <class M> struct FieldTraits;
template <> struct FieldTraits<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldTraits<int> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldTraits<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldTraits<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldTraits<Vec2> { static constexpr FieldKind kind = FieldKind::Vec2; };
template <> struct FieldTraits<Vec3> { static constexpr FieldKind kind = FieldKind::Vec3; };
template <> struct FieldTraits<Color> { static constexpr FieldKind kind = FieldKind::Color; };
template <> struct FieldTraits<Ref<Object>> { static constexpr FieldKind kind = FieldKind::ObjectRef; };
template <> struct FieldTraits<TemplateRef> { static constexpr FieldKind kind = FieldKind::TemplateRef; };
template <> struct FieldTraits<HandlerBinding> { static constexpr FieldKind kind = FieldKind::Handler; };
template <> struct FieldTraits<std::vector<HandlerBinding>> { static constexpr FieldKind kind = FieldKind::HandlerArray; };
template <> struct FieldTraits<std::vector<int>> { static constexpr FieldKind kind = FieldKind::IntArray; };
template <> struct FieldTraits<std::vector<float>> { static constexpr FieldKind kind = FieldKind::FloatArray; };
template <> struct FieldTraits<std::vector<std::string>> { static constexpr FieldKind kind = FieldKind::StringArray; };
template <> struct FieldTraits<std::vector<Color>> { static constexpr FieldKind kind = FieldKind::ColorArray; };
template <> struct FieldTraits<std::vector<Ref<Object>>> { static constexpr FieldKind kind = FieldKind::ObjectRefArray; };
template <> struct FieldTraits<std::vector<TemplateRef>> { static constexpr FieldKind kind = FieldKind::TemplateRefArray; };
template <class T>
    requires std::derived_from<T, Component>
struct FieldTraits<Ref<T>> {
    static constexpr FieldKind kind = FieldKind::ComponentRef;
    using Target = T;
};
template <class T>
    requires std::derived_from<T, Component>
struct FieldTraits<std::vector<Ref<T>>> {
    static constexpr FieldKind kind = FieldKind::ComponentRefArray;
    using Target = T;
};
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class M>
    TypeBuilder& field(std::string name, M T::*member, FieldRule rule = FieldRule::Any) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = detail::FieldTraits<M>::kind;
        f.rule = rule;
        if constexpr (requires { typename detail::FieldTraits<M>::Target; })
            f.refType = &typeInfo<typename detail::FieldTraits<M>::Target>();
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        f.forEachRef = [member](Component& c, const std::function<void(RefBase&)>& fn) {
            M& value = static_cast<T&>(c).*member;
            if constexpr (std::is_base_of_v<RefBase, M>) fn(value);
            else if constexpr (std::is_same_v<M, TemplateRef>) fn(value.root);
            else if constexpr (std::is_same_v<M, HandlerBinding>) fn(value.target);
            else if constexpr (requires { typename M::value_type; }) {
                using E = typename M::value_type;
                if constexpr (std::is_base_of_v<RefBase, E>) for (auto& e : value) fn(e);
                else if constexpr (std::is_same_v<E, TemplateRef>) for (auto& e : value) fn(e.root);
                else if constexpr (std::is_same_v<E, HandlerBinding>) for (auto& e : value) fn(e.target);
            }
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A field of a kind that a content loader outside the core parses (a
    // material, a colour gradient, ...). The loader finds it by customKind.
    template <class M>
    TypeBuilder& customField(std::string name, std::string customKind, M T::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.kind = FieldKind::Custom;
        f.customKind = std::move(customKind);
        f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
        f.forEachRef = [](Component&, const std::function<void(RefBase&)>&) {};
        info_.fields.push_back(std::move(f));
        return *this;
    }

    TypeBuilder& handler(std::string name, void (T::*fn)()) {
        return addHandler(std::move(name), HandlerArg::None,
                          [fn](Component& c, const HandlerBinding&) { (static_cast<T&>(c).*fn)(); });
    }
    TypeBuilder& handler(std::string name, void (T::*fn)(int)) {
        return addHandler(std::move(name), HandlerArg::Int,
                          [fn](Component& c, const HandlerBinding& b) { (static_cast<T&>(c).*fn)(b.arg); });
    }
    TypeBuilder& handler(std::string name, void (T::*fn)(const std::string&)) {
        return addHandler(std::move(name), HandlerArg::Text,
                          [fn](Component& c, const HandlerBinding& b) { (static_cast<T&>(c).*fn)(b.text); });
    }

private:
    TypeBuilder& addHandler(std::string name, HandlerArg takes, std::function<void(Component&, const HandlerBinding&)> call) {
        info_.handlers.push_back(HandlerInfo{std::move(name), takes, std::move(call)});
        return *this;
    }

    TypeInfo& info_;
};

template <class T>
TypeInfo& typeInfo() {
    static TypeInfo info = [] {
        TypeInfo i;
        i.name = typeid(T).name();
        i.cppType = typeid(T);
        if constexpr (std::is_default_constructible_v<T>) i.create = [] { return std::make_unique<T>(); };
        if constexpr (std::is_copy_constructible_v<T>)
            i.clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
        i.isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        // A type that does not override a step callback is left out of that
        // step's live list.
        i.hasFrame = !std::is_same_v<decltype(&T::onFrame), void (Component::*)()>;
        i.hasPhysicsStep = !std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>;
        i.hasLateFrame = !std::is_same_v<decltype(&T::onLateFrame), void (Component::*)()>;
        i.hasTriggerContact = !std::is_same_v<decltype(&T::onTriggerContact), void (Component::*)(Collider&)>;
        return i;
    }();
    return info;
}

// Gives T its content name and, when T has `static void describe(TypeBuilder<T>&)`,
// its fields and handlers. Registering twice is harmless.
template <class T>
TypeInfo& registerType(std::string name) {
    TypeInfo& info = typeInfo<T>();
    if (findType(name) == &info) return info;
    info.name = std::move(name);
    if constexpr (requires(TypeBuilder<T>& b) { T::describe(b); }) {
        TypeBuilder<T> builder(info);
        T::describe(builder);
    }
    addRegisteredType(info);
    return info;
}

}  // namespace engine
