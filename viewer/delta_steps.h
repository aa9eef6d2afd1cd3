// The delta steps of the model preparation, written once: each either does its own work or takes
// what the threads ahead found.
#pragma once
#include <cstdint>

#include "delta_ahead.h"
#include "face_corner.h"

// Returns count zeroed records (at least one, so that faces a short or unreadable middle file
// leaves unfilled stay defined), owned by the caller (free()). Ends the process with status 1
// after one line when the memory cannot be had.
FACE_CORNER* allocate_faces(int32_t count);

// makedelta of before and after into "delta.dxf", dxf2dat of that into "delta.dat", and
// read_datfile of that into g_DeltaFaces (g_FaceN records), with their messages and exits. With
// ahead (from start_delta_ahead) each step hands over what its stage found when the stage is
// usable, then the threads are stopped; with null each step reads and writes for itself.
void run_delta_steps(const char* before, const char* after, DeltaAhead* ahead);
