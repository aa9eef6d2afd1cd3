// Model preparation through the real working files: centring, triangles, displacements.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model_files.h"
#include "run.h"
#include "startup.h"
#include "state.h"

namespace {

// Runs prepare_model on small DXF files and checks the global face and displacement arrays it
// leaves behind. SetUp clears those globals and enters the fixture's directory, which the relative
// file names in prepare depend on. TearDown frees the arrays and goes back before the directory
// object is destroyed.
class PrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        g_FaceN = 0;
        g_faces = g_DeltaFaces = nullptr;
        g_idou_x = g_idou_y = g_idou_z = 0;
    }
    void TearDown() override {
        std::free(g_faces);
        std::free(g_DeltaFaces);
        g_faces = g_DeltaFaces = nullptr;
        ASSERT_EQ(chdir(previous), 0);
    }
    void prepare(const std::vector<Face>& before, const std::vector<Face>& after, double deltap) {
        write_dxf("before.dxf", before);
        write_dxf("after.dxf", after);
        prepare_model("before.dxf", "after.dxf", deltap);
    }

    TempDir dir;
    char previous[4096];
};

TEST_F(PrepareTest, AutomaticCentringPutsTheMeanCornerAtZ12) {
    prepare({unit_square(10, 20, 30)}, {unit_square(10, 20, 30)}, 1);
    ASSERT_EQ(g_FaceN, 1);
    double sx = 0, sy = 0, sz = 0;
    for (int c = 0; c < 4; ++c) {
        sx += g_faces[0].x[c];
        sy += g_faces[0].y[c];
        sz += g_faces[0].z[c];
    }
    EXPECT_NEAR(sx / 4, 0, 1e-5);
    EXPECT_NEAR(sy / 4, 0, 1e-5);
    EXPECT_NEAR(sz / 4, 1.2, 1e-5);
    // The corner at 9.5 less the mean of 10 gives exactly -0.5.
    EXPECT_EQ(g_faces[0].x[0], -0.5 + 10 - static_cast<double>(10.0f));
    EXPECT_EQ(g_idou_x, 0.0f);
    EXPECT_EQ(g_idou_y, 0.0f);
    EXPECT_EQ(g_idou_z, 0.0f);
}

TEST_F(PrepareTest, OffsetsFromTheSettingsAreTakenAsTheyStand) {
    g_idou_x = 0.5f;
    g_idou_z = 2.0f;
    // Only y has a zero offset, so only y is centred: the first corner goes from (2.5, 3.5, 5) to
    // (2, -0.5, 3).
    prepare({unit_square(3, 4, 5)}, {unit_square(3, 4, 5)}, 1);
    EXPECT_EQ(g_faces[0].x[0], 2.5 - static_cast<double>(0.5f));  // the centre's x plays no part
    EXPECT_NEAR(g_faces[0].y[0], -0.5, 1e-6);                     // y is centred
    EXPECT_EQ(g_faces[0].z[0], 5.0 - 2.0);                        // no 1.2 taken off
}

TEST_F(PrepareTest, DisplacementsAreBeforeMinusAfterTimesDeltap) {
    const struct {
        double deltap;
        // Moving the square by 0.25 makes before minus after -0.25, so deltap 2 gives -0.5. These
        // values are exact in binary, which permits comparing with EXPECT_EQ.
        double expected_dx;
    } cases[] = {{1, -0.25}, {0, 0}, {-1, 0.25}, {2, -0.5}};
    for (const auto& c : cases) {
        // Releases the arrays of the previous case before prepare sets the globals again; in the
        // first case both are null, which free accepts.
        std::free(g_faces);
        std::free(g_DeltaFaces);
        prepare({unit_square()}, {unit_square(0.25)}, c.deltap);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(g_DeltaFaces[0].x[k], c.expected_dx) << c.deltap;
            EXPECT_EQ(g_DeltaFaces[0].y[k], 0) << c.deltap;
        }
    }
}

TEST_F(PrepareTest, TriangleRepeatsItsThirdCornerInBothArrays) {
    Face before = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    Face after = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5}};
    prepare({before}, {after}, 1);
    ASSERT_EQ(g_FaceN, 1);
    // The count stays 3 although the fourth slot is filled.
    EXPECT_EQ(g_faces[0].n, 3);
    EXPECT_EQ(g_faces[0].x[3], g_faces[0].x[2]);
    EXPECT_EQ(g_faces[0].y[3], g_faces[0].y[2]);
    EXPECT_EQ(g_faces[0].z[3], g_faces[0].z[2]);
    EXPECT_EQ(g_DeltaFaces[0].z[2], -0.5);
    // The third corner rises from 0 to 0.5, giving -0.5, and the repeated corner must move with it
    // or the triangle would split open.
    EXPECT_EQ(g_DeltaFaces[0].z[3], -0.5);
}

TEST_F(PrepareTest, ShortDeltaLeavesTheMissingFacesWithoutDisplacement) {
    // The second face has no partner in the after file; it must stay at rest, not move by the
    // distance to some other face.
    prepare({unit_square(), unit_square(2)}, {unit_square(0.5)}, 1);
    ASSERT_EQ(g_FaceN, 2);
    EXPECT_EQ(g_DeltaFaces[0].x[0], -0.5);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_DeltaFaces[1].x[k], 0);
        EXPECT_EQ(g_DeltaFaces[1].z[k], 0);
    }
}

TEST_F(PrepareTest, ModelWithoutFacesGivesEmptyArrays) {
    // There is no corner to take a mean from, so this also covers centring an empty model.
    prepare({}, {}, 1);
    EXPECT_EQ(g_FaceN, 0);
    EXPECT_EQ(read_file("quilmar_middlefile.dat"), "");
    EXPECT_EQ(read_file("delta.dat"), "");
}

}  // namespace
