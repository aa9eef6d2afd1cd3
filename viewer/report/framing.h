// Automatic framing and amplification: pure computations on the prepared face arrays.
#pragma once
#include <cstdint>

#include "face_corner.h"
#include "look_settings.h"
#include "model_check.h"

// Returns the box of every corner slot over the whole motion: P - D m for m from -1 to 1 (swing)
// or from 0 to 1 (static). An empty model gives the box of the origin (and empty true).
Box swept_box(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion);

// Returns the factor that draws the largest displacement as a tenth of the largest extent of the
// undeformed model's box; 1 when nothing moves or the model has no extent.
double automatic_deltap(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count);

// Multiplies every displacement by factor.
void scale_deltas(FACE_CORNER* deltas, int32_t count, double factor);

// Moves every corner by -by.
void move_faces(FACE_CORNER* faces, int32_t count, const double by[3]);

// Half the width and height of the view box for a frame of width x height pixels: the shorter
// side spans -1.2 to 1.2, the longer one as much more as the frame is longer.
void view_half_extents(int width, int height, double* half_width, double* half_height);

// The turn the drawing applies to the model, Rz Ry Rx for angles in degrees about x, y and z,
// as a row-major matrix: row k gives the view's axis k of each model axis.
void view_turn(const double angles[3], double r[3][3]);

// Returns the scale at which every swept corner, turned about the point centre as the drawing
// turns it (angles in degrees: x first, then y, then z), lies within half_width and half_height
// less a margin, and within the depth the view volume holds in front of and behind the centre.
double fitting_scale(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, Motion motion,
                     const double centre[3], const double angles[3], double half_width,
                     double half_height);
