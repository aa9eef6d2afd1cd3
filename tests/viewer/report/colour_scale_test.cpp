// Tests of the face values file's reader and of the colour scale of a quantity, without a window.
#include <gtest/gtest.h>

#include <cmath>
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
    // The first four numbers of each line join one flat list, four per face in file order, and the
    // fifth goes to edges: 1e3 lands at index 4 + 1 = 5.
    EXPECT_EQ(v.corners, (std::vector<float>{1, 2, 3, 4, -0.5f, 1000, 7, 7}));
    EXPECT_EQ(v.edges, (std::vector<float>{15, 11}));

    // The same v is read into again, so the unit and the fixed range of the first file must not
    // survive. A unit line without a word is valid.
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

// A values file of several states: the head, a byte of edges per face, four floats per face per state.
std::string states_values(std::vector<unsigned char> edges, std::vector<float> values, const char* count = "3") {
    // The count is written as given, not derived from the values, so a case can declare 3 states
    // and supply too few or too many floats.
    std::string text = kHead + "range automatic\nfaces 2\nstates " + count + "\ndata float32le\n";
    text.append(edges.begin(), edges.end());
    text.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));  // little-endian here
    return text;
}

// Each value is its own index, so a wrong offset shows: with 2 faces of 4 corners, state 2 holds 8
// to 15.
std::vector<float> counting(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    return v;
}

TEST(FaceValues, OfSeveralStatesAreReadWholeAndFitTheStatesPlayed) {
    TempDir dir;
    write_file(dir.file("v"), states_values({15, 3}, counting(24)));
    FaceValues v;
    std::string error;
    ASSERT_TRUE(read_face_values(dir.file("v").c_str(), 2, &v, &error)) << error;
    EXPECT_EQ(v.states, 3u);
    EXPECT_EQ(v.corners, counting(24));
    EXPECT_EQ(v.edges, (std::vector<float>{15, 3}));
    // one state's scale is its own
    const ColourScale second = colour_scale(v, v.corners.data() + 8, 8);
    // The pointer passed skips the 2 * 4 values of the first state, so the extremes are 8 and 15,
    // while the whole file reaches 23.
    EXPECT_EQ(second.low, 8);
    EXPECT_EQ(second.high, 15);
    EXPECT_EQ(colour_scale(v).high, 23);

    EXPECT_TRUE(fit_values_to_states(&v, 3, "v", "s", &error));
    EXPECT_FALSE(fit_values_to_states(&v, 2, "v", "s", &error));
    EXPECT_EQ(error, "v holds the values of 3 states, but s holds 2 states; import both with the same states");
    // without states the pair's state, the first, is coloured
    ASSERT_TRUE(fit_values_to_states(&v, 0, "v", "s", &error));
    // Fitting to no states cuts v down in place, from 24 corners to the first 8, so it must follow
    // the checks that need three states.
    EXPECT_EQ(v.states, 1u);
    EXPECT_EQ(v.corners, counting(8));
}

std::vector<float> with_nan() {
    std::vector<float> v = counting(24);
    // Index 13 is 8 + 4 + 1: past state 1 and the first face of state 2, so the refusal must name
    // state 2, face 2.
    v[13] = std::nanf("");
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    OfStates, DamagedFaceValues,
    ::testing::Values(
        Damaged{"NoStates", states_values({0, 0}, counting(0), "0"),
                " line 6: the number of states is no whole number from 1 to 100000"},
        Damaged{"NoDataLine", kHead + "range automatic\nfaces 2\nstates 3\ndata float64\n",
                " line 6: expected `data float32le` on the next line"},
        Damaged{"EdgesOutOfRange", states_values({0, 16}, counting(24)),
                " line 6: the edges of face 2 are not a number from 0 to 15"},
        Damaged{"CutShort", states_values({0, 0}, counting(23)), " line 6: the file ends within the values of state 3"},
        Damaged{"NotANumber", states_values({0, 0}, with_nan()),
                " line 6: state 2 holds a value that is not a finite number at face 2"},
        Damaged{"ExtraBytes", states_values({0, 0}, counting(25)), " line 6: more bytes than the values of its 3 states"}),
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
    // The ends are compared with float literals because 0.85f widened to double is not 0.85.
    EXPECT_EQ(one_sign.low, 0.85f);
    EXPECT_EQ(one_sign.high, 333.25f);
    EXPECT_FALSE(one_sign.diverging);
    EXPECT_DOUBLE_EQ(scale_level(one_sign, one_sign.low), 0);
    EXPECT_DOUBLE_EQ(scale_level(one_sign, one_sign.high), 1);

    // Each side of zero is scaled by itself: -64.625 is half of -129.25 and gives 0.25. One
    // straight line over the whole span would put zero at 129.25 / 183, about 0.71, off the map's
    // middle.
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
    // The flags follow the values, not the mere presence of a fixed range.
    const ColourScale inside = colour_scale(values_of({20, 30, 30, 30}, true, 0, 80));
    EXPECT_FALSE(inside.clamped_low || inside.clamped_high);
}

TEST(ColourScale, TicksAreRoundAndStrictlyInside) {
    struct Case {
        double low, high;
        std::vector<double> ticks;
    };
    // The expected steps match a fifth of the span raised to the next 1, 2 or 5 times a power of
    // ten: -5 to 3 gives 1.6, so 2. Ends that are multiples themselves, such as 20 and 100, are
    // left out, and an empty span has no ticks.
    for (const Case& c : {Case{0, 333.2, {100, 200, 300}}, Case{0.85, 333.2, {100, 200, 300}},
                          Case{20, 100, {40, 60, 80}}, Case{0.0012, 0.0049, {0.002, 0.003, 0.004}},
                          Case{-5, 3, {-4, -2, 0, 2}}, Case{7, 7, {}}}) {
        const std::vector<double> ticks = round_ticks(c.low, c.high, 5);
        // A wrong count must stop the test here, as the loop indexes both lists.
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
        for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.low << " " << c.high;
    }
}

}  // namespace
