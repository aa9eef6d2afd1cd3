// Glyphs of a TrueType font rendered once with FreeType into one grey atlas, and text laid out.
#include "font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

// Renders a font's glyphs into one grey atlas and turns text into rectangles that point into it.
// build_atlas keeps the bitmaps aside first, because pack needs their sizes to place them and to
// find the atlas height, and copies them in afterwards. text_width and lay_out_text walk the same
// code points and advances, so measured and laid out text agree; both need a built atlas.
static const unsigned kFirstCode = 32;
static const unsigned kCodes = 256;
static const int kPad = 1;  // an empty pixel around each glyph keeps filtering from its neighbours

namespace {

// FreeType's library and face, released on every way out.
struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, since closing the library would release it too and leave its handle
    // dangling.
    ~FontFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

// Places the glyphs in rows of an atlas width wide; returns the height used.
static int pack(GlyphAtlas* atlas, int width) {
    int x = kPad, y = kPad, row = 0;
    for (unsigned c = kFirstCode; c < kCodes; ++c) {
        Glyph& g = atlas->glyphs[c];
        // A glyph that would leave no pad at the right edge starts a new row below the tallest
        // glyph of this one.
        if (x + g.width + kPad > width) x = kPad, y += row + kPad, row = 0;
        g.x = x;
        g.y = y;
        x += g.width + kPad;
        row = std::max(row, g.height);
    }
    return y + row + kPad;
}

bool build_atlas(const char* path, int pixel_size, GlyphAtlas* atlas, std::string* error) {
    FontFace f;
    if (FT_Init_FreeType(&f.library) != 0) return *error = "FreeType could not start", false;
    if (FT_New_Face(f.library, path, 0, &f.face) != 0)
        return *error = std::string("cannot load the font ") + path, false;
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixel_size)) != 0)
        return *error = std::string("the font ") + path + " has no size " + std::to_string(pixel_size), false;

    std::vector<std::vector<unsigned char>> bitmaps(kCodes);
    for (unsigned c = kFirstCode; c < kCodes; ++c) {
        Glyph& g = atlas->glyphs[c];
        // A code that fails to load keeps its Glyph as it was; in a fresh atlas that is zero size
        // and advance, so it takes no room.
        if (FT_Load_Char(f.face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = f.face->glyph;
        g.width = static_cast<int>(slot->bitmap.width);
        g.height = static_cast<int>(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // FreeType gives advances in 64ths of a pixel: 448 becomes 7.
        g.advance = static_cast<int>(slot->advance.x >> 6);
        bitmaps[c].resize(static_cast<size_t>(g.width) * g.height);
        // Rows are copied singly because FreeType's pitch may exceed the width.
        for (int r = 0; r < g.height; ++r)
            std::memcpy(&bitmaps[c][static_cast<size_t>(r) * g.width], slot->bitmap.buffer + r * slot->bitmap.pitch,
                        static_cast<size_t>(g.width));
    }
    // Sixteen glyphs as wide as the pixel size fit in a row: size 12 gives 16 * 13 + 1 = 209.
    atlas->width = 16 * (pixel_size + kPad) + kPad;
    atlas->height = pack(atlas, atlas->width);
    atlas->pixels.assign(static_cast<size_t>(atlas->width) * atlas->height, 0);
    for (unsigned c = kFirstCode; c < kCodes; ++c) {
        const Glyph& g = atlas->glyphs[c];
        for (int r = 0; r < g.height; ++r)
            std::memcpy(&atlas->pixels[static_cast<size_t>(g.y + r) * atlas->width + g.x],
                        &bitmaps[c][static_cast<size_t>(r) * g.width], static_cast<size_t>(g.width));
    }
    atlas->ascender = static_cast<int>(f.face->size->metrics.ascender >> 6);
    atlas->line_height = static_cast<int>(f.face->size->metrics.height >> 6);
    return true;
}

// Every code returned lies within 32 to 255, so callers index the glyph array with it directly.
std::vector<unsigned> text_code_points(const std::string& text) {
    std::vector<unsigned> codes;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        unsigned code = '?';
        size_t length = 1;
        if (b >= 0x20 && b < 0x7f) {
            code = b;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < text.size() && (text[i + 1] & 0xc0) == 0x80) {
            // The bytes C3 A9 give (3 << 6) | 41 = 233.
            code = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);
            length = 2;
            // Codes below 0xa0 here are control codes or ASCII written in two bytes.
            if (code < 0xa0 || code >= kCodes) code = '?';
        } else if (b >= 0xc0) {
            // A longer sequence: one '?' for the whole character.
            while (i + length < text.size() && (text[i + length] & 0xc0) == 0x80) ++length;
        }
        codes.push_back(code);
        i += length;
    }
    return codes;
}

int text_width(const GlyphAtlas& atlas, const std::string& text) {
    int width = 0;
    for (unsigned c : text_code_points(text)) width += atlas.glyphs[c].advance;
    return width;
}

void lay_out_text(const GlyphAtlas& atlas, const std::string& text, float x, float y,
                  std::vector<GlyphQuad>* quads) {
    const float aw = static_cast<float>(atlas.width), ah = static_cast<float>(atlas.height);
    for (unsigned c : text_code_points(text)) {
        const Glyph& g = atlas.glyphs[c];
        if (g.width > 0 && g.height > 0) {
            GlyphQuad q;
            q.x0 = x + g.left;
            q.x1 = q.x0 + g.width;
            // y grows upwards but atlas rows run downwards, so v0, at the bottom edge, is the
            // larger. With y 100, top 9 and height 12 the quad spans 97 to 109.
            q.y1 = y + g.top;
            q.y0 = q.y1 - g.height;
            q.u0 = g.x / aw;
            q.u1 = (g.x + g.width) / aw;
            q.v0 = (g.y + g.height) / ah;
            q.v1 = g.y / ah;
            quads->push_back(q);
        }
        // Outside the condition, so a space moves the pen without adding a quad.
        x += g.advance;
    }
}
