// The faces the fast reader hands to the importer, as a little-endian binary file, and the plain
// 3DFACE DXF text the importer writes of them.
#pragma once
#include <cstdio>

#include "fast_faces.h"

// Writes faces as: "QFACES1\n", then the face count, the split and the short face counts (each
// an unsigned 64-bit integer), then per face its corner count (one byte) and its 12 coordinates
// (64-bit IEEE doubles), all little-endian. Returns false when a write fails.
bool write_raw_faces(FILE* out, const FastFaces& faces);

// Reads what write_raw_faces wrote into faces (the caller's). Returns false for a file of
// another form or cut short.
bool read_raw_faces(FILE* in, FastFaces* faces);

// Writes the faces, each coordinate less shift (x, y, z), as the importer's plain DXF: one
// ENTITIES section of 3DFACE entities, every value with fifteen decimals. Returns false when a
// write fails.
bool write_dxf_faces(FILE* out, const FastFaces& faces, const double (&shift)[3]);
