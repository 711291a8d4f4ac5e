/*
 * Ties animation to the content loader by registering two field parsers, a directory step that
 * fills controllers() and three component types. The parsers check a field's name against the
 * loaded controllers or the skeleton's joints and fail with a list of the names that would do, so
 * controllers() has to be filled before a controller field is parsed.
 */
#include "engine/anim/anim.hpp"

#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"

namespace engine::anim {
namespace {

void parseController(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    auto& name = *static_cast<std::string*>(field);
    name = content::readString(v, ctx);
    // hasFile also accepts a controller whose file failed to load, so a field naming it adds no
    // second error.
    if (controllers().hasFile(name)) return;
    std::string known;
    for (const auto& n : controllers().names()) known += (known.empty() ? "" : ", ") + n;
    ctx.fail("unknown controller \"" + name + "\": no file animators/" + name + ".json" +
             (known.empty() ? std::string(" (no controllers are loaded)") : " (the controllers are " + known + ")"));
}

void parseJoint(const nlohmann::json& v, void* field, content::CustomContext& ctx) {
    const std::string name = content::readString(v, ctx);
    if (const auto j = jointIndex(name)) {
        *static_cast<int*>(field) = *j;
        return;
    }
    std::string known;
    for (int j = 0; j < kJointCount; ++j) known += (known.empty() ? "" : ", ") + std::string(jointName(j));
    ctx.fail("unknown joint \"" + name + "\" (the joints are " + known + ")");
}

}  // namespace

void registerTypes() {
    content::registerCustomKind(kControllerKind, parseController);
    content::registerCustomKind(kJointKind, parseJoint);
    content::registerDirectoryStep("animators", [](const std::filesystem::path& dir) { return controllers().loadDirectory(dir); });
    registerType<Animator>("Animator");
    registerType<Figure>("Figure");
    registerType<JointAttachment>("JointAttachment");
}

}  // namespace engine::anim
