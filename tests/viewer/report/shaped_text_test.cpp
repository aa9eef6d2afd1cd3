// Shaping titles in any script with the installed fonts, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaped_text.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The ink of every glyph lies inside the line's atlas.
long atlas_ink(const ShapedLine& line) {
    long ink = 0;
    for (unsigned char p : line.pixels) ink += p;
    return ink;
}

TEST(ShapedText, EveryScriptOfATitleFindsAFontAndShapesEveryCharacter) {
    const struct {
        const char* text;
        size_t glyphs;
    } cases[] = {
        {"\xe6\x9d\xbf\xe3\x81\xae\xe6\x9b\xb2\xe3\x81\x92", 4},  // Japanese
        {"\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98", 4},  // Chinese
        {"\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac", 8},  // Greek
        {"\xd0\x9f\xd0\xbb\xd0\xb0\xd1\x81\xd1\x82\xd0\xb8\xd0\xbd\xd0\xb0", 8},  // Cyrillic
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4},  // Hebrew
        {"Plate \xe6\x97\xa5\xe6\x9c\xac", 7},    // Latin and Japanese, the blank without ink
    };
    for (const auto& c : cases) {
        ShapedLine line;
        std::string error;
        ASSERT_TRUE(shape_line(c.text, 24, kFont, &line, &error)) << error;
        EXPECT_TRUE(line.uncovered.empty()) << c.text << ": " << code_point_list(line.uncovered);
        EXPECT_EQ(line.quads.size(), c.glyphs) << c.text;
        EXPECT_GT(line.advance, static_cast<int>(c.glyphs) * 6) << c.text;
        EXPECT_GT(atlas_ink(line), 0) << c.text;
        for (const GlyphQuad& q : line.quads) {
            EXPECT_GE(q.x0, -2) << c.text;
            EXPECT_LE(q.x1, line.advance + 2) << c.text;
            EXPECT_LE(q.u1, 1.0f);
            EXPECT_LE(q.v0, 1.0f);
        }
    }
}

// Hebrew reads from the right: its first letter is drawn rightmost.
TEST(ShapedText, RightToLeftTextIsLaidOutFromTheRight) {
    ShapedLine alef, alef_bet;
    std::string error;
    ASSERT_TRUE(shape_line("\xd7\x90", 24, kFont, &alef, &error)) << error;
    ASSERT_TRUE(shape_line("\xd7\x90\xd7\x91\xd7\x91\xd7\x91", 24, kFont, &alef_bet, &error)) << error;
    ASSERT_EQ(alef.quads.size(), 1u);
    ASSERT_EQ(alef_bet.quads.size(), 4u);
    const float alef_width = alef.quads[0].x1 - alef.quads[0].x0;
    float rightmost = -1e9f, rightmost_width = 0;
    for (const GlyphQuad& q : alef_bet.quads)
        if (q.x0 > rightmost) rightmost = q.x0, rightmost_width = q.x1 - q.x0;
    EXPECT_EQ(rightmost_width, alef_width);
}

TEST(ShapedText, CharactersNoFontCoversAreNamedOnce) {
    ShapedLine line;
    std::string error;
    // U+0378 is unassigned: no font has it.
    ASSERT_TRUE(shape_line("a\xcd\xb8" "b\xcd\xb8", 24, kFont, &line, &error)) << error;
    EXPECT_EQ(line.uncovered, std::vector<unsigned>{0x378});
    EXPECT_EQ(code_point_list({0x378, 0x65e5}), "U+0378 (\xcd\xb8), U+65E5 (\xe6\x97\xa5)");
    EXPECT_FALSE(shape_line("x", 24, "/nonexistent/font.ttf", &line, &error));
    EXPECT_EQ(error, "cannot load the font /nonexistent/font.ttf");
}

// Titles that the atlas of code points 32 to 255 draws keep its rasterisation.
TEST(ShapedText, OnlyTitlesBeyondTheAtlasAreShaped) {
    for (const char* text : {"Plate, mode 1", "caf\xc3\xa9 90\xc2\xb0", "what?", ""}) EXPECT_TRUE(atlas_covers(text)) << text;
    for (const char* text : {"\xe6\x97\xa5", "a\xce\xb1", "\xff", "tab\there"}) EXPECT_FALSE(atlas_covers(text)) << text;
}

}  // namespace
