#pragma once
// The shapes images are drawn as: a sprite name and a rect become outlines
// (polygons), back to front, each with a tone of the image's colour.
#include <string_view>
#include <vector>

#include "engine/core/types.hpp"
#include "engine/gui/rect.hpp"

namespace engine::gui::shapes {

// How a part colours itself from the image's colour: the colour times
// `shade`, then mixed towards white by `lighten`; the alpha times `alpha`.
struct Tone {
    float shade = 1.0f;
    float lighten = 0.0f;
    float alpha = 1.0f;
};

// One filled polygon. The outline runs counterclockwise (y up) and every
// point of it can be seen from `center`, so a fan from there fills it.
struct Part {
    std::vector<Vec2> outline;
    Vec2 center{0.0f};
    Tone tone;
    float feather = 1.0f;  // width of the soft edge, in pixels
};

// The sprites images know:
//   ""         the rect (with cornerRadius > 0, rounded by it)
//   "rounded"  a rounded rect: cornerRadius, or a quarter of the short side
//   "pill"     a rounded rect with half-circle ends
//   "candy"    a rounded button with a darker lip below and a gloss on top
//   "circle"   the ellipse in the rect
//   "coin"     a golden coin: rim, face, groove, embossed star and a shine
//   "star"     a five-pointed star
//   "heart"    a heart
//   "triangle" a triangle pointing right (a play mark)
//   "diamond"  a rhombus touching the rect's edge midpoints
//   "speaker", "speakerOff"        a loudspeaker with sound waves, or with a cross
//   "vibration", "vibrationOff"    a phone between zigzags, or struck through
//   "gear"     a cog wheel (a settings mark)
//   "cross"    a close mark
//   "grid"     four tiles, two by two (a list of levels)
// The icons from "speaker" on keep their shape in the square of the rect's short side.
//   "hammerHead", "malletHead", "sledgeHead", "doubleHead", "spikedHead", "gemHead"
//              a hammer's head side on, long across the rect: the outline of
//              the mesh of the same name, lit on top and shaded below
//   "lock"     a padlock: shackle, body and keyhole
bool isKnownSprite(std::string_view sprite);
const std::vector<std::string_view>& knownSprites();

// The parts of a sprite in the rect (canvas units, y up), back to front.
// `pxPerUnit` (screen pixels per canvas unit) sets how finely curves are cut.
// An unknown sprite draws as the plain rect. `out` is cleared first.
void spriteParts(std::string_view sprite, const RectF& rect, float cornerRadius, float pxPerUnit,
                 std::vector<Part>& out);

}  // namespace engine::gui::shapes
