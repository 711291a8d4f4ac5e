#pragma once
// The UI font: a TrueType face, its glyphs rasterised on demand into the UI
// atlas (see draw_list.hpp), and text measurement and layout.
//
// Glyphs are rasterised at the size they are drawn at (whole pixels up to
// 160 px, then in steps of 2 %), so text maps texel to pixel and stays crisp
// on a 540×960 window and on a 1080×1920 phone alike; text that changes size
// as it animates uses coarser steps, so that it does not flood the atlas. The atlas is 1024 texels wide and
// grows downwards as glyphs arrive; it always holds an opaque white block
// for untextured shapes. Bold text is the face's glyphs thickened by a
// fraction of the size (the face itself is already bold: bold text is
// chunkier still).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/types.hpp"
#include "engine/gui/draw_list.hpp"

namespace engine::gui {

// One glyph of a laid-out text, in pixels from the block's top-left corner
// (y down), and where it is in the atlas, in texels.
struct PlacedGlyph {
    Vec2 min{0.0f}, max{0.0f};
    Vec2 texMin{0.0f}, texMax{0.0f};
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    // The block: the widest line, and every line's height.
    Vec2 size{0.0f};
    int lines = 0;
    // From the block's top to the first line's baseline.
    float firstBaseline = 0.0f;
    void clear() {
        glyphs.clear();
        size = Vec2(0.0f);
        lines = 0;
        firstBaseline = 0.0f;
    }
};

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads a TrueType file. On failure returns false with the reason and
    // keeps the face it had.
    bool loadFile(const std::filesystem::path& file, std::string& error);
    bool loadMemory(std::vector<unsigned char> data, std::string& error);
    bool loaded() const;

    // Vertical metrics at a size (the em size in pixels, as fontSize is).
    float ascent(float pixelSize) const;
    float descent(float pixelSize) const;     // below the baseline, positive
    float lineHeight(float pixelSize) const;  // baseline to baseline

    // Lays out the text at a size: lines split on "\n", each line placed
    // across the block's width by `alignX` (0 left, 0.5 centre, 1 right).
    // Glyphs missing from the atlas are rasterised into it now; a glyph that
    // no longer fits is left out (and the atlas starts afresh next frame).
    // The glyphs come from the raster size given (drawn scaled to pixelSize).
    void layout(std::string_view text, float pixelSize, bool bold, float alignX, TextLayout& out, int rasterPx);
    void layout(std::string_view text, float pixelSize, bool bold, float alignX, TextLayout& out) {
        layout(text, pixelSize, bold, alignX, out, rasterSize(pixelSize));
    }
    // The block's size, without rasterising anything.
    Vec2 measure(std::string_view text, float pixelSize, bool bold) const;

    // The atlas the placed glyphs point into, and the centre of its white
    // block, in texels.
    const UiAtlas& atlas() const { return atlas_; }
    Vec2 whiteTexel() const { return {2.0f, 2.0f}; }

    // Called once per drawing pass, before any layout: a full atlas is
    // emptied here (never in the middle of a pass, where earlier glyphs
    // still point into it).
    void beginPass();
    // Glyphs held in the atlas.
    std::size_t cachedGlyphs() const;

    static constexpr int kAtlasWidth = 1024;
    static constexpr int kMaxAtlasHeight = 4096;
    // The size a glyph of this pixel size is rasterised at; and for text
    // whose size animates, in steps of 8 %.
    static int rasterSize(float pixelSize);
    static int coarseRasterSize(float pixelSize);
    // How much bold thickens a glyph on each side, as a fraction of its size.
    static constexpr float kBoldGrow = 0.03f;

private:
    struct Impl;
    void resetAtlas();
    UiAtlas atlas_;
    std::unique_ptr<Impl> impl_;
};

// The font the UI draws with, for the whole process. Until a face is loaded
// into it, texts are not drawn (shapes still are).
Font& uiFont();
// The UI font's file within the built content folder.
inline constexpr std::string_view kUiFontFile = "fonts/DejaVuSans-Bold.ttf";
// Loads kUiFontFile of the built content folder into uiFont(); false with the
// reason when it cannot.
bool loadUiFont(const std::filesystem::path& builtContentDir, std::string& error);

// UTF-8 to code points; a malformed sequence reads as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace engine::gui
