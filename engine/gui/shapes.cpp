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
    if (!(radiusPx > 0.5f)) return 8;
    const float maxError = 0.33f;
    const float step = 2.0f * std::acos(std::max(0.0f, 1.0f - maxError / radiusPx));
    return std::clamp(static_cast<int>(std::ceil(2.0f * kPi / std::max(step, 1e-3f))), 12, 160);
}

Part& add(std::vector<Part>& out, Tone tone = {}) {
    out.emplace_back();
    out.back().tone = tone;
    return out.back();
}

void ellipse(Part& p, Vec2 c, Vec2 r, float ppu, float rotation = 0.0f) {
    const int n = segmentsFor(std::max(r.x, r.y) * ppu);
    const float cr = std::cos(rotation), sr = std::sin(rotation);
    p.outline.reserve(p.outline.size() + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        const Vec2 e{r.x * std::cos(t), r.y * std::sin(t)};
        p.outline.push_back(c + Vec2(e.x * cr - e.y * sr, e.x * sr + e.y * cr));
    }
    p.center = c;
}

void roundedRect(Part& p, const RectF& r, float radius, float ppu) {
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    p.center = r.center();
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
    const Vec2 scale{r.width / 32.0f, r.height / (maxY - minY)};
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

Part& polygon(std::vector<Part>& out, std::vector<Vec2> points, Tone tone = {}) {
    Part& p = add(out, tone);
    Vec2 c(0.0f);
    for (const Vec2& q : points) c += q;
    p.center = c / static_cast<float>(points.size());
    p.outline = std::move(points);
    return p;
}

// The hammer heads of the skin shop, side on, filling the rect: each the
// outline of the mesh of the same name, with a lit top and a shaded underside.
void hammerHeadParts(std::string_view sprite, const RectF& r, float ppu, std::vector<Part>& out) {
    const float x0 = r.x, y0 = r.y, w = r.width, h = r.height;
    const Tone lit{1.0f, 0.35f, 0.85f}, dark{0.72f, 0.0f, 1.0f};
    auto at = [&](float u, float v) { return Vec2(x0 + u * w, y0 + v * h); };
    auto box = [&](float u, float v, float du, float dv, float radius, Tone tone = {}) {
        roundedRect(add(out, tone), {x0 + u * w, y0 + v * h, du * w, dv * h}, radius * h, ppu);
    };
    if (sprite == "hammerHead") {
        box(0, 0, 1, 1, 0.3f, dark);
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
        box(0, 0, 0.2f, 1, 0.05f);
        box(0.8f, 0, 0.2f, 1, 0.05f);
        box(0.04f, 0.7f, 0.92f, 0.12f, 0, lit);
    } else if (sprite == "doubleHead") {
        box(0.3f, 0.25f, 0.4f, 0.5f, 0, dark);
        for (bool right : {false, true}) {
            auto u = [&](float v) { return right ? 1.0f - v : v; };
            auto pts = std::vector<Vec2>{at(u(0.0f), 0.0f), at(u(0.18f), 0.0f), at(u(0.34f), 0.25f),
                                         at(u(0.34f), 0.75f), at(u(0.18f), 1.0f), at(u(0.0f), 1.0f)};
            if (right) std::reverse(pts.begin(), pts.end());
            polygon(out, std::move(pts));
        }
        box(0.03f, 0.72f, 0.94f, 0.1f, 0.05f, lit);
    } else if (sprite == "spikedHead") {
        for (float u : {0.2f, 0.5f, 0.8f}) {
            polygon(out, {at(u - 0.08f, 0.7f), at(u + 0.08f, 0.7f), at(u, 1.0f)}, dark);
            polygon(out, {at(u - 0.08f, 0.3f), at(u, 0.0f), at(u + 0.08f, 0.3f)}, dark);
        }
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
        roundedRect(add(out, steel), {std::min(xa, xb), r.y + h * 0.4f, std::abs(xb - xa), arch.y - r.y - h * 0.4f}, 0, ppu);
    }
    const RectF body{r.x + w * 0.1f, r.y, w * 0.8f, h * 0.56f};
    roundedRect(add(out), body, w * 0.1f, ppu);
    roundedRect(add(out, {1.0f, 0.3f, 0.8f}), {body.x + w * 0.06f, body.y + body.height * 0.72f, body.width - w * 0.12f,
                                              body.height * 0.14f}, body.height * 0.07f, ppu);
    const Tone hole{0.35f, 0.0f, 1.0f};
    ellipse(add(out, hole), {body.center().x, body.y + body.height * 0.55f}, Vec2(w * 0.08f), ppu);
    polygon(out, {{body.center().x - w * 0.035f, body.y + body.height * 0.5f}, {body.center().x - w * 0.06f, body.y + body.height * 0.2f},
                  {body.center().x + w * 0.06f, body.y + body.height * 0.2f}, {body.center().x + w * 0.035f, body.y + body.height * 0.5f}},
            hole);
}

}  // namespace

const std::vector<std::string_view>& knownSprites() {
    static const std::vector<std::string_view> names{"",     "rounded", "pill",     "candy",  "circle",
                                                     "coin", "star",    "heart",    "triangle", "diamond",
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
    if (!(r.width > 0.0f && r.height > 0.0f)) return;
    const Vec2 c = r.center();
    const Vec2 half = r.size() * 0.5f;
    const float shortSide = std::min(r.width, r.height);

    if (sprite == "rounded") {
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
        const RectF gloss{body.x + std::max(inset, radius * 0.45f), body.y + body.height * 0.6f,
                          body.width - 2.0f * std::max(inset, radius * 0.45f), body.height * 0.4f - inset};
        roundedRect(add(out, {1.0f, 1.0f, 0.3f}), gloss, gloss.height * 0.5f, ppu);
    } else if (sprite == "circle") {
        ellipse(add(out), c, half, ppu);
    } else if (sprite == "coin") {
        ellipse(add(out, {0.7f, 0.0f, 1.0f}), c, half, ppu);                        // rim
        ellipse(add(out), c, half * 0.84f, ppu);                                    // face
        ellipse(add(out, {0.8f, 0.0f, 1.0f}), c, half * 0.66f, ppu);                // groove
        ellipse(add(out, {1.0f, 0.12f, 1.0f}), c, half * 0.6f, ppu);                // raised middle
        star(add(out, {0.78f, 0.0f, 1.0f}), c - Vec2(0, half.y * 0.02f), half * 0.4f, 0.45f);  // emboss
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
        p.center = {r.x + r.width / 3.0f, c.y};
    } else if (sprite == "diamond") {
        Part& p = add(out);
        p.outline = {{c.x, r.y}, {r.x + r.width, c.y}, {c.x, r.y + r.height}, {r.x, c.y}};
        p.center = c;
    } else if (sprite == "hammerHead" || sprite == "malletHead" || sprite == "sledgeHead" || sprite == "doubleHead" ||
               sprite == "spikedHead" || sprite == "gemHead") {
        hammerHeadParts(sprite, r, ppu, out);
    } else if (sprite == "lock") {
        lockParts(r, ppu, out);
    } else {
        roundedRect(add(out), r, cornerRadius, ppu);
    }
}

}  // namespace engine::gui::shapes
