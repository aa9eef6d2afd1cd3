// Keyboard and mouse: turn the view, move the camera, zoom, redraw, quit.
#pragma once

void keyboardCallback(unsigned char key, int x, int y);
// Left drag turns the view, the wheel zooms.
void mouseCallback(int button, int state, int x, int y);
void motionCallback(int x, int y);
