// Tests of the face values file's reader and of the colour scale of a quantity, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_scale.h"
#include "face_values.h"
#include "run.h"

namespace {

const std::string kHead = "quilmar values 1\nquantity von Mises stress\nunit MPa\n";

TEST(FaceValues, ReadsTheNameUnitRangeCornersAndEdges) {
    TempDir dir;
    write_file(dir.file("v"), kHead + "range -5 10.5\nfaces 2\n1 2 3 4 15\n-0.5 1e3 7 7 11\n");
    FaceValues v;
    std::string error;
    ASSERT_TRUE(read_face_values(dir.file("v").c_str(), 2, &v, &error)) << error;
    EXPECT_EQ(v.quantity, "von Mises stress");
    EXPECT_EQ(v.unit, "MPa");
    EXPECT_TRUE(v.fixed);
    EXPECT_EQ(v.low, -5);
    EXPECT_EQ(v.high, 10.5);
    EXPECT_EQ(v.corners, (std::vector<float>{1, 2, 3, 4, -0.5f, 1000, 7, 7}));
    EXPECT_EQ(v.edges, (std::vector<float>{15, 11}));

    write_file(dir.file("w"), "quilmar values 1\nquantity temperature\nunit\nrange automatic\nfaces 0\n");
    ASSERT_TRUE(read_face_values(dir.file("w").c_str(), 0, &v, &error)) << error;
    EXPECT_EQ(v.unit, "");
    EXPECT_FALSE(v.fixed);
}

struct Damaged {
    const char* name;
    std::string text;
    const char* message;  // after the path
};

class DamagedFaceValues : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedFaceValues, AreRefusedNamingTheLine) {
    TempDir dir;
    write_file(dir.file("v"), GetParam().text);
    FaceValues v;
    std::string error;
    EXPECT_FALSE(read_face_values(dir.file("v").c_str(), 2, &v, &error));
    EXPECT_EQ(error, dir.file("v") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFaceValues,
    ::testing::Values(
        Damaged{"NoHeader", "solid\n", " line 1: expected `quilmar values 1`, not a file of face values?"},
        Damaged{"OtherModel", kHead + "range automatic\nfaces 3\n",
                " line 5: it holds 3 faces, the model 2: it belongs to another model"},
        Damaged{"BadRange", kHead + "range 4 1\nfaces 2\n",
                " line 4: the range is neither `automatic` nor two numbers, the lower first"},
        Damaged{"CutShort", kHead + "range automatic\nfaces 2\n1 2 3 4 15\n", " line 7: the file ends before its last face"},
        Damaged{"NotANumber", kHead + "range automatic\nfaces 2\n1 2 x 4 15\n1 1 1 1 0\n",
                " line 6: expected four finite numbers and the edges"},
        Damaged{"BeyondAFloat", kHead + "range automatic\nfaces 2\n1 2 1e39 4 15\n1 1 1 1 0\n",
                " line 6: expected four finite numbers and the edges"},
        Damaged{"EdgesOutOfRange", kHead + "range automatic\nfaces 2\n1 2 3 4 16\n1 1 1 1 0\n",
                " line 6: the edges are not a number from 0 to 15"},
        Damaged{"ExtraLines", kHead + "range automatic\nfaces 2\n1 2 3 4 1\n1 1 1 1 0\n1 1 1 1 0\n",
                " line 8: more lines than faces"}),
    [](const auto& info) { return std::string(info.param.name); });

FaceValues values_of(std::vector<float> corners, bool fixed = false, double low = 0, double high = 0) {
    FaceValues v;
    v.corners = std::move(corners);
    v.fixed = fixed;
    v.low = low;
    v.high = high;
    return v;
}

TEST(ColourScale, EndsAreTheExtremesAndBothSignsCentreTheMapOnZero) {
    const ColourScale one_sign = colour_scale(values_of({0.85f, 333.25f, 12, 40}));
    EXPECT_EQ(one_sign.low, 0.85f);
    EXPECT_EQ(one_sign.high, 333.25f);
    EXPECT_FALSE(one_sign.diverging);
    EXPECT_DOUBLE_EQ(scale_level(one_sign, one_sign.low), 0);
    EXPECT_DOUBLE_EQ(scale_level(one_sign, one_sign.high), 1);

    const ColourScale both = colour_scale(values_of({-129.25f, 53.75f, 0, 1}));
    EXPECT_TRUE(both.diverging);
    EXPECT_DOUBLE_EQ(scale_level(both, 0), 0.5);
    EXPECT_DOUBLE_EQ(scale_level(both, -129.25), 0);
    EXPECT_DOUBLE_EQ(scale_level(both, 53.75), 1);
    EXPECT_DOUBLE_EQ(scale_level(both, -64.625), 0.25);
    EXPECT_EQ(both.ticks, (std::vector<double>{-100, -50, 0, 50}));
}

TEST(ColourScale, AFixedRangeClampsAndSaysWhichEndWasPassed) {
    const ColourScale s = colour_scale(values_of({20, 100, 60, 60}, true, 0, 80));
    EXPECT_EQ(s.low, 0);
    EXPECT_EQ(s.high, 80);
    EXPECT_FALSE(s.clamped_low);
    EXPECT_TRUE(s.clamped_high);
    EXPECT_DOUBLE_EQ(scale_level(s, 100), 1);
    const ColourScale inside = colour_scale(values_of({20, 30, 30, 30}, true, 0, 80));
    EXPECT_FALSE(inside.clamped_low || inside.clamped_high);
}

TEST(ColourScale, TicksAreRoundAndStrictlyInside) {
    struct Case {
        double low, high;
        std::vector<double> ticks;
    };
    for (const Case& c : {Case{0, 333.2, {100, 200, 300}}, Case{0.85, 333.2, {100, 200, 300}},
                          Case{20, 100, {40, 60, 80}}, Case{0.0012, 0.0049, {0.002, 0.003, 0.004}},
                          Case{-5, 3, {-4, -2, 0, 2}}, Case{7, 7, {}}}) {
        const std::vector<double> ticks = round_ticks(c.low, c.high, 5);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
        for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.low << " " << c.high;
    }
}

}  // namespace
