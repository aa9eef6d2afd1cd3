// Several states of one model played one after another: the states file that the settings key
// states names (its format in quilmar_import's manual), read once, one state a cycle.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "face_corner.h"

// One state's head line: its kind word, value (frequency, load factor or time; NaN where none)
// and title.
struct StateLabel {
    std::string kind;
    double value = 0;
    std::string title;
};

// A whole states file: labels in playing order and, state by state, face by face, the x, y, z
// of each of the four corners' displacement.
struct StatesFile {
    std::vector<StateLabel> labels;
    std::vector<float> moves;
};

// Reads a states file of faces faces from in. Returns true with *out filled; false with the
// reason (a sentence without the path) in *error. Never prints.
bool read_states_file(FILE* in, int32_t faces, StatesFile* out, std::string* error);

// After prepare_model: reads the file the states key names, if any, and keeps each state's
// amplification; a file that cannot be used ends the process with status 1 and a line on
// standard error naming it. Prints the first state's label on standard error.
void start_states();

// After prepare_look: a history starts at its first state (the framing saw its largest).
void begin_states();

// True when the states are a history (time or increments), which the clock does not swing.
bool history_playing();

// True when a states file is being played.
bool states_playing();

// Called by the clock after each tick: for modes, when the swing has wrapped, the next state's
// displacements go into g_DeltaFaces (amplified on their own) and its label onto standard error;
// for a history, the shape of the moment one pass of cycle seconds has reached, between its two
// neighbouring states, and the label of the nearest state when it changes.
void advance_states(double passtime_before, double passtime_after);

// After start_states: the file being played (no labels without one) and the amplification state
// s is drawn at.
const StatesFile& played_states();
double state_amplification(size_t s);

// The current state's title, and a number that changes whenever the state does (for the looks
// that keep their own copy of the displacements).
const char* state_title();
unsigned state_generation();
// Where the displacements in g_DeltaFaces stand: the state's index, for a history with the
// fraction of the way to the next one (for the looks that interpolate what goes with them).
double state_position();
