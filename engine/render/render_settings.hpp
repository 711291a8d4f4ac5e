#pragma once
// The scene's light and air: the ambient light and a linear fog that blends
// everything between `fogStartDistance` and `fogEndDistance` from the camera
// into `fogColor`. One per scene; a scene without one has no fog.
//
// Content: {"type": "RenderSettings", "ambientLight": "#b8b0d0", "fog": true,
//           "fogColor": "#ffd9e8", "fogStartDistance": 10, "fogEndDistance": 70}
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"

namespace engine {
class World;
}

namespace engine::render {

enum class FogMode : std::uint8_t { Linear };

class RenderSettings : public Component {
public:
    RenderSettings() = default;
    RenderSettings(const RenderSettings& other);
    ~RenderSettings() override;
    static void describe(TypeBuilder<RenderSettings>& t);

    Color ambientLight{0.5f, 0.5f, 0.55f, 1.0f};
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogStartDistance = 0.0f;
    float fogEndDistance = 300.0f;

    // The scene's settings: the first live one of the world, or null.
    static RenderSettings* active(World& world);
    static RenderSettings* active();  // of the current world

    void onEnable() override;
    void onDisable() override;

    using Set = LiveSet<RenderSettings, true>;
    static const Set& live();

private:
    friend Set;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::render
