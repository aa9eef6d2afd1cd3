// DXF face extraction: the 3DFACE entities of a DXF file become the middle file. Also the chunked
// token reader that the delta DXF shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chunks.h"

// Faces written by the conversion that runs (or ran last).
extern int32_t g_linescnt;

// Opens path for reading like fopen(path, "r"), but gives null for a directory, which fopen
// opens on Linux although nothing can be read from it.
FILE* open_model_input(const char* path);

// Kept for the module's interface; the viewer converts whole files with dxf2dat instead.
// Skips whitespace and stores the next token, cut to size - 1 characters with the rest passed
// over, NUL-terminated. Returns false, leaving buffer unchanged, when the input ends first.
bool readline(char* buffer, int size, FILE* stream);

// Kept for the module's interface; the viewer converts whole files with dxf2dat instead.
// Reads one token into token (1024 bytes, the caller's); when it is "3DFACE" reads that entity
// and writes it to out as one face. Returns false when the entity was dropped (also when the
// input ends inside it). At the end of input it returns true with token unchanged (feof tells).
// Warnings go to standard output.
bool atSurface(FILE* in, FILE* out, char* token);

// What a conversion over open streams found.
struct DxfConversion {
    int32_t faces = 0;            // faces written to the middle file
    bool reached_endsec = false;  // false when the input ended before the token "ENDSEC"
    bool write_failed = false;    // a write to the middle file failed outside out's error flag
};

// Converts the DXF file at dxfpath into the middle file at middlepath and returns the number of
// faces written. Prints the message and ends the process with status 1 when a file cannot be
// opened, created or fully written. Input that ends before "ENDSEC" keeps the faces written so
// far and prints one line saying so.
int32_t dxf2dat(const char* dxfpath, const char* middlepath);

// The conversion step of dxf2dat over its open streams (dxf2dat_stream is one); context is the
// caller's. Write errors are left in out's error flag or reported in write_failed.
using DxfConverter = DxfConversion (*)(FILE* in, FILE* out, FILE* messages, void* context);

// dxf2dat with its conversion step done by convert(in, out, stdout, context): the same opening,
// messages, exits, g_linescnt and result around it.
int32_t dxf2dat_with(const char* dxfpath, const char* middlepath, DxfConverter convert, void* context);

// The conversion of dxf2dat over open streams: reads DXF tokens from in, writes the middle file
// text to out and warnings to messages. Never ends the process and never closes a stream; write
// errors are left in out's error flag. Reads in ahead of the last token it uses.
DxfConversion dxf2dat_stream(FILE* in, FILE* out, FILE* messages);

// One token as a reader's view gives it (pointing into the reader or into spill), with the spill
// of Cap bytes a token that runs over a chunk needs. Valid until the next token of its reader.
template <size_t Cap>
struct TokenView {
    const char* text = nullptr;
    size_t len = 0;
    char spill[Cap];
    // Takes the next token of tokens (a reader with view), cut to Cap - 1 characters. Returns
    // false, the view unchanged, when the input ends first.
    template <class Tokens>
    bool next(Tokens& tokens) {
        return tokens.view(&text, &len, spill, Cap);
    }
};

// Whitespace-separated tokens of an open stream, read in chunks (ChunkReader). Reads ahead, so it
// owns the stream's position for its lifetime.
class DxfTokenReader {
public:
    explicit DxfTokenReader(FILE* in) : chunks_(in, ' ') {}
    DxfTokenReader(const DxfTokenReader&) = delete;
    DxfTokenReader& operator=(const DxfTokenReader&) = delete;

    // Finds the next token, cut to cap - 1 characters (cap >= 1) with the rest of the token
    // passed over, and sets *tok and *len to it (not terminated). *tok points into the reader's
    // own buffer, valid until the next call, or into spill (cap bytes, the caller's) when the
    // token runs over a chunk. A NUL byte in the input is an ordinary character of a token.
    // Returns false when the input (or a read error) ends before a token starts.
    bool view(const char** tok, size_t* len, char* spill, size_t cap);

    // For callers that keep the token (the viewer's readers use view). As view, but stores the
    // token into buf (cap bytes), NUL-terminated; buf stays unchanged when false is returned.
    bool next(char* buf, size_t cap, size_t* len);

private:
    ChunkReader chunks_;
};
