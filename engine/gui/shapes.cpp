/*
 * Turns a sprite name and a rectangle into a list of parts, each with a closed outline, a centre
 * to fill it from and a tone. spriteParts empties the list, picks a branch by name and appends the
 * layers from back to front. ellipse, roundedRect, star and heart shape one part the caller has
 * just added, while bar, arcBand, polygon and the icon helpers append parts of their own. Outlines
 * run counterclockwise with y up. Sizes stay in the rect's units; ppu turns them into pixels only
 * to decide how finely a curve is cut.
 */
#include "engine/gui/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::gui::shapes {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Segments for a full turn of a curve of this radius (pixels), so that no
// chord strays more than a third of a pixel from the curve.
int segmentsFor(float radiusPx) {
    // The negated comparison sends a NaN radius this way too.
    if (!(radiusPx > 0.5f)) return 8;
    const float maxError = 0.33f;
    // A chord over the angle step strays from its circle by radius * (1 - cos(step / 2)), solved
    // here for step. A radius of 100 pixels gives a step of about 0.1625 and so 39 segments. The
    // clamp below keeps small curves round and limits the points of very large ones.
    const float step = 2.0f * std::acos(std::max(0.0f, 1.0f - maxError / radiusPx));
    return std::clamp(static_cast<int>(std::ceil(2.0f * kPi / std::max(step, 1e-3f))), 12, 160);
}

// The returned reference holds only until the next add, because a growing vector may move its
// parts. Finish one part before adding another.
Part& add(std::vector<Part>& out, Tone tone = {}) {
    out.emplace_back();
    out.back().tone = tone;
    return out.back();
}

void ellipse(Part& p, Vec2 c, Vec2 r, float ppu, float rotation = 0.0f) {
    // The larger radius decides the count, so a flat ellipse is cut as finely as a circle of its
    // longer axis.
    const int n = segmentsFor(std::max(r.x, r.y) * ppu);
    const float cr = std::cos(rotation), sr = std::sin(rotation);
    p.outline.reserve(p.outline.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        const Vec2 e{r.x * std::cos(t), r.y * std::sin(t)};
        // The turn comes after the radii are applied, so it tilts the ellipse's own axes about c.
        p.outline.push_back(c + Vec2(e.x * cr - e.y * sr, e.x * sr + e.y * cr));
    }
    p.center = c;
}

void roundedRect(Part& p, const RectF& r, float radius, float ppu) {
    // Half the short side is the most a corner can take; at that limit neighbouring arcs meet and
    // the short sides become half circles.
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    p.center = r.center();
    // A rounding of less than half a pixel is left out, and four points do.
    if (radius * ppu < 0.5f) {
        p.outline = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
        return;
    }
    const int quarter = std::max(2, segmentsFor(radius * ppu) / 4);
    // Corner centres, counterclockwise from the bottom-right, each with the
    // angle its arc starts at.
    const Vec2 corners[4] = {{r.x + r.width - radius, r.y + radius},
                             {r.x + r.width - radius, r.y + r.height - radius},
                             {r.x + radius, r.y + r.height - radius},
                             {r.x + radius, r.y + radius}};
    p.outline.reserve(static_cast<std::size_t>(4 * (quarter + 1)));
    for (int k = 0; k < 4; ++k) {
        // The first arc starts pointing straight down and turns to the right; each later one
        // starts 90 degrees further on. Both ends of an arc are included, so the straight sides
        // come from joining one arc's last point to the next one's first.
        const float start = -0.5f * kPi + 0.5f * kPi * static_cast<float>(k);
        for (int i = 0; i <= quarter; ++i) {
            const float t = start + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(quarter);
            p.outline.push_back(corners[k] + radius * Vec2(std::cos(t), std::sin(t)));
        }
    }
}

