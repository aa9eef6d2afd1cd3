// The report look: frames drawn offscreen with shaders, shown, and read back by captures;
// keyboard and mouse as in the plain look, plus the edge key.
#pragma once

#include "look.h"

// The key that turns the element edges off and on.
constexpr unsigned char kEdgesKey = 'b';

// The report look, for chosen_look. Its start builds the offscreen frames, the model's buffers
// and the overlay, and draws the first frame.
LookRenderer& report_look();

// Draws the current view into the offscreen frame as a display pass does, without showing it
// (for the benchmarks); the look must have been started.
void render_report_frame();
