// Delta DXF: before-minus-after differences of two DXF files of the same structure.
#pragma once
#include <cstdio>

#include "dxf2dat.h"

// Writes to outpath the DXF text of before with every non-keyword value replaced by
// atof(before value) - atof(after value). Prints the message and ends the process with
// status 1 when a file cannot be opened, created or fully written.
void makedelta(const char* beforepath, const char* afterpath, const char* outpath);

// The pairing step of makedelta over its open streams (makedelta_stream is one); context is the
// caller's. Returns false when writing to out failed.
using DeltaMaker = bool (*)(FILE* before, FILE* after, FILE* out, void* context);

// makedelta with its pairing step done by make(before, after, out, context): the same opening,
// messages and exits around it.
void makedelta_with(const char* beforepath, const char* afterpath, const char* outpath, DeltaMaker make,
                    void* context);

// The pairing of makedelta over open streams: walks before and after token by token in
// lockstep and writes the delta DXF text to out. Tokens are cut to 255 characters; a pair whose
// value is missing in either input ends the text after its group code. Never ends the process
// and never closes a stream; reads ahead of the last token it uses. Returns false when writing
// to out failed.
bool makedelta_stream(FILE* before, FILE* after, FILE* out);

// The pairing of makedelta_stream over token readers that may already stand inside their files:
// pairs what is left of them and hands the text to writer, which the caller flushes.
void makedelta_tokens(DxfTokenReader& from, DxfTokenReader& to, BlockWriter& writer);
