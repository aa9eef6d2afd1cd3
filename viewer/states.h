// Several states of one model played one after another: the states file that the settings key
// states names (its format in quilmar_import's manual), one state a cycle or a history's pass.
// The states stay in memory when they fit a budget; otherwise each frame reads the one or two
// states it needs from the file, so a history larger than memory plays.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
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
// of each of the four corners' displacement (empty while the states stream from the file).
struct StatesFile {
    std::vector<StateLabel> labels;
    std::vector<float> moves;
};

// Reads a states file's head (up to and with its "data float32le" line) for a model of faces
// faces from in. Returns true with *labels filled; false with the reason (a sentence without the
// path) in *error. Never prints.
bool read_states_head(FILE* in, int32_t faces, std::vector<StateLabel>* labels, std::string* error);

// Reads the next state's displacements (faces x 12 floats) from in into moves, after the head and
// the states before it; state is its index in labels. False with the reason when the file ends
// within them or one is not a finite number.
bool read_state_moves(FILE* in, int32_t faces, const std::vector<StateLabel>& labels, size_t state, float* moves,
                      std::string* error);

// After the last state: false with the reason when the file holds more.
bool states_file_ends(FILE* in, size_t states, std::string* error);

// The bytes the states may take in memory before they stream from their file; negative: the
// default, a quarter of the memory available at start (and of the room an address-space limit
// leaves). Call before start_states.
void set_states_budget(int64_t bytes);

// After prepare_model: reads the file the states key names, if any, checks every state and keeps
// its amplification; the states are held in memory when they fit the budget, else they stream
// (standard error says so). A file that cannot be used ends the process with status 1 and a line
// on standard error naming it. Prints the first state's label on standard error.
void start_states();

// After prepare_look: the first state's shape, as the clock starts.
void begin_states();

// True when the states are a history (time or increments), which the clock does not swing.
bool history_playing();

// True when a states file is being played.
bool states_playing();

// The length of the phase clock's pass in seconds: cycle, but for a history with the key
// state_seconds the time from its first state to its last at that pace.
double phase_period();

// Called by the clock after each tick: for modes, when the swing has wrapped, the next state's
// displacements go into g_DeltaFaces (amplified on their own) and its label onto standard error;
// for a history, the shape of the moment the pass has reached, between its two neighbouring
// states, and the label of the nearest state when it changes.
void advance_states(double passtime_before, double passtime_after);

// After start_states: the file being played (no labels without one) and the amplification state
// s is drawn at.
const StatesFile& played_states();
double state_amplification(size_t s);
// After start_states: the largest true displacement of any corner in any state, found as the
// states are first read.
double states_largest_move();

// State s's true displacements (faces x 12 floats, after less before), from memory or read from
// the file. The last two states asked for stay valid.
const float* state_displacements(size_t s);

// For the framing of the states: calls visit once per state with g_DeltaFaces holding it as it is
// drawn (amplified, before less after) and the lowest factor its motion reaches (the highest is
// 1): -1 for a swung mode, 0 for a static one, 1 for a history's state. Leaves g_DeltaFaces as
// it found them.
void each_drawn_state(const std::function<void(double low)>& visit);

// The current state's title, and a number that changes whenever the state does (for the looks
// that keep their own copy of the displacements).
const char* state_title();
unsigned state_generation();
// Where the displacements in g_DeltaFaces stand: the state's index, for a history with the
// fraction of the way to the next one (for the looks that interpolate what goes with them).
double state_position();
