/*
 * Turns text into textured quads over one alpha atlas. loadMemory checks a face and installs it;
 * layout decodes the text, sums advances and kerning to get each line's width, then places the
 * glyphs, rasterising those not cached yet. The glyph cache and packing cursor live in Impl while
 * the pixels live in Font, so resetAtlas has to clear both together. When room runs out, layout
 * only marks the atlas full, and the next beginPass empties it. measure repeats layout's
 * arithmetic without touching the atlas, so the two must change together.
 */
#include "engine/gui/font.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/core/log.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace engine::gui {
namespace {

constexpr int kPad = 1;            // empty texels around every glyph, so filtering never bleeds
constexpr int kInitialHeight = 256;
constexpr int kWhiteSize = 4;      // the white block in the top-left corner

// Packs the three things that tell bitmaps apart: glyph index in the high 32 bits, size above bit
// 0, bold in bit 0. Glyph 5 at size 24 in bold has 5 in the high half and 24 * 2 + 1 = 49 in the
// low half.
std::uint64_t glyphKey(int glyph, int size, bool bold) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(glyph)) << 32) |
           (static_cast<std::uint64_t>(size) << 1) | (bold ? 1u : 0u);
}

}  // namespace

// The face and what has been worked out from it. `info` keeps a pointer into `data`, so the bytes
// must live as long as the Impl and must not change after stbtt_InitFont.
struct Font::Impl {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units

    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0;  // in the atlas; w == 0: nothing to draw (a space)
        int xoff = 0, yoff = 0;          // from the pen on the baseline to the bitmap's top-left, raster pixels
        bool placed = false;             // false: it did not fit
    };
    // Keyed by glyphKey. Empty glyphs and ones that found no room are stored too, so they are not
    // tried again on every use.
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::unordered_map<char32_t, int> glyphIndex;
    std::unordered_map<int, int> advance;  // font units

    // Shelf packing: rows from the top, left to right.
    int cursorX = 0, cursorY = 0, rowHeight = 0;
    // Set by layout when a glyph finds no room; beginPass acts on it.
    bool full = false;

    // Font units to pixels, with pixelSize taken as the em size rather than the height from ascent
    // to descent.
    float scale(float pixelSize) const { return stbtt_ScaleForMappingEmToPixels(&info, pixelSize); }

    // A code point the face lacks gives glyph 0, the face's "missing" glyph, and that answer is
    // cached like any other.
    int indexOf(char32_t cp) {
        auto it = glyphIndex.find(cp);
        if (it != glyphIndex.end()) return it->second;
        const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        glyphIndex.emplace(cp, g);
        return g;
    }
    // For the const measure: reads the cache but leaves it unfilled on a miss.
    int indexOfConst(char32_t cp) const {
        auto it = glyphIndex.find(cp);
        return it != glyphIndex.end() ? it->second : stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    }
    int advanceOf(int g) {
        auto it = advance.find(g);
        if (it != advance.end()) return it->second;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, g, &adv, &lsb);
        advance.emplace(g, adv);
        return adv;
    }
    int advanceOfConst(int g) const {
        auto it = advance.find(g);
        if (it != advance.end()) return it->second;
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, g, &adv, &lsb);
        return adv;
    }
    // Pair adjustments, looked up once per pair (the lookup walks the font's tables).
    mutable std::unordered_map<std::uint64_t, int> kerning;
    // `a` is the left glyph and `b` the right; the key keeps their order, since the pair (a, b)
    // may be adjusted differently from (b, a). The result is in font units, and a zero is cached
    // as well.
    int kern(int a, int b) const {
        if (!info.kern && !info.gpos) return 0;
        const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
        auto it = kerning.find(key);
        if (it != kerning.end()) return it->second;
        const int k = stbtt_GetGlyphKernAdvance(&info, a, b);
        kerning.emplace(key, k);
        return k;
    }
};

