// The report look in the window: frames drawn offscreen with shaders, shown, and read back by
// captures; keyboard and mouse as in the plain look, plus the edge key.
#pragma once

// The key that turns the element edges off and on.
constexpr unsigned char kEdgesKey = 'b';

// After initGL: for scale automatic, scales the base matrix to fit
// the model in the window as it opened. When the settings choose the report look, builds
// it, draws the first frame and takes over the display, reshape and keyboard callbacks; keys
// other than the edge key go on to keys. Ends the process with status 1 and a
// line on standard error when it cannot.
void start_look(void (*keys)(unsigned char, int, int));

// In the report look: leaves the frame last shown (before the first display pass, the frame it
// will draw) in the framebuffer glReadPixels reads, without drawing, and returns true. Returns
// false in the plain look.
bool report_frame_for_capture();

// Draws the current view into the offscreen frame as a display pass does, without showing it
// (for the benchmarks); start_look must have built the look.
void render_report_frame();
