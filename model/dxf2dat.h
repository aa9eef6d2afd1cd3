// DXF face extraction: the 3DFACE entities of a DXF file become the middle file.
#pragma once
#include <cstdint>
#include <cstdio>

// Faces written by the conversion that runs (or ran last).
extern int32_t g_linescnt;

// Skips whitespace and stores the next token, cut to size - 1 characters with the rest passed
// over, NUL-terminated. Returns false, leaving buffer unchanged, when the input ends first.
bool readline(char* buffer, int size, FILE* stream);

// Reads one token into token (1024 bytes, the caller's); when it is "3DFACE" reads that entity
// and writes it to out as one face. Returns false when the entity was dropped.
bool atSurface(FILE* in, FILE* out, char* token);

// Converts the DXF file at dxfpath into the middle file at middlepath and returns the number of
// faces written. Prints the message and ends the process with status 1 when a file cannot be
// opened, created or fully written.
int32_t dxf2dat(const char* dxfpath, const char* middlepath);
