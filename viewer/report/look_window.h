// The window key in either look: the window's size and a view box with the frame's proportions.
#pragma once

// The size the window will open at, before it opens: GLUT's default 300 x 300, or the window
// key's, or the size a -geometry WIDTHxHEIGHT option among args gives, which GLUT takes over
// both.
void start_window_size(int argc, char** argv, int* width, int* height);

// The plain look's projection for a window of width x height: plain_view_box, kNear to kFar.
void plain_projection(int width, int height);