namespace {

// The reader trusts the table directory; a cut or damaged file must not send
// it past the end of the data.
bool tablesFit(const std::vector<unsigned char>& d, std::size_t offset) {
    // Font files store numbers high byte first, whatever the machine's own order.
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(d[at] << 8 | d[at + 1]); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (offset + 12 > d.size()) return false;
    const std::size_t tables = u16(offset + 4);
    // The whole directory, 16 bytes per table after the 12-byte header, must be inside the data
    // before the loop reads its entries.
    if (offset + 12 + tables * 16 > d.size()) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = offset + 12 + i * 16;
        const std::size_t at = u32(entry + 8), length = u32(entry + 12);
        // `at` is checked first so that the subtraction cannot wrap round. Table offsets count
        // from the start of the data, not from `offset`.
        if (at > d.size() || length > d.size() - at) return false;
    }
    return true;
}

}  // namespace

Font::Font() : impl_(std::make_unique<Impl>()) { resetAtlas(); }
Font::~Font() = default;

bool Font::loaded() const { return !impl_->data.empty(); }

bool Font::loadFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open the font file " + file.string();
        return false;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!loadMemory(std::move(data), error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

// Builds the new face aside and swaps it in only once every check has passed, which is how a
// failed load leaves the old face and its atlas as they were.
bool Font::loadMemory(std::vector<unsigned char> data, std::string& error) {
    auto fresh = std::make_unique<Impl>();
    fresh->data = std::move(data);
    // The offset lookup reads the header, so shorter data goes straight to the error.
    const int offset = fresh->data.size() >= 12 ? stbtt_GetFontOffsetForIndex(fresh->data.data(), 0) : -1;
    if (offset < 0 || !tablesFit(fresh->data, static_cast<std::size_t>(offset)) ||
        !stbtt_InitFont(&fresh->info, fresh->data.data(), offset)) {
        error = "not a TrueType font";
        return false;
    }
    stbtt_GetFontVMetrics(&fresh->info, &fresh->ascent, &fresh->descent, &fresh->lineGap);
    impl_ = std::move(fresh);
    // The new Impl starts with its cursor at 0, 0, on top of the white block, and the atlas still
    // holds the old face's glyphs; the reset puts both right.
    resetAtlas();
    return true;
}

float Font::ascent(float px) const { return loaded() ? impl_->ascent * impl_->scale(px) : 0.0f; }
// The face gives its descent as a negative number, hence the minus here and the subtraction in
// lineHeight. With ascent 1900, descent -500, no gap and 2000 units to the em, a line at 20 px is
// 2400 * 0.01 = 24 px high.
float Font::descent(float px) const { return loaded() ? -impl_->descent * impl_->scale(px) : 0.0f; }
float Font::lineHeight(float px) const {
    return loaded() ? (impl_->ascent - impl_->descent + impl_->lineGap) * impl_->scale(px) : 0.0f;
}

namespace {
// Whole pixels up to `exactUpTo`, then the nearest power of `step` above it, at most 512. For
// rasterSize(200), log(200 / 160) / log(1.02) is about 11.3, so 11 steps: 160 * 1.02^11 rounds to
// 199. For coarseRasterSize(20) it is 7 steps: 12 * 1.08^7 rounds to 21.
int steppedSize(float px, float exactUpTo, float step) {
    // Written as a negation so that a NaN also ends up as 1.
    if (!(px > 1.0f)) return 1;
    if (px <= exactUpTo) return static_cast<int>(std::lround(px));
    const float steps = std::round(std::log(px / exactUpTo) / std::log(step));
    return std::min(512, static_cast<int>(std::lround(exactUpTo * std::pow(step, steps))));
}
}  // namespace

int Font::rasterSize(float px) { return steppedSize(px, 160.0f, 1.02f); }
int Font::coarseRasterSize(float px) { return steppedSize(px, 12.0f, 1.08f); }

std::size_t Font::cachedGlyphs() const { return impl_->glyphs.size(); }

// Back to the initial height with only the white block in it. The cursor starts just right of that
// block, at x = 5, and the row counts as 4 high so that the next row clears it.
void Font::resetAtlas() {
    atlas_.width = kAtlasWidth;
    atlas_.height = kInitialHeight;
    atlas_.pixels.assign(static_cast<std::size_t>(atlas_.width) * atlas_.height, 0);
    for (int y = 0; y < kWhiteSize; ++y)
        for (int x = 0; x < kWhiteSize; ++x) atlas_.pixels[static_cast<std::size_t>(y) * atlas_.width + x] = 255;
    ++atlas_.version;
    impl_->glyphs.clear();
    impl_->cursorX = kWhiteSize + kPad;
    impl_->cursorY = 0;
    impl_->rowHeight = kWhiteSize;
    impl_->full = false;
}

void Font::beginPass() {
    if (impl_->full) {
        log::info("the UI atlas is full; starting it afresh");
        resetAtlas();
    }
}

namespace {

// Thickens a coverage bitmap by `radius` pixels on every side (a round
// dilation with a soft edge). `src` is w×h; the result is (w+2p)×(h+2p).
// A shape grown by a disc is the shape and its edge grown by the disc, so
// only edge pixels (not inked all around) spread.
std::vector<unsigned char> embolden(const std::vector<unsigned char>& src, int w, int h, float radius, int p) {
    // `p` must be at least the radius rounded up, as layout passes it; the taps reach `p` pixels
    // out, and this margin keeps their writes inside the result.
    const int ow = w + 2 * p, oh = h + 2 * p;
    std::vector<unsigned char> out(static_cast<std::size_t>(ow) * oh, 0);
    for (int y = 0; y < h; ++y)
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                    out.begin() + static_cast<std::ptrdiff_t>(y + p) * ow + p);
    struct Tap {
        int offset;
        int weight;  // of 256
    };
    // The disc as a list of neighbours with weights, fading over the last pixel. For radius 0.72
    // and p = 1, a direct neighbour gets 0.72 + 0.5 - 1 = 0.22, stored as 56 of 256, and a
    // diagonal one gets nothing.
    std::vector<Tap> taps;
    for (int dy = -p; dy <= p; ++dy)
        for (int dx = -p; dx <= p; ++dx) {
            const float wgt = std::clamp(radius + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
            if (wgt > 0.0f && (dx != 0 || dy != 0)) taps.push_back({dy * ow + dx, static_cast<int>(wgt * 256.0f + 0.5f)});
        }
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : src[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int c = src[static_cast<std::size_t>(y) * w + x];
            if (c == 0) continue;
            if (c == 255 && at(x - 1, y - 1) == 255 && at(x, y - 1) == 255 && at(x + 1, y - 1) == 255 &&
                at(x - 1, y) == 255 && at(x + 1, y) == 255 && at(x - 1, y + 1) == 255 && at(x, y + 1) == 255 &&
                at(x + 1, y + 1) == 255)
                continue;
            unsigned char* centre = out.data() + static_cast<std::ptrdiff_t>(y + p) * ow + (x + p);
            for (const Tap& t : taps) {
                const int v = (c * t.weight + 128) >> 8;
                unsigned char& o = centre[t.offset];
                // Keeps the strongest coverage instead of adding up, so overlapping spreads do not
                // darken the soft edge.
                if (v > o) o = static_cast<unsigned char>(std::min(v, 255));
            }
        }
    }
    return out;
}

}  // namespace

