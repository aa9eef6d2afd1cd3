// Checks and figures of the model's face records: values that are not finite, the mean corner
// that overflows, the box and the largest displacement.
#pragma once
#include <cstdint>

#include "face_corner.h"

// A face and the corner and axis (0 x, 1 y, 2 z) of its first offending value; face -1 for none.
struct FaceValue {
    int64_t face = -1;  // index from 0
    int corner = 0;
    int axis = 0;
    double value = 0;
};

// Returns the first value that is not finite among the corners that each record's n names
// (4 for n 4, else 3).
FaceValue first_nonfinite(const FACE_CORNER* faces, int32_t count);

// Returns the face whose values first make a running sum of the mean corner (per axis, in record
// order, over the corners n names) overflow, with that axis; face -1 when no sum overflows.
FaceValue mean_overflow(const FACE_CORNER* faces, int32_t count);

// Returns the value farthest from 0 on axis over the corners n names; face -1 for no faces.
FaceValue farthest(const FACE_CORNER* faces, int32_t count, int axis);

// The smallest box around the corners n names; empty when count is 0.
struct Box {
    bool empty = true;
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
};
Box model_box(const FACE_CORNER* faces, int32_t count);

// Returns the longest displacement vector over all four corner slots, with its face and corner
// (value holds its length); face -1 for no faces.
FaceValue largest_displacement(const FACE_CORNER* deltas, int32_t count);

// Returns the first face for which a displacement times factor, or a corner swung by it to either
// side (faces minus or plus it), is not finite, over all four slots; face -1 for none.
FaceValue first_unswingable(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double factor);
