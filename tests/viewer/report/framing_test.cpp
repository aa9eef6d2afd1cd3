// Tests of the automatic framing and amplification and of the font atlas, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font_atlas.h"
#include "framing.h"
#include "layout.h"

namespace {

// Checks the framing functions against sizes worked out by hand, then the report layout, the glyph
// atlas and the laying out of text. Models are two parallel arrays, in which entry i of deltas
// moves the corners of entry i of faces. A delta is the undeformed place minus the deformed one,
// so a negative dy means that the shape moves up.
FACE_CORNER face(double x0, double y0, double x1, double y1, double z = 0) {
    FACE_CORNER f{4, {x0, x1, x1, x0}, {y0, y0, y1, y1}, {z, z, z, z}};
    return f;
}

FACE_CORNER moved_by(double dx, double dy, double dz) {
    FACE_CORNER d{4, {dx, dx, dx, dx}, {dy, dy, dy, dy}, {dz, dz, dz, dz}};
    return d;
}

TEST(SweptBox, CoversBothSidesOfTheSwingButOnlyOneForTheStaticMotion) {
    const FACE_CORNER faces[1] = {face(-1, -1, 1, 1)};
    const FACE_CORNER deltas[1] = {moved_by(0, -0.5, 0)};  // the deformed shape lies 0.5 higher
    // The swing applies the delta both ways, so y from -1 to 1 grows by 0.5 at each end; the
    // static motion adds it at the top alone.
    const Box swing = swept_box(faces, deltas, 1, Motion::swing);
    EXPECT_DOUBLE_EQ(swing.lo[1], -1.5);
    EXPECT_DOUBLE_EQ(swing.hi[1], 1.5);
    const Box still = swept_box(faces, deltas, 1, Motion::static_);
    EXPECT_DOUBLE_EQ(still.lo[1], -1);
    EXPECT_DOUBLE_EQ(still.hi[1], 1.5);
    const Box none = swept_box(faces, deltas, 0, Motion::swing);
    EXPECT_TRUE(none.empty);
    // Without faces the box holds plain zeros, not the starting values of a search for extremes.
    EXPECT_EQ(none.lo[0], 0);
    EXPECT_EQ(none.hi[2], 0);
}

TEST(AutomaticDeltap, DrawsTheLargestDisplacementAsATenthOfTheLargestExtent) {
    const FACE_CORNER faces[2] = {face(0, 0, 4, 1), face(4, 0, 8, 1)};
    FACE_CORNER deltas[2] = {moved_by(0, 0, 0), moved_by(0, 0, 0.002)};
    // Only the corners at x = 8 keep the full 0.002, so the largest has to be sought over the
    // corners. The faces span 8 along x, a tenth of that is 0.8, and the factor comes to 400.
    deltas[1].z[0] = deltas[1].z[3] = 0.001;
    EXPECT_DOUBLE_EQ(automatic_deltap(faces, deltas, 2), 0.8 / 0.002);
    // With no displacement there is nothing to divide by, so the factor falls back to 1, as it
    // does without faces.
    const FACE_CORNER still[2] = {moved_by(0, 0, 0), moved_by(0, 0, 0)};
    EXPECT_EQ(automatic_deltap(faces, still, 2), 1);
    EXPECT_EQ(automatic_deltap(faces, deltas, 0), 1);
}

TEST(FittingScale, FitsTheTurnedSweepInTheViewAndTheDepth) {
    const FACE_CORNER faces[1] = {face(-1, -0.5, 1, 0.5)};
    const FACE_CORNER deltas[1] = {moved_by(0, 0, 0)};
    const double centre[3] = {0, 0, 0}, straight[3] = {0, 0, 0}, quarter[3] = {0, 0, 90};
    double hw, hh;
    view_half_extents(300, 300, &hw, &hh);
    EXPECT_DOUBLE_EQ(hw, 1.2);
    const double wide = fitting_scale(faces, deltas, 1, Motion::swing, centre, straight, hw, hh);
    // The view's half width 1.2, less a margin, over the model's half width 1 gives 1.02. The
    // height would allow 2.04, and the smaller limit counts.
    EXPECT_NEAR(wide, 0.85 * 1.2 / 1, 1e-12);  // the width of 2 decides
    const double turned = fitting_scale(faces, deltas, 1, Motion::swing, centre, quarter, hw, hh);
    EXPECT_NEAR(turned, wide, 1e-9);  // turned a quarter the width of 2 is upright

    view_half_extents(600, 300, &hw, &hh);
    EXPECT_DOUBLE_EQ(hw, 2.4);
    EXPECT_DOUBLE_EQ(hh, 1.2);
    EXPECT_NEAR(fitting_scale(faces, deltas, 1, Motion::swing, centre, straight, hw, hh), 0.85 * 1.2 / 0.5, 1e-12);

    // A rod pointing at the eye is limited by the depth in front of the turning point.
    FACE_CORNER rod = face(0, 0, 0.001, 0.001);
    rod.z[0] = rod.z[1] = -10;
    rod.z[2] = rod.z[3] = 10;
    // The rod reaches 10 each way in depth but only 0.001 across, so the width would allow about
    // 1020 and the depth's 0.34 decides.
    EXPECT_NEAR(fitting_scale(&rod, deltas, 1, Motion::swing, centre, straight, 1.2, 1.2), 3.4 / 10, 1e-12);

    // On the turntable the rod comes round across the view: its length of 20 must fit the width.
    EXPECT_NEAR(fitting_scale(&rod, deltas, 1, Motion::swing, centre, straight, 1.2, 1.2, true), 0.85 * 1.2 / 10,
                1e-9);
    // A face's corner at (1, 0.5) turns to a horizontal distance of 1 alone: its height keeps.
    EXPECT_NEAR(fitting_scale(faces, deltas, 1, Motion::swing, centre, straight, 2.4, 1.2, true), 0.85 * 1.2 / 0.5,
                1e-12);
    // The radius of 1 gives 1.02. Were the height counted into the distance, it would be the root
    // of 1.25 and the scale about 0.91.
    EXPECT_NEAR(fitting_scale(faces, deltas, 1, Motion::swing, centre, straight, 1.2, 2.4, true), 0.85 * 1.2 / 1,
                1e-12);
}

TEST(ReportLayout, LeavesThePanelAndTheTitleBandOutOfTheModelArea) {
    const ReportLayout plain = report_layout(1280, 720, false);
    EXPECT_EQ(plain.label_pixels, 20);
    EXPECT_EQ(plain.model_height, 720);
    EXPECT_EQ(plain.model_width, 1280 - 170);
    const ReportLayout titled = report_layout(1280, 720, true);
    EXPECT_EQ(titled.model_height, 720 - 54);
    // 16 is the smallest side the window key accepts, and even there the model area must keep a
    // pixel each way.
    const ReportLayout tiny = report_layout(16, 16, true);
    EXPECT_GE(tiny.model_width, 1);
    EXPECT_GE(tiny.model_height, 1);
}

// The font must be installed at this path, or the first assertion of the atlas test ends it.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontAtlas, RendersEveryGlyphOnceAndLaysTextOutLeftToRight) {
    GlyphAtlas atlas;
    std::string error;
    ASSERT_TRUE(build_atlas(kFont, 20, &atlas, &error)) << error;
    EXPECT_GT(atlas.glyphs['M'].width, 8);
    EXPECT_EQ(atlas.glyphs[' '].width, 0);
    EXPECT_GT(atlas.glyphs[' '].advance, 0);
    EXPECT_GT(atlas.glyphs[0xb0].width, 0);  // the degree sign
    // Every glyph lies inside the atlas and holds some ink.
    for (unsigned c : {'A', 'g', '0', '%'}) {
        const Glyph& g = atlas.glyphs[c];
        // The bounds are asserted first because the ink loop indexes the pixels with them, row by
        // row at the atlas's width.
        ASSERT_LE(g.x + g.width, atlas.width);
        ASSERT_LE(g.y + g.height, atlas.height);
        int ink = 0;
        for (int r = 0; r < g.height; ++r)
            for (int k = 0; k < g.width; ++k) ink += atlas.pixels[(g.y + r) * atlas.width + g.x + k];
        EXPECT_GT(ink, 0) << c;
    }
    std::vector<GlyphQuad> quads;
    lay_out_text(atlas, "AB C", 10, 50, &quads);
    // Four characters give three quads: the space only advances the pen, yet still counts in the
    // text's width below.
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_LT(quads[0].x1, quads[1].x1);
    EXPECT_GT(quads[0].y1, 50);  // capitals stand above the base line
    EXPECT_EQ(text_width(atlas, "AB C"),
              atlas.glyphs['A'].advance + atlas.glyphs['B'].advance + atlas.glyphs[' '].advance +
                  atlas.glyphs['C'].advance);

    GlyphAtlas missing;
    EXPECT_FALSE(build_atlas("/nonexistent/font.ttf", 20, &missing, &error));
    EXPECT_EQ(error, "cannot load the font /nonexistent/font.ttf");
}

TEST(TextCodePoints, DecodesLatinOneFromUtf8AndMarksEverythingElse) {
    // The bytes c2 b0 join to the one code point b0. A character beyond Latin-1 gives a single
    // mark however many bytes it takes, as the euro's three do.
    EXPECT_EQ(text_code_points("a\xc2\xb0"), (std::vector<unsigned>{'a', 0xb0}));
    EXPECT_EQ(text_code_points("\xe2\x82\xac!"), (std::vector<unsigned>{'?', '!'}));  // the euro sign
    EXPECT_EQ(text_code_points("\xc2"), (std::vector<unsigned>{'?'}));               // cut short
    EXPECT_EQ(text_code_points("\t\x7f"), (std::vector<unsigned>{'?', '?'}));
}

}  // namespace