void star(Part& p, Vec2 c, Vec2 r, float innerRatio, int points = 5) {
    p.outline.reserve(static_cast<std::size_t>(2 * points));
    for (int i = 0; i < 2 * points; ++i) {
        // The first point is at the top. Five points make ten vertices 36 degrees apart, the even
        // ones at full radius and the odd ones drawn in by innerRatio.
        const float t = 0.5f * kPi + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float k = (i % 2 == 0) ? 1.0f : innerRatio;
        p.outline.push_back(c + Vec2(r.x * k * std::cos(t), r.y * k * std::sin(t)));
    }
    p.center = c;
}

void heart(Part& p, const RectF& r, float ppu) {
    // The classic curve: x = 16 sin³t, y = 13 cos t − 5 cos 2t − 2 cos 3t − cos 4t,
    // which spans x −16..16 and y about −17..12; scaled into the rect.
    const float minY = -17.0f, maxY = 12.2f;
    // The 12.2 lies a little above the curve's highest point, so the lobes end just short of the
    // rect's top, while the tip at -17 touches its bottom.
    const Vec2 scale{r.width / 32.0f, r.height / (maxY - minY)};
    // A circle's count takes no account of the sharp notch and tip, so there are at least 48
    // points.
    const int n = std::max(48, segmentsFor(std::max(r.width, r.height) * 0.5f * ppu));
    p.outline.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // t runs so that the outline is counterclockwise.
        const float t = -2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        const float s = std::sin(t);
        const float x = 16.0f * s * s * s;
        const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
        p.outline.push_back({r.x + (x + 16.0f) * scale.x, r.y + (y - minY) * scale.y});
    }
    // Every point of the curve can be seen from just below its middle.
    p.center = {r.x + 16.0f * scale.x, r.y + (-2.0f - minY) * scale.y};
}


// The square of the rect's short side, centred in it: icons keep their shape.
RectF iconSquare(const RectF& r) {
    const float side = std::min(r.width, r.height);
    // A rect of 80 by 50 gives a square of 50, moved 15 to the right.
    return {r.x + (r.width - side) * 0.5f, r.y + (r.height - side) * 0.5f, side, side};
}

// A point of the icon square, in fractions of it (0,0 bottom-left).
Vec2 at(const RectF& sq, float u, float v) { return {sq.x + u * sq.width, sq.y + v * sq.height}; }

// A stroke from a to b with round ends.
void bar(std::vector<Part>& out, Vec2 a, Vec2 b, float thickness, float ppu, Tone tone = {}) {
    const Vec2 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Ends that coincide give no direction and would divide by zero, so nothing is added, not even
    // the round ends.
    if (!(len > 0.0f)) return;
    // Points to the left of the way from a to b, half the thickness long. Starting the outline on
    // the right side keeps it counterclockwise whichever way the stroke runs.
    const Vec2 n = Vec2(-d.y, d.x) * (0.5f * thickness / len);
    Part& p = add(out, tone);
    p.outline = {a - n, b - n, b + n, a + n};
    p.center = (a + b) * 0.5f;
    ellipse(add(out, tone), a, Vec2(0.5f * thickness), ppu);
    ellipse(add(out, tone), b, Vec2(0.5f * thickness), ppu);
}

// A band along a circle's arc from angle a0 to a1 (radians), with round ends,
// cut into pieces that each fill from their own middle.
void arcBand(std::vector<Part>& out, Vec2 c, float radius, float thickness, float a0, float a1, float ppu) {
    const float share = std::abs(a1 - a0) / (2.0f * kPi);
    // The arc gets its share of a full circle's segments: one spanning 0.6 pi takes 30 percent of
    // them, and never fewer than 4.
    const int n = std::max(4, static_cast<int>(std::ceil(static_cast<float>(segmentsFor(radius * ppu)) * share)));
    const float ri = radius - 0.5f * thickness, ro = radius + 0.5f * thickness;
    for (int i = 0; i < n; ++i) {
        const float t0 = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
        // The same formula gives this piece's end and the next one's start, so neighbours share an
        // edge exactly and leave no crack.
        const float t1 = a0 + (a1 - a0) * static_cast<float>(i + 1) / static_cast<float>(n);
        const Vec2 u0{std::cos(t0), std::sin(t0)}, u1{std::cos(t1), std::sin(t1)};
        Part& p = add(out);
        p.outline = {c + ri * u0, c + ro * u0, c + ro * u1, c + ri * u1};  // a0 < a1: counterclockwise
        p.center = c + radius * (u0 + u1) * 0.5f;
    }
    for (const float t : {a0, a1}) ellipse(add(out), c + radius * Vec2(std::cos(t), std::sin(t)), Vec2(0.5f * thickness), ppu);
}

