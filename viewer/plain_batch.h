// The plain look drawn in batches: the faces of a frame as triangles from one vertex array per
// run, or as line loops where a face lit alike all round stands too near edge-on for that,
// with the same pixels as every face drawn through Draw.
#pragma once
#include <cstdint>

#include "face_corner.h"

// The faces of one frame: both arrays (count records each, owned by the caller) and the
// frame's deformation factor.
struct FrameFaces {
    const FACE_CORNER* faces;
    const FACE_CORNER* deltas;
    int32_t count;
    double factor;
};

// Where an outline's lit colour is the same at every corner, for the light in force: the light
// in eye coordinates, and the bounds on the cosine between the default normal and the light
// beyond which the colour is saturated or has no diffuse part at all.
struct EvenLight {
    double eye[3];
    double saturated_from;
    double unlit_to;
};

// How many faces of a frame went which way.
struct FaceWays {
    int32_t batched;    // as edge-flagged triangles in a vertex array
    int32_t line_loop;  // outline as a line loop: lit alike at every corner, too near edge-on to batch
    int32_t literal;    // one by one as Draw draws them
    int32_t none;       // left out: wholly beyond one plane of the view volume
};

// Draws every face in order, its outline in outline and then its fill in fill (RGBA), as the
// display pass of the literal form does, under the matrices in force; returns the ways taken.
// Leaves the polygon mode at fill on both sides, colour material off and the material's diffuse
// colour undefined.
FaceWays draw_faces_batched(const FrameFaces& frame, const EvenLight& light, const float outline[4],
                            const float fill[4]);
