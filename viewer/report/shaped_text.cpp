// A line of Unicode text: characters assigned to the first font covering them, runs of one font
// shaped with HarfBuzz, glyphs rendered with FreeType and packed into rows of one atlas.
#include "shaped_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A line of text becomes one coverage atlas plus a textured quad per visible glyph. The UTF-8 is
// decoded, each character is given a font, and neighbours sharing a font are shaped together while
// a single pen moves on across the runs. Glyph bitmaps are collected first and packed afterwards,
// because texture coordinates depend on the final atlas size. Fonts and libraries live only as
// long as the shaping call; the result holds its own pixels. Separate helpers tell whether the
// simpler atlas suffices and list code points for messages.
constexpr int kPad = 1;
constexpr int kAtlasRow = 2048;  // the atlas's width; glyphs wrap into further rows
constexpr unsigned kReplacement = 0xFFFD;

struct CodePoint {
    unsigned code;
    size_t offset, length;  // bytes in the text
};

// Decodes UTF-8; a byte that starts no whole, shortest-form character is one U+FFFD.
std::vector<CodePoint> decode(const std::string& text) {
    std::vector<CodePoint> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length; a continuation byte or an invalid lead gives 0 and is
        // rejected below.
        size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        unsigned code = length == 1 ? b : length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            whole = (c & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
            code = (code << 6) | (c & 0x3Fu);
        }
        // The smallest code each length may encode, indexed by length. C0 AF decodes to 0x2F,
        // below 0x80, so it is refused as an overlong form.
        const unsigned smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!whole || code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            out.push_back({kReplacement, i, 1});
            // Only one byte is skipped, so a good character right after a broken one survives: E2
            // 41 gives U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back({code, i, length});
        i += length;
    }
    return out;
}

// Characters that take the font of the text around them rather than breaking a run.
bool is_neutral(unsigned code) { return code == ' ' || code == 0x3000 || (code >= 0x300 && code < 0x370); }

// The fonts a line may use, opened when first needed: the primary font, then fontconfig's list
// for sans-serif text, best match first.
class FontList {
public:
    // Faces go before the library, since closing the library destroys its remaining faces and
    // their pointers would dangle.
    ~FontList() {
        for (auto& f : fonts_)
            if (f.face) FT_Done_Face(f.face);
        if (library_) FT_Done_FreeType(library_);
    }
    bool open(const char* primary, int pixel_size, std::string* error) {
        pixel_size_ = pixel_size;
        if (FT_Init_FreeType(&library_) != 0) return *error = "FreeType could not start", false;
        // The primary font must be entry 0: it is tried first for each character and stands in
        // when no font covers one, so failing to load it fails the whole call.
        fonts_.push_back({primary, 0, nullptr, false});
        if (face(0) == nullptr) return *error = std::string("cannot load the font ") + primary, false;
        // A configuration of our own, given back at once: nothing of fontconfig outlives the line.
        if (FcConfig* config = FcInitLoadConfigAndFonts()) {
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
            for (int i = 0; set != nullptr && i < set->nfont; ++i) {
                // The string belongs to the font set; storing it as std::string copies it before
                // the set is destroyed.
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                fonts_.push_back({reinterpret_cast<const char*>(file), index, nullptr, false});
            }
            if (set) FcFontSetDestroy(set);
            FcPatternDestroy(pattern);
            FcConfigDestroy(config);
        }
        return true;
    }
    size_t size() const { return fonts_.size(); }
    // The face of font i at the pixel size; null when it cannot be loaded.
    FT_Face face(size_t i) {
        Font& f = fonts_[i];
        if (f.face == nullptr && !f.failed) {
            // The size is set only if the face opened. A failure is remembered, so the file is not
            // tried again for later characters.
            f.failed = FT_New_Face(library_, f.path.c_str(), f.index, &f.face) != 0 ||
                       FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixel_size_)) != 0;
        }
        return f.failed ? nullptr : f.face;
    }
    // The first font that has a glyph for code, or -1.
    int covering(unsigned code) {
        // Fonts are opened in order of preference as the search reaches them, so text the primary
        // font covers opens no other file.
        for (size_t i = 0; i < fonts_.size(); ++i) {
            FT_Face f = face(i);
            if (f != nullptr && FT_Get_Char_Index(f, code) != 0) return static_cast<int>(i);
        }
        return -1;
    }

