// Middle file reader: face records and the mean corner of the model.
#pragma once
#include <cstdint>
#include <cstdio>

#include "face_corner.h"

// Fills faces[0 .. count-1] from the middle file at path, in file order, and stores the mean
// corner x, y, z in centre. Returns false (records and centre untouched) when the file cannot
// be opened, after printing its message. A count line with no corner line after it is dropped;
// reading stops at count records. An axis without values has the mean 0.
bool read_datfile(int32_t count, FACE_CORNER* faces, const char* path, double* centre);

// Kept for the module's interface; read_datfile splits its lines without it.
// Splits one corner line into numbers and stores the first twelve into xs, ys, zs (corner k is
// numbers 3k, 3k+1, 3k+2), adding them to the reader's sums and counts. Elements without a
// number get 0 and are not counted. A blank, the first line feed or NUL ends each number.
void cachedata(const char* line, double* xs, double* ys, double* zs);

// What one read of a middle file found: the values read_datfile leaves in its module variables.
struct MiddleFileRead {
    int32_t records = 0;          // records filled, from index 0
    int32_t counts[3] = {0, 0, 0};  // x, y and z values added to the sums
    double sums[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};   // sums / counts, 0 for an axis without values
};

// The read of read_datfile over an open stream: fills faces[0 .. count-1] (only the corners that
// each count line names) and returns the totals. Never prints, never ends the process, never
// closes in; reads ahead of the last line it uses. Touches no module variable.
MiddleFileRead read_datfile_stream(FILE* in, int32_t count, FACE_CORNER* faces);

// The reading step of read_datfile over its open stream (read_datfile_stream is one); context is
// the caller's.
using MiddleFileReader = MiddleFileRead (*)(FILE* in, int32_t count, FACE_CORNER* faces, void* context);

// read_datfile with its reading step done by read_step(in, count, faces, context): the same
// opening, message, module variables, centre and result around it.
bool read_datfile_with(int32_t count, FACE_CORNER* faces, const char* path, double* centre,
                       MiddleFileReader read_step, void* context);
