// Checks and figures of face records: values that are not finite, the overflowing mean, the box
// and the largest displacement.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "model_check.h"

namespace {

FACE_CORNER quad(double x, double y, double z) {
    FACE_CORNER f{};
    f.n = 4;
    for (int c = 0; c < 4; ++c) {
        f.x[c] = x + (c == 1 || c == 2);
        f.y[c] = y + (c >= 2);
        f.z[c] = z;
    }
    return f;
}

TEST(ModelCheck, FirstNonFiniteLooksOnlyAtTheCornersTheRecordNames) {
    std::vector<FACE_CORNER> faces = {quad(0, 0, 0), quad(1, 0, 0), quad(2, 0, 0)};
    faces[0].n = 3;
    faces[0].x[3] = NAN;  // a triangle's unused slot
    EXPECT_EQ(first_nonfinite(faces.data(), 3).face, -1);
    faces[2].z[1] = -INFINITY;
    FaceValue at = first_nonfinite(faces.data(), 3);
    EXPECT_EQ(at.face, 2);
    EXPECT_EQ(at.corner, 1);
    EXPECT_EQ(at.axis, 2);
}

TEST(ModelCheck, MeanOverflowNamesTheFaceWhereTheSumRunsOver) {
    std::vector<FACE_CORNER> faces = {quad(0, 0, 0), quad(0, 1e308, 0), quad(0, 1e308, 0)};
    EXPECT_EQ(mean_overflow(faces.data(), 1).face, -1);
    FaceValue at = mean_overflow(faces.data(), 3);
    EXPECT_EQ(at.face, 1);  // four corners of 1e308 already run over
    EXPECT_EQ(at.axis, 1);
    // Large values of both signs that cancel never overflow.
    std::vector<FACE_CORNER> cancel = {quad(DBL_MAX / 8, 0, 0), quad(-DBL_MAX / 8, 0, 0)};
    EXPECT_EQ(mean_overflow(cancel.data(), 2).face, -1);
}

TEST(ModelCheck, BoxFarthestAndLargestDisplacement) {
    std::vector<FACE_CORNER> faces = {quad(-2, 0, 1), quad(3, -1, -4)};
    Box box = model_box(faces.data(), 2);
    ASSERT_FALSE(box.empty);
    EXPECT_EQ(box.lo[0], -2);
    EXPECT_EQ(box.hi[0], 4);
    EXPECT_EQ(box.lo[1], -1);
    EXPECT_EQ(box.hi[1], 1);
    EXPECT_EQ(box.lo[2], -4);
    EXPECT_EQ(box.hi[2], 1);
    EXPECT_TRUE(model_box(faces.data(), 0).empty);
    FaceValue far = farthest(faces.data(), 2, 2);
    EXPECT_EQ(far.face, 1);
    EXPECT_EQ(far.value, -4);

    std::vector<FACE_CORNER> deltas(2, FACE_CORNER{});
    deltas[1].x[3] = 3;
    deltas[1].z[3] = -4;
    FaceValue largest = largest_displacement(deltas.data(), 2);
    EXPECT_EQ(largest.face, 1);
    EXPECT_EQ(largest.corner, 3);
    EXPECT_DOUBLE_EQ(largest.value, 5);
}

TEST(ModelCheck, UnswingableWhenTheAmplifiedDisplacementOrTheSwungCornerOverflows) {
    std::vector<FACE_CORNER> faces = {quad(0, 0, 0), quad(1e308, 0, 0)};
    std::vector<FACE_CORNER> deltas(2, FACE_CORNER{});
    deltas[0].y[2] = 1e300;
    EXPECT_EQ(first_unswingable(faces.data(), deltas.data(), 2, 1).face, -1);
    EXPECT_EQ(first_unswingable(faces.data(), deltas.data(), 2, 1e10).face, 0);  // times deltap
    deltas[0].y[2] = 0;
    deltas[1].x[0] = -1e308;  // the corner swung the other way: 1e308 + 1e308
    EXPECT_EQ(first_unswingable(faces.data(), deltas.data(), 2, 1).face, 1);
    deltas[1].x[0] = NAN;
    EXPECT_EQ(first_unswingable(faces.data(), deltas.data(), 2, 0).face, 1);  // NaN times 0 stays NaN
}

}  // namespace
