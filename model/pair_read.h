// The model preparation's reading of a plain model pair in one walk: both DXF files read once, in
// step, for all three working files and both face arrays, instead of each step reading its input.
#pragma once
#include <cstdint>
#include <cstdio>

#include "face_corner.h"
#include "middlefile.h"

// What the steps would have left: the records and totals of the model's middle file and of the
// delta's, as read_datfile_stream gives them.
struct PairRecords {
    int32_t count = 0;              // faces in every working file
    FACE_CORNER* faces = nullptr;   // count records (at least one), the caller's to free()
    FACE_CORNER* deltas = nullptr;  // likewise
    MiddleFileRead model;           // the model's middle file read
};

// Walks before and after (positioned at their starts) in step and writes to middle, delta and
// delta_middle the bytes that dxf2dat of before, makedelta of both and dxf2dat of that delta
// write, and fills *records with what read_datfile reads from the two middle files. Only plain
// pairs are taken: "0 SECTION 2 ENTITIES", 3DFACE entities of three or four corners whose group
// codes run 10 20 30 11 ... alike in both files, numbers of digits, sign and point only, all
// below 1e30 in magnitude, tokens under 255 bytes, then "0 ENDSEC" (what follows is paired as
// makedelta pairs it). These hold no warning, no structure mismatch, no cut token. max_faces
// bounds the records. Returns false, with nothing allocated and the outputs partly written, for
// any other pair, when the memory cannot be had or a stream fails; write errors stay in the
// streams' error flags. Never prints, never ends the process, never closes a stream.
bool read_plain_pair(FILE* before, FILE* after, FILE* middle, FILE* delta, FILE* delta_middle,
                     int64_t max_faces, PairRecords* records);

// The most faces a plain DXF file of size bytes can hold: each takes at least 54 bytes.
int64_t plain_faces_at_most(int64_t size);
