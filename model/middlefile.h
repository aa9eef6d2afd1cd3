// Middle file reader: face records and the mean corner of the model.
#pragma once
#include <cstdint>
#include "face_corner.h"

// Fills faces[0 .. count-1] from the middle file at path, in file order, and stores the mean
// corner x, y, z in centre. Returns false (records and centre untouched) when the file cannot
// be opened.
bool read_datfile(int32_t count, FACE_CORNER* faces, const char* path, double* centre);

// Splits one corner line into numbers and stores the first twelve into xs, ys, zs (corner k is
// numbers 3k, 3k+1, 3k+2), adding them to the reader's sums and counts.
void cachedata(const char* line, double* xs, double* ys, double* zs);