private:
    struct Font {
        std::string path;
        int index;
        FT_Face face;
        bool failed;
    };
    FT_Library library_ = nullptr;
    std::vector<Font> fonts_;
    int pixel_size_ = 0;
};

// Rows are stored top first without padding; left and top place the bitmap relative to the glyph's
// origin.
struct Bitmap {
    int width, height, left, top;
    std::vector<unsigned char> rows;
};

}  // namespace

bool atlas_covers(const std::string& text) {
    const std::vector<unsigned> codes = text_code_points(text);
    size_t questions = 0;
    // Counting bytes is enough, because 0x3F never occurs inside a multi-byte UTF-8 character. Any
    // question mark in the codes beyond those in the text makes the result false.
    for (char c : text) questions += c == '?';
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), static_cast<unsigned>('?'))) == questions;
}

// The result is cleared first, so a failed start leaves an empty line. Uncovered characters do not
// cause failure; they are reported in line->uncovered. Empty text succeeds with no quads and a
// blank 1 x 2 atlas.
bool shape_line(const std::string& text, int pixel_size, const char* primary_font, ShapedLine* line,
                std::string* error) {
    *line = ShapedLine();
    FontList fonts;
    if (!fonts.open(primary_font, pixel_size, error)) return false;

    // Each character's font; a neutral one joins the run before it when that font has it.
    const std::vector<CodePoint> codes = decode(text);
    std::vector<int> font_of(codes.size(), 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        const unsigned code = codes[i].code;
        // The previous font's face is non-null here: it is either the primary one, checked on
        // opening, or one that covering has loaded.
        if (is_neutral(code) && i > 0 && FT_Get_Char_Index(fonts.face(font_of[i - 1]), code) != 0) {
            font_of[i] = font_of[i - 1];
            continue;
        }
        const int f = fonts.covering(code);
        // Each uncovered character is listed once; control characters below 0x20 are left out.
        if (f < 0 && code >= 0x20 &&
            std::find(line->uncovered.begin(), line->uncovered.end(), code) == line->uncovered.end())
            line->uncovered.push_back(code);
        font_of[i] = f < 0 ? 0 : f;  // the primary font's missing-glyph box stands in
    }

    std::vector<Bitmap> bitmaps;
    struct Placed {
        size_t bitmap;
        int x, y;  // the bitmap's left edge and top row from the line's pen origin, y up
    };
    std::vector<Placed> placed;
    double pen = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    for (size_t start = 0; start < codes.size();) {
        size_t end = start + 1;
        while (end < codes.size() && font_of[end] == font_of[start]) ++end;
        FT_Face face = fonts.face(static_cast<size_t>(font_of[start]));
        // The font takes its scale from the face, so the pixel size must already be set. It holds
        // its own reference to the face, released when the run ends.
        hb_font_t* font = hb_ft_font_create_referenced(face);
        hb_buffer_clear_contents(buffer);
        const size_t from = codes[start].offset;
        for (size_t i = start; i < end; ++i)
            hb_buffer_add(buffer, codes[i].code, static_cast<unsigned>(codes[i].offset - from));
        // Characters added one by one leave the content type unset, and guessing direction and
        // script needs it.
        hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned g = 0; g < count; ++g) {
            // After shaping, codepoint holds a glyph index, not a character. A glyph that fails to
            // load is skipped, but its advance still counts.
            if (FT_Load_Glyph(face, info[g].codepoint, FT_LOAD_RENDER) == 0) {
                const FT_GlyphSlot slot = face->glyph;
                Bitmap b{static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows), slot->bitmap_left,
                         slot->bitmap_top, {}};
                b.rows.resize(static_cast<size_t>(b.width) * b.height);
                // Rows are copied singly because the source pitch may exceed the width.
                for (int r = 0; r < b.height; ++r)
                    std::memcpy(&b.rows[static_cast<size_t>(r) * b.width], slot->bitmap.buffer + r * slot->bitmap.pitch,
                                static_cast<size_t>(b.width));
                if (b.width > 0 && b.height > 0) {
                    // Positions come in 64ths of a pixel. Only the placed position is rounded
                    // while the pen stays fractional, so errors do not add up: advances of 10.4
                    // put glyphs at 0, 10, 21 and 31.
                    const int x = static_cast<int>(std::lround(pen + pos[g].x_offset / 64.0)) + b.left;
                    const int y = static_cast<int>(std::lround(pos[g].y_offset / 64.0)) + b.top;
                    placed.push_back({bitmaps.size(), x, y});
                    bitmaps.push_back(std::move(b));
                }
            }
            pen += pos[g].x_advance / 64.0;
        }
        hb_font_destroy(font);
        start = end;
    }
    hb_buffer_destroy(buffer);
    line->advance = static_cast<int>(std::lround(pen));

    // Rows of glyphs, each glyph with an empty pixel around it.
    std::vector<std::pair<int, int>> at(bitmaps.size());
    int x = kPad, y = kPad, row = 0, width = kPad;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // Three glyphs 1000 wide start at x = 1, at 1002 and, since 2003 + 1000 + 1 exceeds 2048,
        // at 1 in the next row. A glyph too wide for any row is still placed, and the atlas widens
        // to hold it.
        if (x + bitmaps[i].width + kPad > kAtlasRow) x = kPad, y += row + kPad, row = 0;
        at[i] = {x, y};
        x += bitmaps[i].width + kPad;
        width = std::max(width, x);
        row = std::max(row, bitmaps[i].height);
    }
    line->atlas_width = width;
    line->atlas_height = y + row + kPad;
    // The zero fill keeps the gaps empty, so filtered sampling at a glyph's border does not pick
    // up its neighbour.
    line->pixels.assign(static_cast<size_t>(line->atlas_width) * line->atlas_height, 0);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        for (int r = 0; r < bitmaps[i].height; ++r)
            std::memcpy(&line->pixels[static_cast<size_t>(at[i].second + r) * line->atlas_width + at[i].first],
                        &bitmaps[i].rows[static_cast<size_t>(r) * bitmaps[i].width],
                        static_cast<size_t>(bitmaps[i].width));
    }
    const float aw = static_cast<float>(line->atlas_width), ah = static_cast<float>(line->atlas_height);
    for (const Placed& p : placed) {
        const Bitmap& b = bitmaps[p.bitmap];
        const auto [ax, ay] = at[p.bitmap];
        GlyphQuad q;
        q.x0 = static_cast<float>(p.x);
        q.x1 = q.x0 + b.width;
        q.y1 = static_cast<float>(p.y);
        q.y0 = q.y1 - b.height;
        q.u0 = ax / aw;
        q.u1 = (ax + b.width) / aw;
        // Quads have y upward but the atlas stores the top row first, so the lower edge takes the
        // larger v.
        q.v0 = (ay + b.height) / ah;
        q.v1 = ay / ah;
        line->quads.push_back(q);
    }
    return true;
}

