// The animation clock: a fixed step of animation time per tick, capture inside the window.
#pragma once

// One tick: advances both clocks, captures when due, re-arms itself, computes the new factor.
void timer(int value);

// The steps of a tick in timer's order, for a loop that runs the ticks without GLUT.
// Adds one step to the capture clock g_nowtime.
void advance_capture_clock();
// Whether the capture clock lies inside the capture window with capture on.
bool capture_due();
// Whether the tick after this one will capture.
bool next_tick_captures();
// Whether no later tick can capture: the capture clock has reached the window's end.
bool capture_window_passed();
// Prints the tick's capture line and saves the chosen look's frame through capture_screen.
void capture_frame();
// Advances the phase clock by one step and computes the new factor from it.
void advance_phase();
