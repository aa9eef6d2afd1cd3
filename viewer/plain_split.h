// The plain look's faces drawn in parts at once: llvmpipe prepares every vertex and primitive of
// a context on the thread that draws, so a large frame is cut into runs of faces, each drawn by
// its own context and thread, and the parts are joined pixel by pixel.
#pragma once
#include <cstdint>

#include "plain_batch.h"

// Draws the frame as draw_faces_batched does, into the framebuffer bound (the window's back
// buffer), with the same pixels: the first run here, the others by helper contexts on their own
// threads and connections to the X server, each pixel then taken from the first run whose depth
// there is the least, which is where in Draw's order the first of the nearest fragments lies.
// Falls back to draw_faces_batched when the frame is small, only one CPU is ours, or no helper
// context of the window's format can be made (a GLX window only).
FaceWays draw_faces_split(const FrameFaces& frame, const EvenLight& light, const float outline[4],
                          const float fill[4]);

// How many runs a frame of at least min_faces faces is cut into (1: never), whatever its size in
// pixels. By default as many as CPUs this process may use, at most four, from 50,000 faces and
// one face for every 32 pixels of the window on.
void set_frame_split(int runs, int32_t min_faces);

// How many runs the last frame drawn by draw_faces_split was drawn in.
int last_frame_runs();