// A loudspeaker facing right: its box and its cone, in the left half.
void speaker(std::vector<Part>& out, const RectF& sq, float ppu) {
    const RectF box{at(sq, 0.08f, 0.35f).x, at(sq, 0.08f, 0.35f).y, 0.24f * sq.width, 0.30f * sq.height};
    roundedRect(add(out), box, 0.05f * sq.width, ppu);
    Part& cone = add(out);
    // The cone starts at 0.28 while the box reaches 0.32, so they overlap and no seam shows.
    cone.outline = {at(sq, 0.28f, 0.35f), at(sq, 0.54f, 0.12f), at(sq, 0.54f, 0.88f), at(sq, 0.28f, 0.65f)};
    cone.center = at(sq, 0.42f, 0.5f);
}

// A phone standing up, with its screen a shade darker.
void phone(std::vector<Part>& out, const RectF& sq, float ppu) {
    const Vec2 lo = at(sq, 0.32f, 0.1f);
    roundedRect(add(out), {lo.x, lo.y, 0.36f * sq.width, 0.8f * sq.height}, 0.09f * sq.width, ppu);
    // The body spans 0.32 to 0.68 across and 0.1 to 0.9 up, the screen 0.37 to 0.63 and 0.22 to
    // 0.78. Both are centred in the square, so a changed offset needs a matching change in size.
    const Vec2 s = at(sq, 0.37f, 0.22f);
    roundedRect(add(out, {0.8f, 0.0f, 1.0f}), {s.x, s.y, 0.26f * sq.width, 0.56f * sq.height}, 0.03f * sq.width, ppu);
}

// A closed outline, filled from the mean of its points.
Part& polygon(std::vector<Part>& out, std::vector<Vec2> points, Tone tone = {}) {
    Part& p = add(out, tone);
    Vec2 c(0.0f);
    for (const Vec2& q : points) c += q;
    // The mean lies inside any convex outline, so such a shape can fill from it. There must be at
    // least one point, since their count is the divisor.
    p.center = c / static_cast<float>(points.size());
    p.outline = std::move(points);
    return p;
}

