// Checks of the model preparation, called at its steps: inputs that are no files, the pair's
// structure, numbers that are not finite, and the summary and warnings before the window.
// Every stop prints one line on standard error and ends the process with status 1.
#pragma once
#include <cstdint>

#include "face_corner.h"

// Before anything is read: stops when a model path names something other than a regular file
// or a directory (a FIFO, a device); the after path only when the before path is a regular file.
void refuse_non_files(const char* before, const char* after);

// Starts the structure check of the pair on a thread of its own (in place, when an input is one of
// the working files the preparation writes).
void start_pair_check(const char* before, const char* after);

// After the model's middle file is read, before it is centred: stops on a coordinate that is not
// finite or a centre that overflows; keeps the box and centre for the summary.
void check_model(const char* before, const FACE_CORNER* faces, int32_t count, const double* centre);

// After the centring offsets are set (after check_model): stops when one is beyond single
// precision, as a centre beyond it or a huge positiond setting gives.
void check_offsets(const char* before, const FACE_CORNER* faces, int32_t count, const float* offsets);

// Before the displacements are amplified: stops when one times factor (the amplification the
// drawing will use), or a corner swung by it, is not finite; keeps the largest displacement for
// the summary.
void check_displacements(const char* before, const char* after, const FACE_CORNER* faces,
                         const FACE_CORNER* deltas, int32_t count, double factor);

// At the end of the preparation: the pair warning, the summary (naming deltap as the settings
// give it) and the warning of an empty model.
void report_start(const char* before, const char* after, double deltap);

// Once the model is framed and the window's size is known (width x height, before the window
// opens): the warning of a first frame that shows none of the model in the chosen look's view box.
void warn_out_of_view(int width, int height);