// `px` decides all spacing and `rasterPx` only which bitmaps are used, so text whose size animates
// can move smoothly while its glyphs come from a few sizes.
void Font::layout(std::string_view text, float px, bool bold, float alignX, TextLayout& out, int rasterPx) {
    out.clear();
    if (!loaded() || !(px > 0.0f)) return;
    Impl& f = *impl_;
    const int rs = std::clamp(rasterPx, 1, 512);
    // Raster pixels to drawn pixels: at px 20 from a raster size of 21, a 21-texel glyph is drawn
    // 20 px wide.
    const float ratio = px / static_cast<float>(rs);
    const float s = f.scale(px);
    const float rasterScale = f.scale(static_cast<float>(rs));
    // The same thickening in two units: `grow` in drawn pixels for the advances, `rasterGrow` in
    // raster pixels for the bitmap, with `growPad` the whole texels it needs. Bold at px 20 has
    // grow 0.6, so each advance is 1.2 px wider.
    const float grow = bold ? kBoldGrow * px : 0.0f;
    const float rasterGrow = bold ? kBoldGrow * static_cast<float>(rs) : 0.0f;
    const int growPad = bold ? static_cast<int>(std::ceil(rasterGrow)) : 0;
    const float lineH = lineHeight(px);
    const std::u32string cps = decodeUtf8(text);

    // Finds the glyph's bitmap or makes it and packs it. The reference stays valid while more
    // glyphs are added, since an unordered_map does not move its elements.
    auto glyphFor = [&](int g) -> const Impl::Glyph& {
        const std::uint64_t key = glyphKey(g, rs, bold);
        auto it = f.glyphs.find(key);
        if (it != f.glyphs.end()) return it->second;
        Impl::Glyph glyph;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&f.info, g, rasterScale, rasterScale, &x0, &y0, &x1, &y1);
        int w = x1 - x0, h = y1 - y0;
        if (w <= 0 || h <= 0) {
            // Counts as placed with zero size: nothing is drawn, but the pen still advances over
            // it.
            glyph.placed = true;
            return f.glyphs.emplace(key, glyph).first->second;
        }
        std::vector<unsigned char> bitmap(static_cast<std::size_t>(w) * h, 0);
        stbtt_MakeGlyphBitmap(&f.info, bitmap.data(), w, h, w, rasterScale, rasterScale, g);
        if (bold) {
            bitmap = embolden(bitmap, w, h, rasterGrow, growPad);
            w += 2 * growPad;
            h += 2 * growPad;
            x0 -= growPad;
            y0 -= growPad;
        }
        glyph.xoff = x0;
        glyph.yoff = y0;
        glyph.w = w;
        glyph.h = h;
        // Find room: the current row, else a new row, else a taller atlas.
        if (f.cursorX + w + kPad > atlas_.width) {
            f.cursorX = 0;
            f.cursorY += f.rowHeight + kPad;
            f.rowHeight = 0;
        }
        // Only the height grows. With the width fixed, resize leaves earlier rows where they were,
        // and texel positions handed out before still hold.
        while (f.cursorY + h + kPad > atlas_.height && atlas_.height < kMaxAtlasHeight) {
            atlas_.height = std::min(atlas_.height * 2, kMaxAtlasHeight);
            atlas_.pixels.resize(static_cast<std::size_t>(atlas_.width) * atlas_.height, 0);
        }
        if (w + kPad > atlas_.width || f.cursorY + h + kPad > atlas_.height) {
            f.full = true;
            glyph.placed = false;
            return f.glyphs.emplace(key, glyph).first->second;
        }
        glyph.x = f.cursorX;
        glyph.y = f.cursorY;
        glyph.placed = true;
        for (int row = 0; row < h; ++row)
            std::copy_n(bitmap.begin() + static_cast<std::ptrdiff_t>(row) * w, w,
                        atlas_.pixels.begin() + static_cast<std::ptrdiff_t>(glyph.y + row) * atlas_.width + glyph.x);
        f.cursorX += w + kPad;
        f.rowHeight = std::max(f.rowHeight, h);
        ++atlas_.version;
        return f.glyphs.emplace(key, glyph).first->second;
    };

    // Lines first (their widths place them), then glyphs.
    struct Line {
        std::size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    std::size_t lineStart = 0;
    // Runs one past the end so that the last line is closed too. "a\nb" gives the ranges 0..1 and
    // 2..3, and an empty text gives one empty line.
    for (std::size_t i = 0; i <= cps.size(); ++i) {
        if (i < cps.size() && cps[i] != U'\n') continue;
        float pen = 0.0f;
        int prev = -1;
        for (std::size_t k = lineStart; k < i; ++k) {
            // Skipped here, in the placing loop and in measure alike; otherwise a "\r\n" text
            // would be placed by widths that do not match its glyphs.
            if (cps[k] == U'\r') continue;
            const int g = f.indexOf(cps[k]);
            if (prev >= 0) pen += f.kern(prev, g) * s;
            pen += f.advanceOf(g) * s + 2.0f * grow;
            prev = g;
        }
        lines.push_back({lineStart, i, pen});
        lineStart = i + 1;
    }
    float widest = 0.0f;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    out.lines = static_cast<int>(lines.size());
    out.size = {widest, (out.lines - 1) * lineH + ascent(px) + descent(px)};
    // Baselines are rounded to whole pixels, so glyphs drawn at their raster size line up with the
    // pixel grid.
    out.firstBaseline = std::round(ascent(px));

    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        const float baseline = out.firstBaseline + std::round(li * lineH);
        // A 60 px line in a 100 px block starts at 0, 20 or 40 for alignX 0, 0.5 or 1.
        float pen = std::round((widest - l.width) * std::clamp(alignX, 0.0f, 1.0f));
        int prev = -1;
        for (std::size_t k = l.begin; k < l.end; ++k) {
            if (cps[k] == U'\r') continue;
            const int g = f.indexOf(cps[k]);
            if (prev >= 0) pen += f.kern(prev, g) * s;
            prev = g;
            const Impl::Glyph& glyph = glyphFor(g);
            // A glyph that found no room is skipped, but the pen moves on below, so the rest of
            // the line keeps its place.
            if (glyph.placed && glyph.w > 0) {
                // Only the quad's corner is rounded. The pen keeps its fraction, so rounding
                // errors do not add up along the line.
                PlacedGlyph pg;
                // Bold glyphs are wider by `grow` on each side: centred in their wider advance.
                pg.min = {std::round(pen + grow + glyph.xoff * ratio), baseline + std::round(glyph.yoff * ratio)};
                pg.max = pg.min + Vec2(glyph.w, glyph.h) * ratio;
                pg.texMin = {static_cast<float>(glyph.x), static_cast<float>(glyph.y)};
                pg.texMax = {static_cast<float>(glyph.x + glyph.w), static_cast<float>(glyph.y + glyph.h)};
                out.glyphs.push_back(pg);
            }
            pen += f.advanceOf(g) * s + 2.0f * grow;
        }
    }
}

