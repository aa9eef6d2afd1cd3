// Checks and figures of the model's face records, over the corners the drawing and the mean use.
#include "model_check.h"

#include <cmath>

namespace {

// Any n other than 4 counts as 3, so the loops stay inside the four slots whatever a record holds.
int corners_of(const FACE_CORNER& f) { return f.n == 4 ? 4 : 3; }

double coord(const FACE_CORNER& f, int axis, int c) { return axis == 0 ? f.x[c] : axis == 1 ? f.y[c] : f.z[c]; }

}  // namespace

FaceValue first_nonfinite(const FACE_CORNER* faces, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < corners_of(faces[i]); ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                const double v = coord(faces[i], axis, c);
                if (!std::isfinite(v)) return {i, c, axis, v};
            }
        }
    }
    return {};
}

FaceValue mean_overflow(const FACE_CORNER* faces, int32_t count) {
    double sums[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < corners_of(faces[i]); ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                // An infinite or NaN coordinate also ends the search here, since the sum it enters
                // stops being finite. With finite input, two values of 1e308 are enough: 2e308
                // exceeds the double range. The result carries the coordinate added last, not the
                // sum.
                sums[axis] += coord(faces[i], axis, c);
                if (!std::isfinite(sums[axis])) return {i, c, axis, coord(faces[i], axis, c)};
            }
        }
    }
    return {};
}

FaceValue farthest(const FACE_CORNER* faces, int32_t count, int axis) {
    FaceValue far;
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < corners_of(faces[i]); ++c) {
            const double v = coord(faces[i], axis, c);
            // The face test takes the first value even when it is 0. The strict comparison keeps
            // the earliest of equal distances, and the sign survives: -5 followed by 5 gives -5.
            if (far.face < 0 || std::fabs(v) > std::fabs(far.value)) far = {i, c, axis, v};
        }
    }
    return far;
}

Box model_box(const FACE_CORNER* faces, int32_t count) {
    Box box;
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < corners_of(faces[i]); ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                const double v = coord(faces[i], axis, c);
                // The first corner must set both bounds on all three axes, so empty is cleared
                // only after the axis loop. Otherwise the initial zeros would count as a corner,
                // and a model spanning 5 to 9 would start at 0.
                if (box.empty || v < box.lo[axis]) box.lo[axis] = v;
                if (box.empty || v > box.hi[axis]) box.hi[axis] = v;
            }
            box.empty = false;
        }
    }
    return box;
}

FaceValue largest_displacement(const FACE_CORNER* deltas, int32_t count) {
    // Squared lengths compared and one root taken, unless a square could overflow.
    bool huge = false;
    for (int32_t i = 0; i < count && !huge; ++i) {
        for (int c = 0; c < 4; ++c) {
            // Below 1e150 each square is under 1e300, so the sum of three stays finite. The
            // negated comparison also sends NaN to the hypot path.
            huge = huge || !(std::fabs(deltas[i].x[c]) < 1e150 && std::fabs(deltas[i].y[c]) < 1e150 &&
                             std::fabs(deltas[i].z[c]) < 1e150);
        }
    }
    FaceValue largest;
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const double x = deltas[i].x[c], y = deltas[i].y[c], z = deltas[i].z[c];
            // One choice serves the whole run, because squares and lengths cannot be compared with
            // each other.
            const double size = huge ? std::hypot(x, y, z) : x * x + y * y + z * z;
            if (largest.face < 0 || size > largest.value) largest = {i, c, 0, size};
        }
    }
    if (largest.face >= 0) {
        const FACE_CORNER& d = deltas[largest.face];
        // Turns the winning square back into a length: 3, 4, 0 was ranked by 25 and is returned as
        // 5.
        largest.value = std::hypot(d.x[largest.corner], d.y[largest.corner], d.z[largest.corner]);
    }
    return largest;
}

FaceValue first_unswingable(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double factor) {
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            for (int axis = 0; axis < 3; ++axis) {
                const double d = coord(deltas[i], axis, c) * factor;
                const double p = coord(faces[i], axis, c);
                // Both sides need testing: p 1e308 with d -1e308 gives 0 for p + d, but p - d
                // overflows. The value returned is the scaled displacement, even when p is the
                // cause.
                if (!std::isfinite(d) || !std::isfinite(p - d) || !std::isfinite(p + d)) return {i, c, axis, d};
            }
        }
    }
    return {};
}
