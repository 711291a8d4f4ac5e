#include "engine/render/render_settings.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/live_set_lookup.hpp"

namespace engine::render {
namespace {
RenderSettings::Set& liveSet() {
    // Never destroyed, so that a component that outlives the program's statics can still leave it.
    static auto* set = new RenderSettings::Set();
    return *set;
}
}  // namespace

void RenderSettings::describe(TypeBuilder<RenderSettings>& t) {
    t.field("ambientLight", &RenderSettings::ambientLight);
    t.field("fog", &RenderSettings::fog);
    t.field("fogColor", &RenderSettings::fogColor);
    t.field("fogStartDistance", &RenderSettings::fogStartDistance);
    t.field("fogEndDistance", &RenderSettings::fogEndDistance);
}

RenderSettings::RenderSettings(const RenderSettings& other)
    : Component(other),
      ambientLight(other.ambientLight),
      fog(other.fog),
      fogMode(other.fogMode),
      fogColor(other.fogColor),
      fogStartDistance(other.fogStartDistance),
      fogEndDistance(other.fogEndDistance) {}

RenderSettings::~RenderSettings() { liveSet().remove(this); }

RenderSettings* RenderSettings::active(World& world) {
    for (RenderSettings* s : liveSet().items())
        if (&s->object().world() == &world) return s;
    // While a scene wakes, a component created before the settings' object
    // may ask for them before they are live.
    return firstEnabledInScene<RenderSettings>(world);
}

RenderSettings* RenderSettings::active() {
    World* w = World::currentOrNull();
    return w ? active(*w) : nullptr;
}

void RenderSettings::onEnable() { liveSet().add(this); }
void RenderSettings::onDisable() { liveSet().remove(this); }
const RenderSettings::Set& RenderSettings::live() { return liveSet(); }

}  // namespace engine::render
