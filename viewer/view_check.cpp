// The drawing's transform chain on the face records: eye shift, turns, scale, camera, view box.
#include "view_check.h"

#include <cmath>

#include "ticks.h"

namespace {

struct ViewBox {
    double half_width, half_height;
};

// Bits of the sides of the view box the corner lies beyond, in eye coordinates.
unsigned outside(const ViewBox& box, const double* e) {
    unsigned bits = 0;
    if (e[0] < -box.half_width) bits |= 1;
    if (e[0] > box.half_width) bits |= 2;
    if (e[1] < -box.half_height) bits |= 4;
    if (e[1] > box.half_height) bits |= 8;
    if (-e[2] < kNear) bits |= 16;
    if (-e[2] > kFar) bits |= 32;
    if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) bits |= 64;
    return bits;
}

// The largest scale that keeps the turned corner r inside the box.
double scale_bound(const ViewBox& box, const double* r) {
    double bound = INFINITY;
    if (r[0] != 0) bound = std::fmin(bound, box.half_width / std::fabs(r[0]));
    if (r[1] != 0) bound = std::fmin(bound, box.half_height / std::fabs(r[1]));
    if (r[2] > 0) bound = std::fmin(bound, (kEyeDistance - kNear) / r[2]);
    if (r[2] < 0) bound = std::fmin(bound, (kFar - kEyeDistance) / -r[2]);
    return bound;
}

}  // namespace

ViewFit fit_view(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, const FrameView& v,
                 double half_width, double half_height) {
    const ViewBox box = {half_width, half_height};
    const double angles[3] = {v.theta[0], v.theta[1], v.theta[2]};
    double turn[3][3];
    view_turn(angles, turn);
    const double eye[3] = {v.idou[0], v.idou[1], static_cast<double>(v.idou[2]) + kEyeAhead};
    const double s = v.scale;
    ViewFit fit;
    fit.fitting_scale = INFINITY;
    // The scale that fits is only wanted when nothing is inside: the first face inside ends the walk.
    for (int32_t i = 0; i < count && !fit.any_inside; ++i) {
        unsigned all = ~0u;
        for (int c = 0; c < 4; ++c) {
            const double p[3] = {faces[i].x[c] - deltas[i].x[c] * v.multipie - eye[0],
                                 faces[i].y[c] - deltas[i].y[c] * v.multipie - eye[1],
                                 faces[i].z[c] - deltas[i].z[c] * v.multipie - eye[2]};
            double r[3];
            for (int k = 0; k < 3; ++k) r[k] = turn[k][0] * p[0] + turn[k][1] * p[1] + turn[k][2] * p[2];
            fit.fitting_scale = std::fmin(fit.fitting_scale, scale_bound(box, r));
            const double e[3] = {s * r[0], s * r[1], s * r[2] - kEyeDistance};
            all &= outside(box, e);
        }
        // A scale of 0 folds every face into one point, which draws nothing.
        if (all == 0 && s != 0) fit.any_inside = true;
    }
    return fit;
}

double first_frame_multipie(double cycle, bool static_motion) {
    return swing_factor((kFullTurn / cycle) * std::fmod(tick_step(), cycle), static_motion);
}
