// The window's scene: fixed GL state, projection on resize, and the drawing of every frame.
#pragma once
#include <GL/gl.h>

void initGL();
void reshapeCallback(int width, int height);
void displayCallback();
// Draws face as a polygon in colour (RGBA) with the polygon mode GL_LINE or GL_FILL.
void Draw(int face, float* colour, GLenum mode);

// Draws into the back buffer, without swapping, the frame last shown exactly as it was shown
// (or, before the first display pass, the frame that pass will draw); the clear colour and the
// model-view matrix are left as they were. Reading the back buffer after a swap is undefined.
void redraw_shown_frame();

// Draws the current view into the back buffer, without swapping, as a display pass does; with
// literal, every face goes through Draw with its polygon-mode switch (the reference picture).
void render_frame(bool literal);
