#pragma once
// What the UI looks like this frame, as triangles: built from the canvases
// (and the immediate-mode labels) without any graphics API, drawn by the
// renderer in one pass over the 3D scene.
//
// Coordinates are framebuffer pixels, origin at the top-left, y down. Every
// vertex samples the UI atlas (alpha only): glyphs live in it, and the texel
// block at `DrawList::whiteUv` is fully opaque, so untextured shapes use that
// uv. The renderer draws colour = vertex colour, alpha = vertex alpha × atlas
// alpha, with ordinary alpha blending, in the order of `indices`.
#include <cstdint>
#include <vector>

#include "engine/core/types.hpp"

namespace engine::gui {

struct UiVertex {
    Vec2 position;        // pixels, top-left origin
    Vec2 uv;              // into the atlas, 0..1
    std::uint8_t r, g, b, a;
};

// The alpha atlas the vertices sample. `version` changes whenever `pixels`
// changes, so the renderer uploads it again only then.
struct UiAtlas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width × height, one byte each, row 0 at the top
    std::uint64_t version = 0;
};

struct DrawList {
    std::vector<UiVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles
    const UiAtlas* atlas = nullptr;
    Vec2 whiteUv{0.0f};

    void clear() {
        vertices.clear();
        indices.clear();
    }
};

}  // namespace engine::gui
