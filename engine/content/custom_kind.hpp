#pragma once
// Field kinds that the content loader does not know itself (materials, colour
// gradients, ...). A component declares such a field with
// TypeBuilder::customField(name, "gradient", &T::member); the module that
// owns the value type registers a parser for "gradient" before content loads:
//
//   engine::content::registerCustomKind("gradient",
//       [](const nlohmann::json& v, void* field, engine::content::CustomContext& ctx) {
//           auto& g = *static_cast<Gradient*>(field);
//           if (!v.is_array()) ctx.fail("expected an array of colour stops, got " + engine::content::snippet(v));
//           for (const auto& stop : v) g.stops.push_back(engine::content::readColor(stop, ctx));
//       });
//
// The parser runs once, while the content is loaded and checked, on the field
// of a prototype component that install() later copies; so the value must be
// plainly copyable. A field whose kind has no parser is a content error.
//
// References inside a custom value (an object, a component, a template) are
// given to the context: it checks them with the rest of the file's
// references, and calls `assign` at install time with the field of the
// installed component and the target, once the whole tree exists.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/types.hpp"

namespace engine {
class Object;
class Component;
struct TypeInfo;
}  // namespace engine

namespace engine::content {

class CustomContext {
public:
    virtual ~CustomContext() = default;

    // Stops loading with a one-line error at this field (a ContentError):
    //   <file>: object "<path>", component "<type>", field "<field>": <message>
    [[noreturn]] void fail(const std::string& message) const;
    // That line.
    virtual std::string locate(const std::string& message) const = 0;

    // An object path of the same file ("Root/Child"), or null for none.
    virtual void objectRef(const nlohmann::json& path, std::function<void(void* field, Object* target)> assign) = 0;
    // The path of an object that holds a component of `type` (its first such component), or null.
    virtual void componentRef(const nlohmann::json& path, const TypeInfo& type,
                              std::function<void(void* field, Component* target)> assign) = 0;
    // A template name, or null. The target is the template's root object.
    virtual void templateRef(const nlohmann::json& name, std::function<void(void* field, Object* templateRoot)> assign) = 0;
};

using CustomParser = std::function<void(const nlohmann::json& value, void* field, CustomContext& context)>;

// Registering a kind again replaces its parser.
void registerCustomKind(std::string kind, CustomParser parser);
bool isCustomKindRegistered(std::string_view kind);

// Content that a custom kind looks its names up in, kept in files of the
// same content directory (animation controllers): the loader runs each step
// on the directory before it reads the scenes and templates. A step replaces
// what it held by the directory's files and returns one line per broken file.
using DirectoryStep = std::function<std::vector<std::string>(const std::filesystem::path& contentDir)>;
// Registering a step of the same name again replaces it.
void registerDirectoryStep(std::string name, DirectoryStep step);
std::vector<std::string> runDirectorySteps(const std::filesystem::path& contentDir);

// No number of content places, sizes or moves anything beyond this either
// way: the screen is 1920 units across, the world a few dozen metres, angles
// a turn or two. Every number a reader below takes is within it, so a path
// point at 1e19 or a speed of 1e30 is refused naming its field.
inline constexpr double kMaxContentMagnitude = 100000.0;

// The value readers that the built-in kinds use, for custom parsers; each
// fails through the context with "expected ..., got ...".
bool readBool(const nlohmann::json& v, const CustomContext& ctx);
int readInt(const nlohmann::json& v, const CustomContext& ctx);      // an integer literal in int range
float readFloat(const nlohmann::json& v, const CustomContext& ctx);  // a number within kMaxContentMagnitude either way
std::string readString(const nlohmann::json& v, const CustomContext& ctx);
Vec2 readVec2(const nlohmann::json& v, const CustomContext& ctx);
Vec3 readVec3(const nlohmann::json& v, const CustomContext& ctx);
Color readColor(const nlohmann::json& v, const CustomContext& ctx);  // "#rrggbb", "#rrggbbaa", [r,g,b] or [r,g,b,a] in 0..1

// A JSON value as it appears in an error message (shortened when long).
std::string snippet(const nlohmann::json& v);

}  // namespace engine::content
