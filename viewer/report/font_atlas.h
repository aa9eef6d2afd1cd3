// Glyphs of a TrueType font rendered once with FreeType into one grey atlas, and text laid out
// on it; no GL here.
#pragma once
#include <string>
#include <vector>

// Where a glyph sits in the atlas and how it sits on the base line, in pixels.
struct Glyph {
    int x = 0, y = 0;          // top left corner in the atlas
    int width = 0, height = 0;
    int left = 0, top = 0;     // from the pen position to the bitmap's left edge and top row
    int advance = 0;
};

// The glyphs of code points 32 to 255 at one pixel size; pixels are coverage, row 0 on top.
struct GlyphAtlas {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    Glyph glyphs[256];
    int ascender = 0, line_height = 0;
};

// Renders the font at path at pixel_size into *atlas. Returns false with a one-line reason in
// *error when the font cannot be loaded.
bool build_atlas(const char* path, int pixel_size, GlyphAtlas* atlas, std::string* error);

// One glyph's rectangle: frame pixels (x right, y up) and atlas coordinates (0 to 1).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Returns the code points of UTF-8 text, each outside 32 to 255 (or malformed) as '?'.
std::vector<unsigned> text_code_points(const std::string& text);
// Returns the width of text in pixels.
int text_width(const GlyphAtlas& atlas, const std::string& text);
// Appends the quads of text with its base line starting at (x, y).
void lay_out_text(const GlyphAtlas& atlas, const std::string& text, float x, float y,
                  std::vector<GlyphQuad>* quads);