// Must follow layout's sums step by step, as its result has to equal layout's `size`.
Vec2 Font::measure(std::string_view text, float px, bool bold) const {
    if (!loaded() || !(px > 0.0f)) return Vec2(0.0f);
    const Impl& f = *impl_;
    const float s = f.scale(px);
    const float grow = bold ? kBoldGrow * px : 0.0f;
    const std::u32string cps = decodeUtf8(text);
    float widest = 0.0f, pen = 0.0f;
    int lines = 1, prev = -1;
    for (char32_t cp : cps) {
        if (cp == U'\n') {
            widest = std::max(widest, pen);
            pen = 0.0f;
            prev = -1;
            ++lines;
            continue;
        }
        if (cp == U'\r') continue;
        const int g = f.indexOfConst(cp);
        if (prev >= 0) pen += f.kern(prev, g) * s;
        pen += f.advanceOfConst(g) * s + 2.0f * grow;
        prev = g;
    }
    widest = std::max(widest, pen);
    return {widest, (lines - 1) * lineHeight(px) + ascent(px) + descent(px)};
}

// Built on first use, without a face; loadUiFont gives it one.
Font& uiFont() {
    static Font font;
    return font;
}

bool loadUiFont(const std::filesystem::path& builtContentDir, std::string& error) {
    return uiFont().loadFile(builtContentDir / kUiFontFile, error);
}

// The lead byte tells how many bytes follow, and each of those adds six bits. E2 82 AC starts as
// 2, becomes 0x82, then 0x20AC, the euro sign.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++p;
            continue;
        }
        if (end - p < extra + 1) {  // cut short by the end of the text
            out.push_back(U'\uFFFD');
            break;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Steps over the lead byte only, so the byte that broke the sequence is read afresh:
            // C3 41 gives U+FFFD and then "A".
            ++p;
            continue;
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // kMin holds the smallest value that needs each length. C0 80 decodes to 0, below 0x80, so
        // it becomes one U+FFFD for both bytes.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = U'\uFFFD';
        out.push_back(cp);
        p += extra + 1;
    }
    return out;
}

}  // namespace engine::gui
