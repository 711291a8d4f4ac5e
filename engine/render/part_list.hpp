#pragma once
// Mesh parts that one component draws in one go (a jointed figure's head,
// body, arms and legs): each part is an instance of its mesh's batch, like a
// mesh renderer, with a colour of its own, so a frame full of figures is a
// few instanced draws whatever their colours.
//
// The owner fills `parts` with world matrices before the frame is drawn and
// shows the list while its component is live. An owner that works its parts
// out only for frames that are drawn sets `beforeDrawn`: every renderer calls
// it just before it reads `parts`.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine {
class World;
}

namespace engine::render {

class PartList {
public:
    struct Part {
        MeshPtr mesh;
        Mat4 model{1.0f};
        Color color{1.0f};
    };
    std::vector<Part> parts;
    std::function<void()> beforeDrawn;
    // How the surface shades (colours come from the parts); null: plain.
    MaterialPtr material;

    PartList() = default;
    // A copy is not drawn until it is shown itself, and fills its parts as its owner tells it.
    PartList(const PartList& other) : parts(other.parts), material(other.material) {}
    PartList& operator=(const PartList&) = delete;
    ~PartList() { hide(); }

    void show(const World& world);
    void hide();
    const World* world() const { return world_; }

    using Set = LiveSet<PartList, false>;
    static const Set& live();

private:
    friend Set;
    const World* world_ = nullptr;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::render