// The hammer heads of the skin shop, side on, filling the rect: each the
// outline of the mesh of the same name, with a lit top and a shaded underside.
void hammerHeadParts(std::string_view sprite, const RectF& r, float ppu, std::vector<Part>& out) {
    const float x0 = r.x, y0 = r.y, w = r.width, h = r.height;
    const Tone lit{1.0f, 0.35f, 0.85f}, dark{0.72f, 0.0f, 1.0f};
    // Hides the icon helper of the same name. Here fractions are of the whole rect, so a head
    // stretches with it instead of staying square; a box's corner radius is a fraction of the
    // height alone.
    auto at = [&](float u, float v) { return Vec2(x0 + u * w, y0 + v * h); };
    auto box = [&](float u, float v, float du, float dv, float radius, Tone tone = {}) {
        roundedRect(add(out, tone), {x0 + u * w, y0 + v * h, du * w, dv * h}, radius * h, ppu);
    };
    if (sprite == "hammerHead") {
        box(0, 0, 1, 1, 0.3f, dark);
        // Starts 0.14 above the dark shape, which stays visible only as a strip along the bottom.
        box(0, 0.14f, 1, 0.86f, 0.3f);
        box(0.1f, 0.62f, 0.8f, 0.2f, 0.1f, lit);
    } else if (sprite == "malletHead") {
        box(0.06f, 0, 0.88f, 1, 0.08f);
        ellipse(add(out, dark), at(0.06f, 0.5f), Vec2(w * 0.06f, h * 0.5f), ppu);
        ellipse(add(out, {1.0f, 0.15f, 1.0f}), at(0.94f, 0.5f), Vec2(w * 0.06f, h * 0.5f), ppu);
        box(0.14f, 0.64f, 0.72f, 0.16f, 0.08f, lit);
    } else if (sprite == "sledgeHead") {
        box(0.15f, 0.12f, 0.7f, 0.76f, 0, dark);
        box(0.15f, 0.3f, 0.7f, 0.58f, 0);
        // The end plates reach in to 0.2 and 0.8, over the block that spans 0.15 to 0.85, so the
        // joints overlap.
        box(0, 0, 0.2f, 1, 0.05f);
        box(0.8f, 0, 0.2f, 1, 0.05f);
        box(0.04f, 0.7f, 0.92f, 0.12f, 0, lit);
    } else if (sprite == "doubleHead") {
        box(0.3f, 0.25f, 0.4f, 0.5f, 0, dark);
        for (bool right : {false, true}) {
            auto u = [&](float v) { return right ? 1.0f - v : v; };
            auto pts = std::vector<Vec2>{at(u(0.0f), 0.0f), at(u(0.18f), 0.0f), at(u(0.34f), 0.25f),
                                         at(u(0.34f), 0.75f), at(u(0.18f), 1.0f), at(u(0.0f), 1.0f)};
            // Mirroring turns the outline clockwise; reversing the points makes it
            // counterclockwise again.
            if (right) std::reverse(pts.begin(), pts.end());
            polygon(out, std::move(pts));
        }
        box(0.03f, 0.72f, 0.94f, 0.1f, 0.05f, lit);
    } else if (sprite == "spikedHead") {
        for (float u : {0.2f, 0.5f, 0.8f}) {
            polygon(out, {at(u - 0.08f, 0.7f), at(u + 0.08f, 0.7f), at(u, 1.0f)}, dark);
            polygon(out, {at(u - 0.08f, 0.3f), at(u, 0.0f), at(u + 0.08f, 0.3f)}, dark);
        }
        // Added after the spikes, whose bases at 0.3 and 0.7 lie within this body's 0.22 to 0.78
        // and are covered by it.
        box(0, 0.22f, 1, 0.56f, 0.1f);
        box(0.08f, 0.6f, 0.84f, 0.1f, 0.05f, lit);
    } else {  // gemHead
        polygon(out, {at(0.0f, 0.3f), at(0.24f, 0.0f), at(0.76f, 0.0f), at(1.0f, 0.3f), at(1.0f, 0.5f), at(0.0f, 0.5f)}, dark);
        polygon(out, {at(0.0f, 0.5f), at(1.0f, 0.5f), at(1.0f, 0.7f), at(0.0f, 0.7f)});
        polygon(out, {at(0.0f, 0.7f), at(1.0f, 0.7f), at(0.76f, 1.0f), at(0.24f, 1.0f)}, {1.0f, 0.4f, 1.0f});
        polygon(out, {at(0.3f, 0.78f), at(0.55f, 0.78f), at(0.5f, 0.92f), at(0.34f, 0.92f)}, {1.0f, 0.85f, 0.9f});
    }
}

