// Automatic framing and amplification: pure computations on the prepared face arrays.
#include "framing.h"

#include <algorithm>
#include <cmath>

// The model fills this much of the view, leaving a margin on every side for the edge lines.
static const double kFill = 0.85;
// The eye sits kEyeDistance in front of the turning point, the near plane kNear in front of the
// eye: the model may reach this far towards the eye; behind, the far plane leaves far more room.
static const double kDepthRoom = kEyeDistance - 0.1;

double lowest_factor(Motion motion) { return motion == Motion::swing ? -1.0 : 0.0; }

template <typename Visit>
static void each_swept_corner(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double low,
                              Visit visit) {
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const FACE_CORNER& p = faces[i];
            const FACE_CORNER& d = deltas[i];
            for (double m : {low, 1.0}) visit(p.x[c] - d.x[c] * m, p.y[c] - d.y[c] * m, p.z[c] - d.z[c] * m);
        }
    }
}

// Values that are not finite widen no box.
static void widen(Box* b, double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k])) return;
    }
    for (int k = 0; k < 3; ++k) {
        b->lo[k] = b->empty ? v[k] : std::min(b->lo[k], v[k]);
        b->hi[k] = b->empty ? v[k] : std::max(b->hi[k], v[k]);
    }
    b->empty = false;
}

void widen_swept_box(Box* box, const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double low) {
    each_swept_corner(faces, deltas, count, low, [box](double x, double y, double z) { widen(box, x, y, z); });
}

Box swept_box(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion) {
    Box b;
    widen_swept_box(&b, faces, deltas, count, lowest_factor(motion));
    return b;
}

double automatic_deltap(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count) {
    const Box b = model_box(faces, count);
    double extent = 0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, b.hi[k] - b.lo[k]);
    const double largest = largest_displacement(deltas, count).value;
    if (!(largest > 0) || !(extent > 0) || !std::isfinite(largest)) return 1.0;
    return 0.1 * extent / largest;
}

void scale_deltas(FACE_CORNER* deltas, int32_t count, double factor) {
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            deltas[i].x[c] *= factor;
            deltas[i].y[c] *= factor;
            deltas[i].z[c] *= factor;
        }
    }
}

void move_faces(FACE_CORNER* faces, int32_t count, const double by[3]) {
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            faces[i].x[c] -= by[0];
            faces[i].y[c] -= by[1];
            faces[i].z[c] -= by[2];
        }
    }
}

void widen_reach(double reach[3], const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double low,
                 const double centre[3], const double angles[3], bool turntable) {
    double r[3][3];
    view_turn(angles, r);
    each_swept_corner(faces, deltas, count, low, [&](double x, double y, double z) {
        const double v[3] = {x - centre[0], y - centre[1], z - centre[2]};
        double seen[3];
        for (int k = 0; k < 3; ++k) seen[k] = std::fabs(r[k][0] * v[0] + r[k][1] * v[1] + r[k][2] * v[2]);
        // Turning about the vertical brings a corner's whole horizontal distance across and in depth.
        if (turntable) seen[0] = seen[2] = std::hypot(seen[0], seen[2]);
        for (int k = 0; k < 3; ++k) reach[k] = std::max(reach[k], seen[k]);
    });
}

double reach_scale(const double reach[3], double half_width, double half_height) {
    double scale = HUGE_VAL;
    if (reach[0] > 0) scale = std::min(scale, kFill * half_width / reach[0]);
    if (reach[1] > 0) scale = std::min(scale, kFill * half_height / reach[1]);
    if (reach[2] > 0) scale = std::min(scale, kDepthRoom / reach[2]);
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

double fitting_scale(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion,
                     const double centre[3], const double angles[3], double half_width,
                     double half_height, bool turntable) {
    double reach[3] = {0, 0, 0};
    widen_reach(reach, faces, deltas, count, lowest_factor(motion), centre, angles, turntable);
    return reach_scale(reach, half_width, half_height);
}
