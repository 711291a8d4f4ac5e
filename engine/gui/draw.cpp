/*
 * Turns the UI of the loaded scenes into one list of coloured, textured triangles in screen
 * pixels. A builder walks the object tree depth first, so children and later siblings land on top,
 * and hands each level's layout rect, transform and tint down to the next. Images become polygons
 * with soft edges, cut to their fill, and texts become one quad per glyph. Vertices carry atlas
 * texels until the end of the pass, when the final atlas size turns them into uvs. When asked for,
 * the texts drawn are recorded too, less those that a later image hides.
 */
#include "engine/gui/draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_set>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/corner_gradient.hpp"
#include "engine/gui/font.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/immediate.hpp"
#include "engine/gui/rect.hpp"
#include "engine/gui/shadow.hpp"
#include "engine/gui/shapes.hpp"
#include "engine/gui/text.hpp"
#include "engine/input/input.hpp"

namespace engine::gui {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// p ↦ (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    // (a, b) is where the x axis goes and (c, d) where the y axis goes; the defaults change
    // nothing.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    float det() const { return a * d - b * c; }
    // An exact test: about() with angle 0 has a sine of exactly 0, so plain scaling still passes,
    // while any real turn fails.
    bool axisAligned() const { return b == 0.0f && c == 0.0f; }
    // First `inner`, then this.
    Affine after(const Affine& i) const {
        // In parent.after(local) the local move is in the parent's units: a local step of 10 under
        // a parent scale of 2 covers 20.
        return {a * i.a + c * i.b, b * i.a + d * i.b, a * i.c + c * i.d, b * i.c + d * i.d,
                a * i.tx + c * i.ty + tx, b * i.tx + d * i.ty + ty};
    }
    static Affine translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    // Scale and turn (counterclockwise, y up) about a point, then move.
    static Affine about(Vec2 pivot, Vec2 scale, float angle, Vec2 move) {
        // The pivot stays put apart from the move. With pivot x 10 and scale 2, tx is -20 + 10 =
        // -10, so 10 maps to 20 - 10 = 10. apply() must run while tx and ty are still 0.
        const float cs = std::cos(angle), sn = std::sin(angle);
        Affine m{cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, 0, 0};
        const Vec2 shifted = m.apply(-pivot);
        m.tx = shifted.x + pivot.x + move.x;
        m.ty = shifted.y + pivot.y + move.y;
        return m;
    }
};

// A colour change over a whole subtree (pressed and dimmed buttons).
struct Tint {
    Vec3 shade{1.0f};
    float grey = 0.0f;
    float alpha = 1.0f;

    bool identity() const { return shade == Vec3(1.0f) && grey == 0.0f && alpha == 1.0f; }
    // Shades and alphas multiply through nested levels, while grey takes the stronger of the two.
    Tint with(const Tint& t) const { return {shade * t.shade, std::max(grey, t.grey), alpha * t.alpha}; }
    Color apply(Color col) const {
        if (grey > 0.0f) {
            // The weights add up to 1, so a colour that is already grey keeps its brightness.
            const float luma = 0.299f * col.r + 0.587f * col.g + 0.114f * col.b;
            col = Color(glm::mix(Vec3(col), Vec3(luma), grey), col.a);
        }
        return Color(Vec3(col) * shade, col.a * alpha);
    }
};

// What a walk hands from an object to its children, copied at each level so that siblings do not
// affect each other. Transforms go into toScreen alone; rect stays the untransformed layout, which
// is what child rects are resolved against.
struct Frame {
    RectF rect;        // where children are laid out, canvas units
    Affine toScreen;   // canvas units of this level to screen pixels
    // The scale the canvas alone gives. Comparing it with the scale of toScreen shows whether a
    // transform has resized the widget.
    float canvasScale = 1.0f;
    Tint tint;
};

// How a vertex gets its colour from where it is (the widget's own space).
struct Shading {
    Color base{1.0f};
    const CornerGradient* gradient = nullptr;
    RectF bounds;  // the gradient spans this
    shapes::Tone tone;
    Tint tint;

    Color at(Vec2 p) const {
        Color col = base;
        // The gradient replaces the base colour, and the base keeps a say only through its alpha.
        // Bounds without width or height use the middle of the gradient instead of dividing by
        // zero.
        if (gradient) {
            const Vec2 uv{bounds.width > 0 ? (p.x - bounds.x) / bounds.width : 0.5f,
                          bounds.height > 0 ? (p.y - bounds.y) / bounds.height : 0.5f};
            const Color g = gradient->colorAt(uv);
            col = Color(Vec3(g), g.a * base.a);
        }
        // The tint goes last, so a pressed or disabled button also darkens the parts that the tone
        // has lightened.
        Vec3 rgb = Vec3(col) * tone.shade;
        rgb = glm::mix(rgb, Vec3(1.0f), tone.lighten);
        return tint.apply(Color(rgb, col.a * tone.alpha));
    }
};

