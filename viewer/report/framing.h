// Automatic framing and amplification: pure computations on the prepared face arrays.
#pragma once
#include <cstdint>

#include "camera.h"
#include "face_corner.h"
#include "look_settings.h"
#include "model_check.h"

// Returns the box of every corner slot over the whole motion: P - D m for m from -1 to 1 (swing)
// or from 0 to 1 (static). An empty model gives the box of the origin (and empty true).
Box swept_box(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion);

// The lowest factor motion reaches (the highest is 1): -1 for the swing, 0 for the static motion.
double lowest_factor(Motion motion);

// Widens *box by every corner slot at P - D m for m from low to 1.
void widen_swept_box(Box* box, const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double low);

// Widens reach, on each axis of the turned view the largest distance from centre, by every corner
// slot at P - D m for m from low to 1, turned as fitting_scale turns them.
void widen_reach(double reach[3], const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, double low,
                 const double centre[3], const double angles[3], bool turntable);

// The scale fitting_scale gives for corners that reach that far.
double reach_scale(const double reach[3], double half_width, double half_height);

// Returns the factor that draws the largest displacement as a tenth of the largest extent of the
// undeformed model's box; 1 when nothing moves or the model has no extent.
double automatic_deltap(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count);

// Multiplies every displacement by factor.
void scale_deltas(FACE_CORNER* deltas, int32_t count, double factor);

// Moves every corner by -by.
void move_faces(FACE_CORNER* faces, int32_t count, const double by[3]);

// Returns the scale at which every swept corner, turned about the point centre as the drawing
// turns it (angles in degrees: x first, then y, then z), lies within half_width and half_height
// less a margin, and within the depth the view volume holds in front of and behind the centre;
// with turntable, at every further turn about the view's vertical as well.
double fitting_scale(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion,
                     const double centre[3], const double angles[3], double half_width,
                     double half_height, bool turntable = false);
