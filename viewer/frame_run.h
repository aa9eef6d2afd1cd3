// The offscreen frame mode: the clock's ticks run back to back, without a window, and only the
// frames the capture window reads are drawn.
#pragma once

#include "look.h"

// When the command line asks for frames without a display: makes a width x height offscreen GL
// context (see offscreen_context.h) and returns true. Otherwise, or when EGL cannot be had
// (said in one line on standard error), returns false and the window is to be used. Settings
// that capture nothing end the process with a line and status 1 before anything is prepared.
// With frames_to (a path, or null) the frames go to that stream (see frame_stream.h), and there
// is no window to fall back to: without EGL the process ends with a line and status 69; a stream
// that cannot be opened ends it with a line and status 1. With no_window, frame files have no
// window to fall back to either: without EGL the process ends with that line and 69 at once,
// writing no list.
bool open_offscreen_frames(bool asked, const char* frames_to, bool no_window, int width, int height);

// After open_offscreen_frames and the model preparation: the frame size in g_window_width and
// g_window_height, the scene set up and the chosen look started for frames of width x height,
// each display kept for captures; returns the look.
LookRenderer& start_offscreen_look(int width, int height);

// After open_offscreen_frames and the model preparation: sets up the scene and the chosen look
// for frames of width x height, then runs the clock tick by tick as the window's timer would,
// printing the same lines and writing the same frames and list, and ends the process through
// exit as the quit key does once the capture window has passed (status 1 when a frame was lost,
// or when every streamed frame is a single colour; 128 + N after signal N).
[[noreturn]] void run_offscreen_frames(int width, int height);

// quilmar --check-offscreen: 0 when an offscreen context can be made; else says why on
// standard error and returns 1.
int check_offscreen();
