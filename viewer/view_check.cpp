// The drawing's transform chain on the face records: eye shift, turns, scale, camera, view box.
#include "view_check.h"

#include <cmath>

#include "ticks.h"

namespace {

constexpr double kHalfWidth = 1.2;  // the orthographic box
constexpr double kNear = 0.01;
constexpr double kFar = 100;
constexpr double kCameraZ = 3.5;
constexpr double kEyeAhead = 5;  // the eye point of the frame's camera offsets

struct Turns {
    double c[3], s[3];
};

// The corner turned about x, then y, then z, as the rotations applied right to left do.
void turn(const Turns& t, double* p) {
    double y = p[1] * t.c[0] - p[2] * t.s[0], z = p[1] * t.s[0] + p[2] * t.c[0];
    p[1] = y, p[2] = z;
    double x = p[0] * t.c[1] + p[2] * t.s[1];
    z = -p[0] * t.s[1] + p[2] * t.c[1];
    p[0] = x, p[2] = z;
    x = p[0] * t.c[2] - p[1] * t.s[2];
    y = p[0] * t.s[2] + p[1] * t.c[2];
    p[0] = x, p[1] = y;
}

// Bits of the sides of the view box the corner lies beyond, in eye coordinates.
unsigned outside(const double* e) {
    unsigned bits = 0;
    if (e[0] < -kHalfWidth) bits |= 1;
    if (e[0] > kHalfWidth) bits |= 2;
    if (e[1] < -kHalfWidth) bits |= 4;
    if (e[1] > kHalfWidth) bits |= 8;
    if (-e[2] < kNear) bits |= 16;
    if (-e[2] > kFar) bits |= 32;
    if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) bits |= 64;
    return bits;
}

// The largest scale that keeps the turned corner r inside the box.
double scale_bound(const double* r) {
    double bound = INFINITY;
    for (int axis = 0; axis < 2; ++axis) {
        if (r[axis] != 0) bound = std::fmin(bound, kHalfWidth / std::fabs(r[axis]));
    }
    if (r[2] > 0) bound = std::fmin(bound, (kCameraZ - kNear) / r[2]);
    if (r[2] < 0) bound = std::fmin(bound, (kFar - kCameraZ) / -r[2]);
    return bound;
}

}  // namespace

ViewFit fit_view(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, const FrameSetUp& v) {
    Turns t;
    for (int axis = 0; axis < 3; ++axis) {
        const double rad = static_cast<double>(v.theta[axis]) * (M_PI / 180.0);
        t.c[axis] = std::cos(rad);
        t.s[axis] = std::sin(rad);
    }
    const double eye[3] = {v.idou[0], v.idou[1], static_cast<double>(v.idou[2]) + kEyeAhead};
    const double s = v.scale;
    ViewFit fit;
    fit.fitting_scale = INFINITY;
    // The scale that fits is only wanted when nothing is inside: the first face inside ends the walk.
    for (int32_t i = 0; i < count && !fit.any_inside; ++i) {
        unsigned all = ~0u;
        for (int c = 0; c < 4; ++c) {
            double r[3] = {faces[i].x[c] - deltas[i].x[c] * v.multipie - eye[0],
                           faces[i].y[c] - deltas[i].y[c] * v.multipie - eye[1],
                           faces[i].z[c] - deltas[i].z[c] * v.multipie - eye[2]};
            turn(t, r);
            fit.fitting_scale = std::fmin(fit.fitting_scale, scale_bound(r));
            const double e[3] = {s * r[0], s * r[1], s * r[2] - kCameraZ};
            all &= outside(e);
        }
        // A scale of 0 folds every face into one point, which draws nothing.
        if (all == 0 && s != 0) fit.any_inside = true;
    }
    return fit;
}

double first_frame_multipie(double cycle, bool static_motion) {
    return swing_factor((kFullTurn / cycle) * std::fmod(tick_step(), cycle), static_motion);
}
