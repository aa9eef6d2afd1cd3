// The window's scene: fixed GL state, projection on resize, and the drawing of every frame.
#pragma once
#include <GL/gl.h>

#include "plain_batch.h"

void initGL();
void reshapeCallback(int width, int height);
void displayCallback();
// Draws face as a polygon in colour (RGBA) with the polygon mode GL_LINE or GL_FILL, with the
// factor in g_Multipie.
void Draw(int face, float* colour, GLenum mode);

// Leaves the frame last shown, exactly as it was shown, in the framebuffer that glReadPixels
// reads (before the first display pass: the frame that pass will draw). With the offscreen
// framebuffer the display pass kept a copy there; without it, or after a resize, the frame is
// drawn again into the back buffer, since the back buffer after a swap is undefined. The clear
// colour and the model-view matrix are left as they were.
void frame_for_capture();

// Whether display passes keep a copy of their frame for captures (on at start). A run that never
// captures turns it off before initGL, so it makes no offscreen framebuffer and its frames cost
// no copy; frame_for_capture then draws again.
void keep_shown_frames(bool on);

// True when every frame shown is kept in the offscreen framebuffer, false when the window's
// format could not be matched and captures draw their frame again.
bool frames_offscreen();

// Draws the current view, without showing it, into the window's back buffer, as a display pass
// does; with literal, every face goes through Draw with its polygon-mode switch (the reference
// picture). Returns how many faces went which way.
FaceWays render_frame(bool literal);
