// Whether the first frame shows the model: the transform chain worked out on face records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "view_check.h"

namespace {

// The unit square around (0, 0, 1.2), where the centring puts a flat model's mean corner.
FACE_CORNER centred_square(double dx = 0) {
    FACE_CORNER f{};
    f.n = 4;
    const double xs[4] = {-0.5, 0.5, 0.5, -0.5}, ys[4] = {-0.5, -0.5, 0.5, 0.5};
    for (int c = 0; c < 4; ++c) {
        f.x[c] = xs[c] + dx;
        f.y[c] = ys[c];
        f.z[c] = 1.2;
    }
    return f;
}

FrameView view(float ax, float ay, float az, float scale, double multipie = 0) {
    return {{ax, ay, az}, {0, 0, 0}, scale, multipie};
}

struct ViewCase {
    const char* name;
    FrameView view;
    double dx;  // the square moved along x
    bool inside;
    double half_width = kViewHalf, half_height = kViewHalf;  // the view box
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

const ViewCase kViews[] = {
    {"FrontAtScaleOne", view(0, 0, 0, 1), 0, true},
    {"ScaleTooLarge", view(0, 0, 0, 100), 0, false},
    {"ScaleZeroFoldsTheModel", view(0, 0, 0, 0), 0, false},
    {"MovedOutSideways", view(0, 0, 0, 1), 2, false},
    {"MovedHalfOutStillShows", view(0, 0, 0, 1), 1.4, true},
    // A turn about x swings the model about the eye point, 3.8 in front of it: 90 degrees puts
    // it 3.8 above the middle of the view.
    {"QuarterTurnAboutX", view(90, 0, 0, 1), 0, false},
    {"QuarterTurnAboutXAtSmallScale", view(90, 0, 0, 0.3f), 0, true},
    // A turn about z turns the picture about the middle of the view.
    {"TurnAboutZ", view(0, 0, 180, 1), 1.4, true},
    // Half a turn about y: at this scale the model comes to lie behind the camera.
    {"HalfTurnAboutY", view(0, 180, 0, 20), 0, false},
    // A window twice as wide as high widens the box on x only.
    {"WideBoxShowsWhatASquareOneMisses", view(0, 0, 0, 1), 1.9, true, 2.4, 1.2},
    {"WideBoxStillMissesWhatLiesBeyondIt", view(0, 0, 0, 1), 3, false, 2.4, 1.2},
    {"TallBoxDoesNotWidenX", view(0, 0, 0, 1), 1.9, false, 1.2, 2.4},
};

class ViewCheckTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewCheckTest, TellsWhetherAnyFaceReachesIntoTheView) {
    const ViewCase& c = GetParam();
    FACE_CORNER face = centred_square(c.dx), delta{};
    ViewFit fit = fit_view(&face, &delta, 1, c.view, c.half_width, c.half_height);
    EXPECT_EQ(fit.any_inside, c.inside);
    if (fit.any_inside) return;
    // The fitting scale shows it.
    FrameView fitted = c.view;
    fitted.scale = static_cast<float>(fit.fitting_scale * 0.999);
    EXPECT_TRUE(fit_view(&face, &delta, 1, fitted, c.half_width, c.half_height).any_inside);
}

INSTANTIATE_TEST_SUITE_P(Views, ViewCheckTest, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewCheck, TheDisplacementAtTheFirstFrameCounts) {
    FACE_CORNER face = centred_square(), delta{};
    for (int c = 0; c < 4; ++c) delta.x[c] = -4;  // the corner drawn is face - delta * multipie
    EXPECT_TRUE(fit_view(&face, &delta, 1, view(0, 0, 0, 1, 0), kViewHalf, kViewHalf).any_inside);
    EXPECT_FALSE(fit_view(&face, &delta, 1, view(0, 0, 0, 1, 0.5), kViewHalf, kViewHalf).any_inside);
}

TEST(ViewCheck, FirstFrameFactorIsOneTickIntoTheSwing) {
    EXPECT_NEAR(first_frame_multipie(1, false), 0.5, 1e-9);       // sin(30 degrees)
    EXPECT_NEAR(first_frame_multipie(1.0 / 3, false), 1, 1e-9);   // a quarter of the period
    EXPECT_NEAR(first_frame_multipie(1.0 / 12, false), 0, 1e-9);  // one whole period: back to 0
    EXPECT_NEAR(first_frame_multipie(1.0 / 6, true), 1, 1e-9);    // half the static period: fully deformed
}

}  // namespace