// A padlock: the shackle (its arch in short bands, its two legs), the body
// and its keyhole.
void lockParts(const RectF& r, float ppu, std::vector<Part>& out) {
    const float w = r.width, h = r.height;
    // The shackle's radii are fractions of the width alone, so its arch stays circular in a rect
    // that is not square. In a square one its top is at 0.96 of the height.
    const Vec2 arch{r.x + w * 0.5f, r.y + h * 0.66f};
    const float outer = w * 0.3f, inner = w * 0.18f;
    const Tone steel{0.75f, 0.0f, 1.0f};
    constexpr int kBands = 14;
    auto on = [&](float radius, float a) { return arch + radius * Vec2(std::cos(a), std::sin(a)); };
    for (int i = 0; i < kBands; ++i) {
        const float a0 = kPi * static_cast<float>(i) / kBands, a1 = kPi * static_cast<float>(i + 1) / kBands;
        polygon(out, {on(inner, a0), on(outer, a0), on(outer, a1), on(inner, a1)}, steel);
    }
    for (float side : {-1.0f, 1.0f}) {
        const float xa = arch.x + side * inner, xb = arch.x + side * outer;
        // The outer edge has the smaller x on the left leg and the larger on the right, hence min
        // and abs. The legs start at 0.4 of the height and the body ends at 0.56, so their feet
        // are hidden behind it.
        roundedRect(add(out, steel), {std::min(xa, xb), r.y + h * 0.4f, std::abs(xb - xa), arch.y - r.y - h * 0.4f}, 0, ppu);
    }
    const RectF body{r.x + w * 0.1f, r.y, w * 0.8f, h * 0.56f};
    roundedRect(add(out), body, w * 0.1f, ppu);
    roundedRect(add(out, {1.0f, 0.3f, 0.8f}), {body.x + w * 0.06f, body.y + body.height * 0.72f, body.width - w * 0.12f,
                                              body.height * 0.14f}, body.height * 0.07f, ppu);
    const Tone hole{0.35f, 0.0f, 1.0f};
    ellipse(add(out, hole), {body.center().x, body.y + body.height * 0.55f}, Vec2(w * 0.08f), ppu);
    // The slot begins just below the centre of the round hole, so the two join, and it widens
    // towards the bottom.
    polygon(out, {{body.center().x - w * 0.035f, body.y + body.height * 0.5f}, {body.center().x - w * 0.06f, body.y + body.height * 0.2f},
                  {body.center().x + w * 0.06f, body.y + body.height * 0.2f}, {body.center().x + w * 0.035f, body.y + body.height * 0.5f}},
            hole);
}

}  // namespace

const std::vector<std::string_view>& knownSprites() {
    // Built on the first call and then kept; the views point at literals, so they stay valid.
    // spriteParts does not consult this list: a new shape needs both a name here and a branch
    // there, and a hammer head also one in hammerHeadParts.
    static const std::vector<std::string_view> names{"",     "rounded", "pill",     "candy",  "circle",
                                                     "coin", "star",    "heart",    "triangle", "diamond",
                                                     "speaker", "speakerOff", "vibration", "vibrationOff",
                                                     "gear", "cross", "grid",
                                                     // the skin shop's hammer heads and the level lock
                                                     "hammerHead", "malletHead", "sledgeHead", "doubleHead", "spikedHead",
                                                     "gemHead", "lock"};
    return names;
}

bool isKnownSprite(std::string_view sprite) {
    const auto& names = knownSprites();
    return std::find(names.begin(), names.end(), sprite) != names.end();
}

