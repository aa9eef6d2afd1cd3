// A GLUT window on the test X server for tests that draw or capture inside their own process.
#pragma once

// Points DISPLAY at the test server (software GL), initialises GLUT once for the process and
// opens a double-buffered RGB window with depth, titled title, 300 x 300. Returns false when the
// server could not start.
bool open_test_window(const char* title);
