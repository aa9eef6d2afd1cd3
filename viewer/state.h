// The viewer's state variables, shared by start-up, drawing, clock and keyboard.
#pragma once
#include <cstdint>

#include "face_corner.h"

extern float theta_x, theta_y, theta_z;     // view angles, degrees
extern float g_idou_x, g_idou_y, g_idou_z;  // model shift during preparation, then camera offset
extern double g_bairitu;                    // scale of the scene
extern int32_t g_FaceN;                     // length of both face arrays
extern FACE_CORNER* g_faces;                // the centred model before deformation
extern FACE_CORNER* g_DeltaFaces;           // per-corner displacements, times deltap
extern double g_passtime;                   // phase clock, within one period
extern double g_Multipie;                   // deformation factor
extern double g_nowtime;                    // capture clock, never wrapped
extern int32_t g_window_width, g_window_height;  // window size at scene set-up
