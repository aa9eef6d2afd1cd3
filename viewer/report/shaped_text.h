// A line of any Unicode text: shaped with HarfBuzz, each character in the first font that covers
// it (the report look's own font, then what fontconfig finds), its glyphs rendered with FreeType
// into an atlas of the line's own; no GL here.
#pragma once
#include <string>
#include <vector>

#include "font_atlas.h"

struct ShapedLine {
    int atlas_width = 0, atlas_height = 0;
    std::vector<unsigned char> pixels;  // coverage, row 0 on top
    std::vector<GlyphQuad> quads;       // from the pen at (0, 0) on the base line, y up
    int advance = 0;                    // the line's width in pixels
    std::vector<unsigned> uncovered;    // code points no installed font covers, each once
};

// True when every character of text is one that lay_out_text draws from the atlas of code points
// 32 to 255 (text that needs no shaping keeps that rasterisation).
bool atlas_covers(const std::string& text);

// Shapes UTF-8 text at pixel_size with primary_font first. Returns false with a one-line reason in
// *error when not even the primary font can be loaded. Bytes that are not UTF-8 count as U+FFFD.
bool shape_line(const std::string& text, int pixel_size, const char* primary_font, ShapedLine* line,
                std::string* error);

// "U+65E5 (日), U+1F600 (😀)": the code points for a message.
std::string code_point_list(const std::vector<unsigned>& codes);
