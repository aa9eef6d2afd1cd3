// The plain look: the scene's fixed GL state, the projection on resize and the drawing of every
// frame (scene.cpp, no GLUT); and the window callbacks that drive the chosen look (window.cpp).
#pragma once
#include <GL/gl.h>

#include "look.h"
#include "plain_batch.h"

// Before glutCreateWindow: asks for the size of the window key, when the settings give one.
void request_window_size();
// Takes the window's size from GLUT into g_window_width and g_window_height, then set_up_scene.
void initGL();
// Hands the new size to the chosen look; redisplays when it asks.
void reshapeCallback(int width, int height);
// The chosen look draws the current view, then the buffers are swapped.
void displayCallback();

// The fixed scene state for frames of g_window_width x g_window_height, for every look: for
// scale automatic first the scale that fits the chosen look's frame (into g_bairitu), then the
// projection, the base camera with that scale, the light, and the plain look's kept frame.
void set_up_scene();

// The plain look, for chosen_look.
LookRenderer& plain_look();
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
