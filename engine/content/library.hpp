#pragma once
// Content loading: scenes and object templates as JSON, read and checked in
// full at start-up, before any object exists, then built into a World.
//
// THE FORMAT
//
// A content directory holds scenes/*.json and templates/*.json (other files
// are ignored; files are read in name order), and the files of the
// directory steps that custom kinds look names up in, read first
// (custom_kind.hpp; the animation controllers of animators/).
//
// Scene file:     {"scene": 1, "name": "Game", "objects": [Object, ...]}
//                 Scene numbers are unique across the scene files.
// Template file:  {"templates": [Object, ...]}
//                 Each top-level object is one template, named by its "name";
//                 template names are unique across all template files.
//
// Object:
//   {"name": "PlayBtn",
//    "tag": "Player",              optional, default ""
//    "active": true,               optional, default true
//    "position": [x, y, z],        optional, local to the parent, default [0,0,0]
//    "rotation": [x, y, z],        optional, Euler angles in degrees, default [0,0,0]
//    "scale": [x, y, z] or 2.5,    optional, default 1; every number above 0
//    "components": [Component, ...],
//    "children": [Object, ...],
//    "template": "Hammer"}         optional, see below
//   A name is not empty and holds no "/". Other keys are errors.
//
//   With "template", the object is a copy of that template, made when the
//   scene is built. Its own name, tag, active, position, rotation and scale
//   (those it gives) override the copy's; its "name" may be left out (the
//   template's name). Its "components" are added to the copy's, its
//   "children" come after the copy's. Copies may appear in scenes and inside
//   templates (not as a template's root); copies must not form a cycle.
//
// Component:
//   {"type": "Button", "enabled": true, <field>: <value>, ...}
//   "type" is a registered component type; "enabled" is optional (default
//   true); every other key is a field of that type.
//
// Values, by the field's kind:
//   Bool          true / false
//   Int           an integer literal (1.5 and 2.0 are errors)
//   Float         a number within a float's range
//   String        a string
//   Vec2, Vec3    [x, y] / [x, y, z]
//   Color         "#rrggbb", "#rrggbbaa" (sRGB bytes taken as-is over 255),
//                 or [r, g, b] / [r, g, b, a] in 0..1
//   ObjectRef     an object path "Root/Child/Grandchild", or null for none.
//                 In a scene file the path starts at one of the file's root
//                 objects; in a template file at the template's own root
//                 (so a template only points into itself, and its copies
//                 point into themselves).
//   ComponentRef  the path of an object that holds a component of the
//                 field's type (a derived type counts); the reference is the
//                 first such component on it. null for none.
//   TemplateRef   a template name, or null for none.
//   Handler       {"target": path, "handler": "PlayBtnFunc", "arg": 3}
//                 The target holds a component whose type has that handler
//                 (the binding calls the first such component); "arg" is
//                 given exactly when the handler takes an integer.
//   ...Array      a JSON array of the values above.
//   Custom        whatever the kind's parser reads (custom_kind.hpp).
//   A number field may declare a rule where its type registers it
//   (engine::FieldRule): a mass is above 0, a duration or a delay is 0 or
//   more; for vectors and arrays every number obeys it.
//   Paths pass through template copies as if the copy's objects were written
//   out in place: "Level/Chest1/Lid" finds the child "Lid" of the template
//   that "Chest1" copies. A path that matches two siblings of the same name
//   is an error (rename one of them).
//
// ERRORS
//
// Broken content stops the game before it starts, with one line that names
// the file, the object path, the component and the field, e.g.
//   content/scenes/game.json: object "Canvas/MainMenu/PlayBtn", component "Button", field "onClick": unknown handler "PlayBtnFunx"
//   content/scenes/game.json: line 12, column 5: malformed JSON: <parser message>
// Files are read by engine/content/json_file.hpp, which also refuses
// nesting deeper than 128 levels and numbers too large for a double.
// File names are shown relative to the content directory's parent.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/custom_kind.hpp"
#include "engine/content/json_file.hpp"  // ContentError

namespace engine {
class World;
class Component;
struct TypeInfo;
}  // namespace engine

namespace engine::content {

// How large a template or a scene grows once every copy of a template in it
// is made: objects, components and how deeply objects nest; and all the
// templates together, each made once with its copies, as installing them
// does. Content past these is refused naming the template (or the scene
// file) before anything is built; the shipped content stays under a tenth
// of each.
struct Expansion {
    std::uint64_t objects = 0;
    std::uint64_t components = 0;
    std::uint64_t depth = 0;
};
inline constexpr Expansion kMaxExpansion{5000, 20000, 48};
inline constexpr Expansion kMaxTemplatesTogether{100000, 400000, 48};
// No object holds more components than this (the shipped ones hold four at
// most): a thousand colliders on one body is a broken file, not a body.
inline constexpr std::size_t kMaxObjectComponents = 64;

class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Reads and checks every scene and template of `dir`; throws ContentError
    // at the first problem, and then keeps what it had loaded before.
    void loadDirectory(const std::filesystem::path& dir);
    // Reads and checks like loadDirectory, but finds every problem (one line
    // each, as validateDirectory) instead of stopping at the first; takes the
    // content only when there is none, and otherwise keeps what it had.
    std::vector<std::string> loadOrReport(const std::filesystem::path& dir);

    // Creates every template in the world (World::createTemplate) and
    // registers every scene (World::registerScene) with a builder that makes
    // the scene's objects from the checked content. The builders share the
    // loaded content, so they keep working after this library is gone.
    void install(World& world) const;

    bool empty() const;
    bool hasTemplate(std::string_view name) const;
    std::vector<std::string> templateNames() const;
    std::vector<int> sceneIndices() const;

    // The file a template or a scene came from, as lines name it
    // ("content/templates/blocksets_low.json"); empty when there is none.
    std::string templateFile(std::string_view name) const;
    std::string sceneFile(int index) const;

    // The first component of `type` in scene `index` (copies of templates
    // count) as the loader checked it, before any object exists: the copy
    // install() makes a scene's component from, plain fields set, template
    // references holding only their names. Null when the scene has none.
    struct SceneComponent {
        const Component* component = nullptr;
        std::string objectPath;
    };
    SceneComponent findSceneComponent(int index, const TypeInfo& type) const;

    // The largest of each figure over every template and scene loaded, and
    // the objects and components of every template together, as install()
    // makes them.
    Expansion largestExpansion() const;
    Expansion templatesTogether() const;

    struct Data;

private:
    std::shared_ptr<const Data> data_;
};

// Every problem found in `dir`, one line each (at most the first of each
// file, and none of the problems that only follow from another), without
// throwing. Empty when the content is sound.
std::vector<std::string> validateDirectory(const std::filesystem::path& dir);

}  // namespace engine::content
