// The window key in either look: the window's size and a view box with the frame's proportions.
#pragma once

// Before glutCreateWindow: asks for the size of the window key, when the settings give one.
void request_window_size();

// The plain look's projection for a window of width x height: the specified box of -1.2 to 1.2
// on both axes without the window key; with it, the same on the shorter side, widened on the
// longer one so that the model keeps its proportions.
void plain_projection(int width, int height);