// A point of a shape in the widget's space, with the coverage of its soft edge.
struct LocalVertex {
    Vec2 p;
    // 1 inside the shape and 0 at the outer rim. It multiplies the alpha, and blending between the
    // vertices makes the soft edge.
    float cover;
};

// Keeps the points with dot(n, p) >= d.
struct HalfPlane {
    // Need not be of unit length: clipping uses only the sign of the distance and the ratio of two
    // distances.
    Vec2 n;
    float d;
};

// A convex piece of an image's fill: the points inside every half-plane.
struct FillPiece {
    std::array<HalfPlane, 2> planes;
    int count = 0;
};

// Adding 0.5 before the cast rounds to the nearest step, so 0.5 gives 128 and 1 gives 255.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The convex pieces an image's fill keeps; empty and `all` set when it keeps
// everything; empty and `all` clear when it keeps nothing.
struct Fill {
    bool all = true;
    // The pieces meet along an edge without overlapping, so a translucent image is not blended
    // twice anywhere.
    std::array<FillPiece, 2> pieces;
    int count = 0;
};

Fill fillFor(const Image& image, const RectF& r) {
    Fill f;
    const std::string& method = image.fillMethod();
    if (method == "none") return f;
    const float amount = image.fillAmount();
    if (amount >= 1.0f) return f;
    f.all = false;
    if (amount <= 0.0f) return f;
    if (method == "horizontal") {
        f.count = 1;
        f.pieces[0].count = 1;
        // For a rect from x 0 to 100 with amount 0.3, origin 1 keeps x >= 70. Any other origin
        // keeps -x >= -30, which is x <= 30.
        f.pieces[0].planes[0] = image.fillOrigin == 1 ? HalfPlane{{1, 0}, r.x + r.width * (1.0f - amount)}
                                                      : HalfPlane{{-1, 0}, -(r.x + r.width * amount)};
    } else if (method == "vertical") {
        f.count = 1;
        f.pieces[0].count = 1;
        // Same as the horizontal case with y up: origin 1 keeps the top part, any other origin the
        // bottom part.
        f.pieces[0].planes[0] = image.fillOrigin == 1 ? HalfPlane{{0, 1}, r.y + r.height * (1.0f - amount)}
                                                      : HalfPlane{{0, -1}, -(r.y + r.height * amount)};
    } else {
        // radial360: clockwise from the origin's side, around the rect's
        // centre, the angle counted in the rect's own proportions.
        static constexpr Vec2 kStart[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        // Origins run bottom, right, top, left; the clamp keeps an odd value inside the table.
        const Vec2 start = kStart[std::clamp(image.fillOrigin, 0, 3)];
        const Vec2 c = r.center();
        const Vec2 size{std::max(r.width, 1e-6f), std::max(r.height, 1e-6f)};
        auto dir = [&](float angle) {  // clockwise from start
            // From the top, (0, 1), a quarter turn gives (1, 0), the right side, so growing angles
            // run clockwise with y up.
            const float cs = std::cos(angle), sn = std::sin(angle);
            return Vec2(start.x * cs + start.y * sn, -start.x * sn + start.y * cs);
        };
        // In the rect's proportions u = (p − c) / size; a half-plane there is
        // one here with its normal divided by size.
        auto plane = [&](Vec2 nu) {
            const Vec2 n = nu / size;
            return HalfPlane{n, glm::dot(n, c)};
        };
        auto piece = [&](float from, float to) {
            // Two half-planes through the centre meet in the wedge between the rays. This holds
            // only up to half a turn, so the caller must not ask for a wider piece.
            const Vec2 d0 = dir(from), d1 = dir(to);
            FillPiece p;
            p.count = 2;
            p.planes[0] = plane({d0.y, -d0.x});  // clockwise of the first ray
            p.planes[1] = plane({-d1.y, d1.x});  // counterclockwise of the last
            return p;
        };
        const float sweep = amount * 2.0f * kPi;
        // An amount of 0.75 sweeps 1.5 pi and becomes two wedges, 0 to pi and pi to 1.5 pi. An
        // amount of 0.5 or less needs just the first.
        f.pieces[f.count++] = piece(0.0f, std::min(sweep, kPi));
        if (sweep > kPi) f.pieces[f.count++] = piece(kPi, sweep);
    }
    return f;
}

// Holds the state of a single pass. pressed_ and covers_ are not reset by run(), so each pass
// takes a new Builder.
class Builder : public detail::ImmediatePass {
public:
    Builder(World& world, Vec2 screen, DrawList& out, std::vector<DrawnText>* texts = nullptr)
        : world_(world), screen_(screen), out_(out), font_(uiFont()), texts_(texts) {}

    void run() {
        out_.clear();
        font_.beginPass();
        const auto& pointer = input::input().pointer();
        if (pointer.held) {
            // The pressed look needs the pointer to be over the button now as well as a press that
            // began on it: sliding off shows it released, and sliding back shows it down again.
            Button* under = Button::hit(world_, pointer.position, screen_);
            if (under && under->pressed() && under->clickable()) pressed_ = under;
        }
        for (Object* root : world_.roots()) walk(*root, nullptr);
        // The immediate layer comes after the tree, so its labels lie on top. finish() has to
        // follow the last vertex, since it rescales the uvs of the whole list once.
        detail::runImmediate(*this);
        finish();
        dropHiddenTexts();
    }

    // The immediate layer's labels: screen pixels, y down.
    Vec2 screenSize() const override { return screen_; }
    void label(const RectPx& r, std::string_view text, const LabelStyle& style) override {
        const Vec2 f = anchorFactors(style.alignment);
        // The rect is turned to y up so that emitText() serves both kinds of text, and flip turns
        // the result back. On a screen 800 high, a label at y 100 with height 50 sits at local y
        // 650 to 700, which flip maps to 150 to 100. The vertical alignment is reversed for the
        // same reason.
        const RectF local{r.x, screen_.y - r.y - r.height, r.width, r.height};
        const Affine flip{1, 0, 0, -1, 0, screen_.y};
        Shading shading;
        shading.base = style.color;
        emitText(text, static_cast<float>(style.fontSize), false, {f.x, 1.0f - f.y}, local, flip, shading);
    }

private:
    // Without a canvas on the object or above it, the frame stays null and nothing is drawn, but
    // the walk goes on in search of a canvas further down. A nested canvas starts from a fresh
    // frame, so the outer tint and transform do not reach it.
    void walk(Object& o, const Frame* parent) {
        if (!o.activeInHierarchy()) return;
        Frame frame;
        const Canvas* canvas = o.getComponent<Canvas>();
        if (canvas) {
            if (!canvas->enabled()) return;  // nothing under it is drawn
            const Vec2 size = canvas->canvasSize(screen_);
            const float s = canvas->scaleFor(screen_);
            const ScreenArea area = canvas->area(screen_);
            frame.rect = {0, 0, size.x, size.y};
            // Canvas y 0 lands on the bottom edge of the area, and the negative d turns y up into
            // y down.
            frame.toScreen = {s, 0, 0, -s, area.x, area.y + area.height};
            frame.canvasScale = s;
        } else if (parent) {
            // An object without a Rect passes its parent's frame on unchanged, and its own
            // transform is not applied.
            frame = *parent;
            if (const Rect* rect = o.getComponent<Rect>()) {
                frame.rect = rect->rectIn(parent->rect);
                placeByTransform(o, *rect, frame);
            }
        }
        if (canvas || parent) {
            // Comes before the drawing and the descent, so the button's own image, its label and
            // its icon all shrink and darken together.
            applyButtonLook(o, frame);
            drawWidgets(o, frame);
        }
        const Frame* next = (canvas || parent) ? &frame : nullptr;
        for (std::size_t i = 0; i < o.childCount(); ++i) walk(*o.child(i), next);
    }

    static void placeByTransform(const Object& o, const Rect& rect, Frame& frame) {
        const Vec3& pos = o.localPosition();
        const Vec3& scale = o.localScale();
        const Quat& q = o.localRotation();
        // An untouched transform leaves the matrix exactly as it was and skips the trigonometry.
        if (pos.x == 0.0f && pos.y == 0.0f && scale.x == 1.0f && scale.y == 1.0f && q == Quat(1, 0, 0, 0)) return;
        // The turn in the plane is read from where the rotation sends the x axis: a quarter turn
        // about z gives (0, 1, 0), so atan2 returns pi / 2.
        const Vec3 turned = q * Vec3(1, 0, 0);
        const float angle = std::atan2(turned.y, turned.x);
        // rect.pivot is a fraction of the rect, so (0.5, 0.5) is its centre. The local position
        // moves the widget further from where the layout put it, in the units of the parent's
        // level.
        const Vec2 pivot = frame.rect.min() + rect.pivot * frame.rect.size();
        frame.toScreen = frame.toScreen.after(Affine::about(pivot, {scale.x, scale.y}, angle, {pos.x, pos.y}));
    }

    void applyButtonLook(const Object& o, Frame& frame) const {
        const Button* button = o.getComponent<Button>();
        if (!button || !button->enabled()) return;
        // Tested first, so a button that is not interactable looks disabled even while its press
        // waits for an answer.
        if (!button->interactable) {
            frame.tint = frame.tint.with({Vec3(ButtonLook::kDisabledShade), ButtonLook::kDisabledGrey, 1.0f});
        } else if (button == pressed_ || button->waiting()) {
            frame.tint = frame.tint.with({Vec3(ButtonLook::kPressedShade), 0.0f, 1.0f});
            const Vec2 c = frame.rect.center();
            frame.toScreen = frame.toScreen.after(Affine::about(c, Vec2(ButtonLook::kPressedScale), 0.0f, {0, 0}));
        }
    }

    void drawWidgets(const Object& o, const Frame& frame) {
        const Image* image = nullptr;
        const Text* text = nullptr;
        const CornerGradient* gradient = nullptr;
        const Shadow* shadow = nullptr;
        // The first enabled component of each kind is used; a disabled one leaves room for a later
        // one of the same kind.
        for (const auto& c : o.components()) {
            if (!c->enabled()) continue;
            if (!image) image = dynamic_cast<const Image*>(c.get());
            if (!text) text = dynamic_cast<const Text*>(c.get());
            if (!gradient) gradient = dynamic_cast<const CornerGradient*>(c.get());
            if (!shadow) shadow = dynamic_cast<const Shadow*>(c.get());
        }
        // The order is the stacking: image at the back, then the shadow, then the text.
        if (image) drawImage(*image, gradient, frame);
        if (text && shadow) drawTextShadow(*text, *shadow, frame);
        if (text) drawText(*text, gradient, frame);
    }

    // The root of the area factor, that is, the geometric mean of the two scales: 2 across and 0.5
    // down count as 1. The determinant is negative under a canvas because y flips, hence the abs.
    static float pixelsPerUnit(const Affine& m) { return std::sqrt(std::abs(m.det())); }

    void drawImage(const Image& image, const CornerGradient* gradient, const Frame& frame) {
        const RectF& r = frame.rect;
        // The negated comparisons also reject NaN sizes and alphas.
        if (!(r.width > 0 && r.height > 0) || !(image.color.a > 0.0f)) return;
        const Fill fill = fillFor(image, r);
        if (!fill.all && fill.count == 0) return;
        if (texts_ && fill.all && image.color.a >= 0.999f && frame.tint.alpha >= 0.999f && frame.toScreen.axisAligned())
            covers_.push_back({screenBox(r, frame.toScreen), texts_->size()});
        warnUnknownSprite(image.sprite);
        const float ppu = pixelsPerUnit(frame.toScreen);
        shapes::spriteParts(image.sprite, r, image.cornerRadius, ppu, parts_);
        Shading shading;
        shading.base = image.color;
        shading.gradient = gradient;
        shading.bounds = r;
        shading.tint = frame.tint;
        // A plain rect gets no feather, so emitPart() can draw it with four vertices instead of a
        // soft rim.
        const bool plain = image.sprite.empty() && !(image.cornerRadius > 0.0f);
        for (const shapes::Part& part : parts_) {
            shading.tone = part.tone;
            emitPart(part, plain ? 0.0f : part.feather, ppu, fill, frame.toScreen, shading);
        }
    }

    void warnUnknownSprite(const std::string& sprite) {
        // insert() reports whether the name was new, so each unknown sprite is logged once, not
        // once a frame.
        if (shapes::isKnownSprite(sprite) || !warnedSprites_.insert(sprite).second) return;
        log::warn("unknown image sprite \"" + sprite + "\"; drawing a plain rect");
    }

    void drawTextShadow(const Text& text, const Shadow& shadow, const Frame& frame) {
        if (text.text.empty() || !(text.color.a > 0.0f) || !(shadow.effectColor.a > 0.0f) || text.fontSize <= 0) return;
        Shading shading;
        // The alphas multiply, so the shadow fades out together with its text.
        shading.base = Color(Vec3(shadow.effectColor), shadow.effectColor.a * text.color.a);
        shading.tint = frame.tint;
        // Only the rect moves. Font size, alignment, margin and fit are those of the text, so that
        // the shadow's glyphs match it shape for shape.
        RectF moved = inset(frame.rect, text.margin);
        moved.x += shadow.effectDistance.x;
        moved.y += shadow.effectDistance.y;
        const bool resized = std::abs(pixelsPerUnit(frame.toScreen) / frame.canvasScale - 1.0f) > 1e-3f;
        emitText(text.text, static_cast<float>(text.fontSize), text.bold, text.alignmentFactors(), moved, frame.toScreen,
                 shading, resized, !text.overflow);
    }

    void drawText(const Text& text, const CornerGradient* gradient, const Frame& frame) {
        if (text.text.empty() || !(text.color.a > 0.0f) || text.fontSize <= 0) return;
        Shading shading;
        shading.base = text.color;
        shading.gradient = gradient;
        shading.tint = frame.tint;
        // A text scaled by a transform (a pulse, a pop) is likely changing
        // size every frame: its glyphs come from the coarser raster sizes.
        const bool resized = std::abs(pixelsPerUnit(frame.toScreen) / frame.canvasScale - 1.0f) > 1e-3f;
        // Taken after the shadow was emitted, so the recorded ink covers the text's own glyphs and
        // not the shadow's.
        const std::size_t firstVertex = out_.vertices.size();
        const RectF box = inset(frame.rect, text.margin);
        emitText(text.text, static_cast<float>(text.fontSize), text.bold, text.alignmentFactors(), box, frame.toScreen,
                 shading, resized, !text.overflow);
        if (texts_) recordText(text, box, frame.toScreen, firstVertex);
    }

    // A rect less `margin` at its left and right (never less than nothing).
    static RectF inset(RectF r, float margin) {
        if (!(margin > 0.0f)) return r;
        // At most half the width: a rect 40 wide with margin 30 is cut by 20 on both sides and
        // ends with width 0, not a negative one.
        const float m = std::min(margin, r.width * 0.5f);
        return {r.x + m, r.y, r.width - 2.0f * m, r.height};
    }

    static ScreenArea screenBox(const RectF& r, const Affine& toScreen) {
        // All four corners are mapped because under a rotation the extremes may lie on any of
        // them.
        const std::array<Vec2, 4> corners{toScreen.apply(r.min()), toScreen.apply({r.x + r.width, r.y}),
                                          toScreen.apply(r.max()), toScreen.apply({r.x, r.y + r.height})};
        return bounds(corners);
    }
    template <class Points>
    static ScreenArea bounds(const Points& points) {
        // Starting from the far ends lets the first point replace both. If lo is still above hi
        // there were no points, and the area is empty.
        Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        for (const Vec2& p : points) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return lo.x > hi.x ? ScreenArea{} : ScreenArea{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    }

    // The texts an opaque image drawn later hides wholly are not visible.
    void dropHiddenTexts() {
        if (!texts_) return;
        auto inside = [](const ScreenArea& a, const ScreenArea& b) {
            return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
        };
        auto meet = [](const ScreenArea& a, const ScreenArea& b) {
            const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            // Boxes that merely touch, or overlap by up to half a pixel, do not count as covered.
            return w > 0.5f && h > 0.5f;
        };
        std::vector<DrawnText> visible;
        for (std::size_t i = 0; i < texts_->size(); ++i) {
            DrawnText t = (*texts_)[i];
            bool hidden = false;
            for (const Cover& c : covers_) {
                // A cover with textsBefore 2 lies over texts 0 and 1 only. A text is hidden when a
                // single cover contains all its ink; two covers that hide it between them just
                // mark it as partly covered.
                if (c.textsBefore <= i) continue;
                hidden = hidden || inside(t.ink, c.box);
                t.partlyCovered = t.partlyCovered || meet(t.ink, c.box);
            }
            if (!hidden) visible.push_back(std::move(t));
        }
        texts_->swap(visible);
    }

    // The text's rect and its glyphs' quads (emitted from firstVertex on) on the screen.
    void recordText(const Text& text, const RectF& box, const Affine& toScreen, std::size_t firstVertex) {
        std::vector<Vec2> glyphs;
        for (std::size_t i = firstVertex; i < out_.vertices.size(); ++i) glyphs.push_back(out_.vertices[i].position);
        // emitText() may have drawn nothing, for want of room or because the size is under a
        // pixel; such a text is not recorded.
        if (glyphs.empty()) return;
        texts_->push_back({&text.object(), text.text, screenBox(box, toScreen), bounds(glyphs)});
    }

    // `align`: 0 left / bottom .. 1 right / top, in the rect's space (y up).
    // `fit`: drawn smaller, in whole pixels, until the glyphs fit the rect.
    void emitText(std::string_view str, float fontSize, bool bold, Vec2 align, const RectF& r, const Affine& toScreen,
                  Shading shading, bool resized = false, bool fit = false) {
        if (!font_.loaded() || str.empty()) return;
        const float ppu = pixelsPerUnit(toScreen);
        // Layout is done in screen pixels: size 40 at 1.5 pixels per unit is laid out at 60. Sizes
        // under one pixel, and NaN, draw nothing.
        float px = fontSize * ppu;
        if (!(px >= 1.0f)) return;
        // Captures px by reference, so calling it again after px shrinks lays the text out at the
        // new size.
        auto lay = [&] {
            font_.layout(str, px, bold, align.x, layout_, resized ? Font::coarseRasterSize(px) : Font::rasterSize(px));
        };
        lay();
        if (layout_.glyphs.empty()) return;
        if (fit) {
            // The glyphs' own box may stand out of the block (bold, tall accents).
            const Vec2 room{std::max(r.width, 0.0f) * ppu, std::max(r.height, 0.0f) * ppu};
            for (int attempt = 0; attempt < 4; ++attempt) {
                // The measured box starts as the block itself and grows by any glyph that stands
                // out of it.
                Vec2 lo = glm::min(layout_.glyphs.front().min, Vec2(0.0f));
                Vec2 hi = glm::max(layout_.glyphs.front().max, layout_.size);
                for (const PlacedGlyph& g : layout_.glyphs) {
                    lo = glm::min(lo, g.min);
                    hi = glm::max(hi, g.max);
                }
                const Vec2 need = hi - lo;
                const float k = std::min({1.0f, room.x / std::max(need.x, 1e-3f), room.y / std::max(need.y, 1e-3f)});
                if (k >= 1.0f) break;
                // A size of 40 needing 200 pixels where 150 are free gives k 0.75 and so 30. Later
                // tries take off extra pixels, since glyph sizes do not shrink exactly in step
                // with px, and the min below makes each try at least one pixel smaller.
                const float smaller = std::floor(px * k) - static_cast<float>(attempt);
                if (!(smaller >= 1.0f)) return;  // no room at all
                px = std::min(smaller, px - 1.0f);
                lay();
                if (layout_.glyphs.empty()) return;
            }
        }
        const Vec2 block = layout_.size / ppu;
        // align.y 0 rests the block on the rect's bottom and 1 hangs it from the top. In a rect
        // from 0 to 100, a block 20 high at 0.5 starts at 100 - 80 * 0.5 = 60 and runs down to 40.
        const Vec2 topLeft{r.x + (r.width - block.x) * align.x, r.y + r.height - (r.height - block.y) * (1.0f - align.y)};

        // The gradient spans the box around the glyphs (block pixels, y down).
        Vec2 lo = layout_.glyphs.front().min, hi = layout_.glyphs.front().max;
        for (const PlacedGlyph& g : layout_.glyphs) {
            lo = glm::min(lo, g.min);
            hi = glm::max(hi, g.max);
        }
        const CornerGradient* gradient = shading.gradient;
        // Taken out because Shading::at() would spread it over bounds, while here it spans the
        // glyph box. With no gradient left, the position given to at() has no effect.
        shading.gradient = nullptr;
        const Color flat = shading.at({0, 0});
        auto colorAt = [&](Vec2 blockPx) {
            if (!gradient) return flat;
            // Block pixels run downward and the gradient's v runs upward, so y is reversed.
            const Vec2 uv{(blockPx.x - lo.x) / std::max(hi.x - lo.x, 1e-6f),
                          1.0f - (blockPx.y - lo.y) / std::max(hi.y - lo.y, 1e-6f)};
            const Color g = gradient->colorAt(uv);
            Shading s = shading;
            s.base = Color(Vec3(g), g.a * shading.base.a);
            return s.at({0, 0});
        };

        // Without rotation the glyphs go straight to whole pixels, texel for pixel.
        const bool straight = toScreen.axisAligned() && toScreen.a > 0 && toScreen.d < 0;
        const Vec2 origin = glm::round(toScreen.apply(topLeft));
        // Makes up for unequal scales: ppu is their mean, so 2 across and 0.5 down give (2, 0.5).
        // With equal scales this is (1, 1) and the glyph keeps its raster size.
        const Vec2 axes{toScreen.a / ppu, -toScreen.d / ppu};
        for (const PlacedGlyph& g : layout_.glyphs) {
            // Positions and texels go round the quad in the same order from the top left; the two
            // triangles share the diagonal from corner 0 to corner 2.
            const Vec2 corners[4] = {g.min, {g.max.x, g.min.y}, g.max, {g.min.x, g.max.y}};
            const Vec2 tex[4] = {g.texMin, {g.texMax.x, g.texMin.y}, g.texMax, {g.texMin.x, g.texMax.y}};
            const auto base = static_cast<std::uint32_t>(out_.vertices.size());
            for (int k = 0; k < 4; ++k) {
                const Vec2 pos = straight ? origin + corners[k] * axes
                                          : toScreen.apply(topLeft + Vec2(corners[k].x, -corners[k].y) / ppu);
                const Color col = colorAt(corners[k]);
                out_.vertices.push_back({pos, tex[k], toByte(col.r), toByte(col.g), toByte(col.b), toByte(col.a)});
            }
            out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }

    std::uint32_t vertex(Vec2 local, float cover, const Affine& toScreen, const Shading& shading) {
        // Without a gradient a part is one colour: worked out once per part.
        const Color col = shading.gradient ? shading.at(local) : flat_;
        // Shapes sample the atlas's white texel, so they can go in the same list as the glyphs.
        // flat_ must have been set by emitPart() for the current part.
        out_.vertices.push_back({toScreen.apply(local), white_, toByte(col.r), toByte(col.g), toByte(col.b),
                                 toByte(col.a * cover)});
        return static_cast<std::uint32_t>(out_.vertices.size() - 1);
    }

    // A polygon filled as a fan from its centre, with a soft edge `feather`
    // pixels wide (half inside, half outside), cut to the fill.
    void emitPart(const shapes::Part& part, float feather, float ppu, const Fill& fill, const Affine& toScreen,
                  const Shading& shading) {
        // Points that repeat (where two arcs meet) would give an edge no direction.
        points_.clear();
        // A ten-thousandth of a pixel in widget units, so points count as repeated by how they
        // look on the screen, whatever the canvas scale.
        const float tiny = 1e-4f / std::max(ppu, 1e-6f);
        for (const Vec2& p : part.outline)
            if (points_.empty() || glm::length(p - points_.back()) > tiny) points_.push_back(p);
        while (points_.size() > 1 && glm::length(points_.front() - points_.back()) <= tiny) points_.pop_back();
        const auto& pts = points_;
        const std::size_t n = pts.size();
        if (n < 3) return;
        flat_ = shading.at(part.center);
        // Feather is in pixels and the outline in canvas units: 1 pixel at 2 pixels per unit gives
        // 0.25 units to either side.
        const float half = feather > 0.0f && ppu > 0.0f ? 0.5f * feather / ppu : 0.0f;
        inner_.resize(n);
        outer_.resize(n);
        if (half > 0.0f) {
            float area = 0.0f;
            for (std::size_t i = 0; i < n; ++i) {
                const Vec2 a = pts[i], b = pts[(i + 1) % n];
                area += a.x * b.y - b.x * a.y;
            }
            // The sign of the summed area tells which way the outline winds, so the normals point
            // outward for either direction.
            const float outward = area >= 0.0f ? 1.0f : -1.0f;
            for (std::size_t i = 0; i < n; ++i) {
                const Vec2 prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
                auto normal = [&](Vec2 a, Vec2 b) {
                    const Vec2 e = b - a;
                    const float len = glm::length(e);
                    return len > 0.0f ? Vec2(e.y, -e.x) * (outward / len) : Vec2(0.0f);
                };
                const Vec2 n0 = normal(prev, cur), n1 = normal(cur, next);
                Vec2 m = n0 + n1;
                const float len = glm::length(m);
                // Where an edge doubles back on itself the two normals cancel out, and the next
                // edge's normal is used instead.
                m = len > 1e-6f ? m / len : n1;
                // Moving along the averaged normal needs a longer step to keep both edges at
                // distance half. At a right angle the dot product is 0.707, so the step is 1.414
                // times half. The floor of 0.35 stops sharp corners at about 2.86 times half.
                const float miter = 1.0f / std::max(glm::dot(m, n1), 0.35f);
                inner_[i] = cur - m * (half * miter);
                outer_[i] = cur + m * (half * miter);
            }
        } else {
            // outer_ keeps stale points here; the paths below read it only when half is above 0.
            std::copy(pts.begin(), pts.end(), inner_.begin());
        }

        if (fill.all && half == 0.0f) {
            // A hard-edged part is convex (a plain rect): a fan from its first corner.
            const auto first = static_cast<std::uint32_t>(out_.vertices.size());
            for (std::size_t i = 0; i < n; ++i) vertex(pts[i], 1.0f, toScreen, shading);
            for (std::uint32_t i = 1; i + 1 < n; ++i) out_.indices.insert(out_.indices.end(), {first, first + i, first + i + 1});
            return;
        }
        if (fill.all) {
            // One fan of full coverage out to the inner ring, then two triangles per edge across
            // to the outer ring, where coverage reaches 0. The triangles share 1 + 2n vertices.
            const std::uint32_t c = vertex(part.center, 1.0f, toScreen, shading);
            const auto firstInner = static_cast<std::uint32_t>(out_.vertices.size());
            for (std::size_t i = 0; i < n; ++i) vertex(inner_[i], 1.0f, toScreen, shading);
            const auto firstOuter = static_cast<std::uint32_t>(out_.vertices.size());
            for (std::size_t i = 0; i < n; ++i) vertex(outer_[i], 0.0f, toScreen, shading);
            for (std::size_t i = 0; i < n; ++i) {
                const auto i0 = static_cast<std::uint32_t>(i), i1 = static_cast<std::uint32_t>((i + 1) % n);
                out_.indices.insert(out_.indices.end(), {c, firstInner + i0, firstInner + i1, firstInner + i0,
                                                         firstOuter + i0, firstOuter + i1, firstInner + i0,
                                                         firstOuter + i1, firstInner + i1});
            }
            return;
        }
        // Cut to the fill: each triangle, against each convex piece.
        const LocalVertex c{part.center, 1.0f};
        // The same triangles as in the uncut case, but cut one at a time and with vertices of
        // their own, since a cut can add or remove corners.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const LocalVertex a{inner_[i], 1.0f}, b{inner_[j], 1.0f};
            clipped(c, a, b, fill, toScreen, shading);
            if (half > 0.0f) {
                const LocalVertex oa{outer_[i], 0.0f}, ob{outer_[j], 0.0f};
                clipped(a, oa, ob, fill, toScreen, shading);
                clipped(a, ob, b, fill, toScreen, shading);
            }
        }
    }

    void clipped(LocalVertex a, LocalVertex b, LocalVertex c, const Fill& fill, const Affine& toScreen,
                 const Shading& shading) {
        for (int k = 0; k < fill.count; ++k) {
            // Each piece starts again from the whole triangle, and its half-planes then trim the
            // polygon one after the other.
            poly_ = {a, b, c};
            const FillPiece& piece = fill.pieces[static_cast<std::size_t>(k)];
            for (int h = 0; h < piece.count && !poly_.empty(); ++h) {
                const HalfPlane& plane = piece.planes[static_cast<std::size_t>(h)];
                scratch_.clear();
                for (std::size_t i = 0; i < poly_.size(); ++i) {
                    const LocalVertex& p = poly_[i];
                    const LocalVertex& q = poly_[(i + 1) % poly_.size()];
                    const float dp = glm::dot(plane.n, p.p) - plane.d;
                    const float dq = glm::dot(plane.n, q.p) - plane.d;
                    if (dp >= 0) scratch_.push_back(p);
                    if ((dp >= 0) != (dq >= 0)) {
                        // The edge crosses the plane at this fraction: distances 3 and -1 give
                        // 0.75. The two lie on different sides, so the divisor is not 0. Coverage
                        // is blended by the same fraction, which keeps the soft edge even up to
                        // the cut.
                        const float t = dp / (dp - dq);
                        scratch_.push_back({glm::mix(p.p, q.p, t), p.cover + (q.cover - p.cover) * t});
                    }
                }
                poly_.swap(scratch_);
            }
            // Fewer than three points enclose no area, so this piece adds nothing.
            if (poly_.size() < 3) continue;
            const auto first = static_cast<std::uint32_t>(out_.vertices.size());
            for (const LocalVertex& v : poly_) vertex(v.p, v.cover, toScreen, shading);
            // Cutting a triangle by half-planes leaves it convex, so a fan from its first corner
            // fills it.
            for (std::uint32_t i = 1; i + 1 < poly_.size(); ++i)
                out_.indices.insert(out_.indices.end(), {first, first + i, first + i + 1});
        }
    }

    void finish() {
        const UiAtlas& atlas = font_.atlas();
        const Vec2 scale{1.0f / static_cast<float>(atlas.width), 1.0f / static_cast<float>(atlas.height)};
        // Texels became uvs only now: the atlas may have grown during the pass.
        for (UiVertex& v : out_.vertices) v.uv *= scale;
        // A pointer to the font's own atlas, not a copy: the list can be drawn only while that
        // atlas exists.
        out_.atlas = &atlas;
        out_.whiteUv = font_.whiteTexel() * scale;
    }

    World& world_;
    Vec2 screen_;
    DrawList& out_;
    Font& font_;
    std::vector<DrawnText>* texts_ = nullptr;
    struct Cover {
        ScreenArea box;
        std::size_t textsBefore;  // the texts drawn before it
    };
    std::vector<Cover> covers_;
    const Button* pressed_ = nullptr;
    Color flat_{1.0f};
    // In texels like the glyph corners, so finish() scales it along with them.
    Vec2 white_ = uiFont().whiteTexel();
    std::vector<shapes::Part> parts_;
    // Working buffers kept as members so that their storage is reused from part to part; their
    // contents mean nothing between calls.
    std::vector<Vec2> points_, inner_, outer_;
    std::vector<LocalVertex> poly_, scratch_;
    TextLayout layout_;
    // Static, so a name warned about in one pass stays quiet in later ones.
    static inline std::unordered_set<std::string> warnedSprites_;
};

}  // namespace

void buildDrawList(World& world, Vec2 screenSizePx, DrawList& out) {
    Builder builder(world, screenSizePx, out);
    builder.run();
}

void buildDrawList(World& world, Vec2 screenSizePx, DrawList& out, std::vector<DrawnText>& texts) {
    // The builder appends to this list and counts its entries from 0 for the covers, so it has to
    // start empty.
    texts.clear();
    Builder builder(world, screenSizePx, out, &texts);
    builder.run();
}

}  // namespace engine::gui
