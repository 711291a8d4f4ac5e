#pragma once
// Sunlight: parallel rays along its object's forward axis (+z), so turning
// the object turns the light.
//
// Content: {"type": "DirectionalLight", "color": "#fff4e0", "intensity": 1.0}
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"

namespace engine {
class World;
}

namespace engine::render {

class DirectionalLight : public Component {
public:
    DirectionalLight() = default;
    DirectionalLight(const DirectionalLight& other);
    ~DirectionalLight() override;
    static void describe(TypeBuilder<DirectionalLight>& t);

    Color color{1.0f};
    float intensity = 1.0f;

    // The way the light travels (unit length).
    Vec3 direction() const;

    // The first live light of a world, or null.
    static DirectionalLight* main(World& world);

    void onEnable() override;
    void onDisable() override;

    using Set = LiveSet<DirectionalLight, true>;
    static const Set& live();

private:
    friend Set;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::render