void spriteParts(std::string_view sprite, const RectF& r, float cornerRadius, float ppu, std::vector<Part>& out) {
    out.clear();
    // The list is already empty here, so a rect without area yields no parts. The negated test
    // turns away NaN sizes as well.
    if (!(r.width > 0.0f && r.height > 0.0f)) return;
    const Vec2 c = r.center();
    const Vec2 half = r.size() * 0.5f;
    const float shortSide = std::min(r.width, r.height);

    if (sprite == "rounded") {
        // A cornerRadius of zero or less selects the default, a quarter of the short side;
        // roundedRect cuts down one that is too large.
        roundedRect(add(out), r, cornerRadius > 0.0f ? cornerRadius : shortSide * 0.25f, ppu);
    } else if (sprite == "pill") {
        roundedRect(add(out), r, shortSide * 0.5f, ppu);
    } else if (sprite == "candy") {
        // A darker lip along the bottom, the body above it, and a gloss band
        // across the body's upper half.
        const float radius = cornerRadius > 0.0f ? cornerRadius : shortSide * 0.3f;
        const float lip = r.height * 0.1f;
        roundedRect(add(out, {0.68f, 0.0f, 1.0f}), r, radius, ppu);
        const RectF body{r.x, r.y + lip, r.width, r.height - lip};
        roundedRect(add(out), body, radius, ppu);
        const float inset = body.height * 0.1f;
        // For a rect of 200 by 100 with the default radius of 30, the body is 90 high and inset is
        // 9. The side margin is the larger of 9 and 13.5, so the gloss is 173 wide; it is 27 high
        // and ends 9 below the body's top.
        const RectF gloss{body.x + std::max(inset, radius * 0.45f), body.y + body.height * 0.6f,
                          body.width - 2.0f * std::max(inset, radius * 0.45f), body.height * 0.4f - inset};
        roundedRect(add(out, {1.0f, 1.0f, 0.3f}), gloss, gloss.height * 0.5f, ppu);
    } else if (sprite == "circle") {
        ellipse(add(out), c, half, ppu);
    } else if (sprite == "coin") {
        // Each of the next discs is smaller than the one before and leaves a ring of it showing:
        // the rim outside 0.84, the face down to 0.66, the groove down to 0.6.
        ellipse(add(out, {0.7f, 0.0f, 1.0f}), c, half, ppu);                        // rim
        ellipse(add(out), c, half * 0.84f, ppu);                                    // face
        ellipse(add(out, {0.8f, 0.0f, 1.0f}), c, half * 0.66f, ppu);                // groove
        ellipse(add(out, {1.0f, 0.12f, 1.0f}), c, half * 0.6f, ppu);                // raised middle
        star(add(out, {0.78f, 0.0f, 1.0f}), c - Vec2(0, half.y * 0.02f), half * 0.4f, 0.45f);  // emboss
        // The ellipse is taller than wide; turned by -45 degrees it leans right, along the rim at
        // the upper left.
        ellipse(add(out, {1.0f, 1.0f, 0.6f}), c + Vec2(-0.42f, 0.42f) * half, Vec2(0.09f, 0.26f) * half, ppu,
                -0.25f * kPi);                                                      // shine
        ellipse(add(out, {1.0f, 1.0f, 0.6f}), c + Vec2(-0.08f, 0.63f) * half, Vec2(0.06f) * half, ppu);
    } else if (sprite == "star") {
        // The points touch the rect's top; the star sits a little low so it looks centred.
        star(add(out), c - Vec2(0, half.y * 0.1f), Vec2(half.x, half.y * 1.1f), 0.48f);
    } else if (sprite == "heart") {
        heart(add(out), r, ppu);
    } else if (sprite == "triangle") {
        Part& p = add(out);
        p.outline = {{r.x, r.y}, {r.x + r.width, c.y}, {r.x, r.y + r.height}};
        // The centroid: two corners on the left edge and one on the right average to a third of
        // the width.
        p.center = {r.x + r.width / 3.0f, c.y};
    } else if (sprite == "diamond") {
        Part& p = add(out);
        p.outline = {{c.x, r.y}, {r.x + r.width, c.y}, {c.x, r.y + r.height}, {r.x, c.y}};
        p.center = c;
    } else if (sprite == "speaker") {
        // A loudspeaker with two sound waves.
        const RectF sq = iconSquare(r);
        speaker(out, sq, ppu);
        const float w = 0.07f * sq.width;
        arcBand(out, at(sq, 0.5f, 0.5f), 0.2f * sq.width, w, -0.3f * kPi, 0.3f * kPi, ppu);
        arcBand(out, at(sq, 0.5f, 0.5f), 0.36f * sq.width, w, -0.3f * kPi, 0.3f * kPi, ppu);
    } else if (sprite == "speakerOff") {
        // A loudspeaker with a cross where the waves were.
        const RectF sq = iconSquare(r);
        speaker(out, sq, ppu);
        const float w = 0.08f * sq.width;
        bar(out, at(sq, 0.66f, 0.38f), at(sq, 0.90f, 0.62f), w, ppu);
        bar(out, at(sq, 0.66f, 0.62f), at(sq, 0.90f, 0.38f), w, ppu);
    } else if (sprite == "vibration") {
        // A phone between two zigzags.
        const RectF sq = iconSquare(r);
        phone(out, sq, ppu);
        const float w = 0.055f * sq.width;
        for (const float side : {0.0f, 1.0f}) {
            // Mirrors the zigzag for the right side, so 0.22 becomes 0.78 and the two stay
            // symmetric about the phone.
            const auto x = [&](float u) { return side == 0.0f ? u : 1.0f - u; };
            const Vec2 z[] = {at(sq, x(0.22f), 0.28f), at(sq, x(0.1f), 0.39f), at(sq, x(0.22f), 0.5f),
                              at(sq, x(0.1f), 0.61f), at(sq, x(0.22f), 0.72f)};
            for (int i = 0; i + 1 < 5; ++i) bar(out, z[i], z[i + 1], w, ppu);
        }
    } else if (sprite == "vibrationOff") {
        // The phone struck through; a white rim keeps the stroke apart from it.
        const RectF sq = iconSquare(r);
        phone(out, sq, ppu);
        // The wide stroke has to come before the narrow one on the same line; it shows by 0.045 of
        // the square on either side.
        bar(out, at(sq, 0.16f, 0.84f), at(sq, 0.84f, 0.16f), 0.17f * sq.width, ppu, {1.0f, 1.0f, 1.0f});
        bar(out, at(sq, 0.16f, 0.84f), at(sq, 0.84f, 0.16f), 0.08f * sq.width, ppu);
    } else if (sprite == "gear") {
        // Eight teeth round a darker hub.
        const RectF sq = iconSquare(r);
        const Vec2 gc = at(sq, 0.5f, 0.5f);
        const float ro = 0.5f * sq.width, rr = 0.37f * sq.width;
        const int teeth = 8;
        const float step = 2.0f * kPi / static_cast<float>(teeth);
        Part& g = add(out);
        for (int i = 0; i < teeth; ++i) {
            const float a = step * static_cast<float>(i);
            // Angles are fractions of the 45 degrees each tooth has. The outline climbs from rr to
            // ro between -0.3 and -0.18, stays out until 0.18 and is back at 0.3; the point at 0.5
            // is the middle of the gap, so its floor bends with the circle. Eight teeth make 40
            // points.
            for (const auto& [da, rad] : {std::pair{-0.3f, rr}, std::pair{-0.18f, ro}, std::pair{0.18f, ro},
                                          std::pair{0.3f, rr}, std::pair{0.5f, rr}}) {
                const float t = a + da * step;
                g.outline.push_back(gc + rad * Vec2(std::cos(t), std::sin(t)));
            }
        }
        g.center = gc;
        ellipse(add(out, {0.72f, 0.0f, 1.0f}), gc, Vec2(0.16f * sq.width), ppu);
    } else if (sprite == "cross") {
        // A close mark: two strokes corner to corner.
        const RectF sq = iconSquare(r);
        const float w = 0.2f * sq.width;
        // The round ends add half of w, 0.1, so the strokes reach from 0.04 to 0.96 and stay
        // inside the square.
        bar(out, at(sq, 0.14f, 0.14f), at(sq, 0.86f, 0.86f), w, ppu);
        bar(out, at(sq, 0.14f, 0.86f), at(sq, 0.86f, 0.14f), w, ppu);
    } else if (sprite == "grid") {
        // Four rounded tiles, two by two (a level list).
        const RectF sq = iconSquare(r);
        // Two tiles and the gap add up to the full side: 0.42 + 0.16 + 0.42 = 1.
        const float tile = 0.42f * sq.width, gap = 0.16f * sq.width;
        for (const float u : {0.0f, tile + gap})
            for (const float v : {0.0f, tile + gap}) roundedRect(add(out), {sq.x + u, sq.y + v, tile, tile}, 0.1f * sq.width, ppu);
    } else if (sprite == "hammerHead" || sprite == "malletHead" || sprite == "sledgeHead" || sprite == "doubleHead" ||
               sprite == "spikedHead" || sprite == "gemHead") {
        hammerHeadParts(sprite, r, ppu, out);
    } else if (sprite == "lock") {
        lockParts(r, ppu, out);
    } else {
        // A name without a branch draws as a plain rectangle, rounded only when cornerRadius is
        // above zero.
        roundedRect(add(out), r, cornerRadius, ppu);
    }
}

}  // namespace engine::gui::shapes