// Codes are written with at least four hex digits and joined by commas: 0x41 and 0x7F give "U+0041
// (A), U+007F".
std::string code_point_list(const std::vector<unsigned>& codes) {
    std::string list;
    for (unsigned code : codes) {
        char text[32];
        std::snprintf(text, sizeof text, "U+%04X", code);
        if (!list.empty()) list += ", ";
        list += text;
        // The character itself, where it is one a terminal can show.
        if (code >= 0x20 && code != 0x7F) {
            // Five zeroed bytes leave a terminator after the longest, four-byte form. The branches
            // reverse decode: 0xE9 becomes C3 A9.
            char utf8[5] = {};
            if (code < 0x80) {
                utf8[0] = static_cast<char>(code);
            } else if (code < 0x800) {
                utf8[0] = static_cast<char>(0xC0 | (code >> 6));
                utf8[1] = static_cast<char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                utf8[0] = static_cast<char>(0xE0 | (code >> 12));
                utf8[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                utf8[2] = static_cast<char>(0x80 | (code & 0x3F));
            } else {
                utf8[0] = static_cast<char>(0xF0 | (code >> 18));
                utf8[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                utf8[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                utf8[3] = static_cast<char>(0x80 | (code & 0x3F));
            }
            list += std::string(" (") + utf8 + ")";
        }
    }
    return list;
}
