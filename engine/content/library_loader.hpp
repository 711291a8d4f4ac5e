#pragma once
// Inside the scene and template loader (library.hpp): the checked form that
// its three steps share. library_parse.cpp reads files into it,
// library_check.cpp ties template copies and checks every reference,
// library_build.cpp builds objects from it.
//
// How loading works
//
// 0. The directory steps run first (custom_kind.hpp): the content that
//    custom kinds look names up in, such as the animation controllers.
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
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/content/library.hpp"
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

namespace engine::content {

std::string inQuotes(std::string_view s);
bool isNumberArray(const nlohmann::json& v, std::size_t n);
const CustomParser* findCustomKind(std::string_view kind);

namespace detail {

// A reference written in content, and (after the check) where it leads.
struct Target {
    enum class Kind : std::uint8_t { None, Object, Component, Template };
    Kind kind = Kind::None;
    std::string text;                // the path or template name as written
    const TypeInfo* type = nullptr;  // Component: the type asked for
    std::string handler;             // a handler binding: the handler its target must have
    bool checkHandler = false;
    HandlerArg arg = HandlerArg::None;  // what the binding gives its handler
    // Found by the check: scope root, child indices below it, component index.
    mutable std::uint32_t root = 0;
    mutable std::vector<std::uint32_t> steps;
    mutable std::uint32_t component = 0;
};

// A field that holds references: one Target per handle, in the order
// FieldInfo::forEachRef visits them.
struct RefField {
    const FieldInfo* field = nullptr;
    bool isArray = false;
    std::vector<Target> targets;
};

// A reference inside a custom value.
struct CustomLink {
    const FieldInfo* field = nullptr;
    Target target;
    std::function<void(void*, Entity*)> assign;
};

struct ComponentSpec {
    const TypeInfo* type = nullptr;
    std::unique_ptr<Component> proto;  // every plain field set; install copies it
    std::vector<RefField> refs;
    std::vector<CustomLink> customs;
};

enum : std::uint8_t { kName = 1, kTag = 2, kActive = 4, kPosition = 8, kRotation = 16, kScale = 32 };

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

    const std::string& effectiveName() const { return (given & kName) || templateName.empty() ? name : templateName; }
    std::size_t childCount() const { return (copyOf ? copyOf->children.size() : 0) + children.size(); }
    const ObjectSpec& child(std::size_t i) const {
        const std::size_t inherited = copyOf ? copyOf->children.size() : 0;
        return i < inherited ? copyOf->children[i] : children[i - inherited];
    }
    std::size_t componentCount() const { return (copyOf ? copyOf->components.size() : 0) + components.size(); }
    const ComponentSpec& component(std::size_t i) const {
        const std::size_t inherited = copyOf ? copyOf->components.size() : 0;
        return i < inherited ? copyOf->components[i] : components[i - inherited];
    }
};

struct FileSpec {
    std::filesystem::path path;
    std::string display;  // as shown in messages: "content/scenes/game.json"
    bool isScene = false;
    int sceneIndex = -1;
    std::string sceneName;
    std::vector<ObjectSpec> roots;  // the scene's roots, or the file's templates
    bool failed = false;
};

// Where a value sits, for its error line:
//   <file>: object "<path>", component "<type>", field "<field>", item <n>: <message>
struct Where {
    explicit Where(const std::string& f, std::string o = {}) : file(&f), object(std::move(o)) {}
    const std::string* file;
    std::string object;
    std::string_view component;
    std::string_view field;
    std::string_view key;
    int item = -1;

    std::string line(const std::string& message) const;
    [[noreturn]] void fail(const std::string& message) const { throw ContentError(line(message)); }
};

}  // namespace detail

struct Library::Data {
    std::vector<detail::FileSpec> files;
    std::map<std::string, std::pair<const detail::ObjectSpec*, std::size_t>, std::less<>> templates;  // name -> root, file
    std::vector<const detail::ObjectSpec*> templateOrder;  // every template after the ones it copies
    Expansion largest;
    Expansion together;  // every template, each with its copies made
};

namespace detail {

// The loader: the checks of every step, for loadDirectory (stop at the first
// problem) and validateDirectory (collect one problem per file).
class Loader {
public:
    Loader(const std::filesystem::path& dir, bool collect)
        : dir_(dir), collect_(collect), data_(std::make_shared<Library::Data>()) {}

    std::shared_ptr<Library::Data> run();
    std::vector<std::string> errors;

private:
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

    // library_parse.cpp
    void listFiles();
    void readFile(std::size_t fileIndex);
    void parseScene(FileSpec& f, const nlohmann::json& doc);
    void parseTemplates(std::size_t fileIndex, const nlohmann::json& doc);
    // library_check.cpp
    void tieCopies(FileSpec& f);
    void tieCopies(ObjectSpec& s, const std::string& path, Where& w);
    void orderTemplates();
    void visitTemplate(const std::string& name, std::vector<std::string>& stack);
    void checkExpansion();
    void checkTemplatesTogether();
    Expansion expansionOf(const ObjectSpec& s) const;
    void checkFile(FileSpec& f);
    void checkObject(const ObjectSpec& s, const std::string& path, const std::vector<const ObjectSpec*>& scope, Where& w);
    void checkTarget(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w);
    const ObjectSpec* findPath(const Target& t, const std::vector<const ObjectSpec*>& scope, Where& w);

    std::filesystem::path dir_;
    std::string base_;  // shown before "scenes/...": the directory's own name
    bool collect_;
    std::shared_ptr<Library::Data> data_;
    std::map<int, std::string> sceneFiles_;
    std::set<std::string, std::less<>> brokenTemplates_;  // in files that failed to load (validation)
    std::map<std::string, int, std::less<>> visitState_;   // 1 visiting, 2 done
    std::map<const ObjectSpec*, Expansion> expanded_;      // per template root, once checked
};

// Refuses a value (a number, or an array of them) that its field's rule does
// not allow (library_check.cpp).
void checkRule(FieldRule rule, const nlohmann::json& value, const CustomContext& ctx);

}  // namespace detail

}  // namespace engine::content
