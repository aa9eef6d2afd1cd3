// quilmar --print-settings FILE: the settings as the viewer takes them, without a window.
#pragma once

// Reads the settings file at path into conf and prints every key's effective value, one
// "key value" line each, then "capture_frames N" (the number of frames the run captures at
// the tick step in force, or
// "unbounded"). Returns 0; returns 1, printing only the reason on standard error, when the cycle
// could not drive a run. A file that cannot be read or holds a bad value ends the process
// with its message and status 1, as at a start.
int print_settings(const char* path);
