// Delta DXF: pairs the tokens of the DXF files before and after deformation by position and
// writes the group codes and keywords of the first with every other value replaced by the
// difference of the two.
#include "delta.h"

#include <cstdlib>
#include <cstring>

#include "chunks.h"
#include "dxf2dat.h"
#include "numtext.h"

namespace {

constexpr size_t kTokenCap = 256;

bool is_keyword(const char* tok, size_t len);
void put_line(BlockWriter& writer, const char* text, size_t len);
void put_number(BlockWriter& writer, double v);

}  // namespace

void makedelta(const char* beforepath, const char* afterpath, const char* outpath) {
    auto plain = [](FILE* before, FILE* after, FILE* out, void*) { return makedelta_stream(before, after, out); };
    makedelta_with(beforepath, afterpath, outpath, plain, nullptr);
}

void makedelta_with(const char* beforepath, const char* afterpath, const char* outpath, DeltaMaker make,
                    void* context) {
    FILE* before = open_model_input(beforepath);
    if (!before) {
        std::fputs("変形前ファイルが開けません", stdout);
        std::exit(1);
    }
    FILE* after = open_model_input(afterpath);
    if (!after) {
        std::fclose(before);
        std::fputs("変形後ファイルが開けません", stdout);
        std::exit(1);
    }
    FILE* out = outpath ? std::fopen(outpath, "w") : nullptr;
    if (!out) {
        std::fclose(before);
        std::fclose(after);
        std::fputs("差分出力先ファイルが開けません", stdout);
        std::exit(1);
    }
    bool written = make(before, after, out, context);
    std::fclose(before);
    std::fclose(after);
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        // A cut delta would pass for a model with fewer faces; stop as if it could not be created.
        std::fputs("差分出力先ファイルが開けません", stdout);
        std::exit(1);
    }
}

bool makedelta_stream(FILE* before, FILE* after, FILE* out) {
    DxfTokenReader from(before);
    DxfTokenReader to(after);
    BlockWriter writer(out);
    makedelta_tokens(from, to, writer);
    writer.flush();
    return std::ferror(out) == 0;
}

void makedelta_tokens(DxfTokenReader& from, DxfTokenReader& to, BlockWriter& writer) {
    TokenView<kTokenCap> b;
    TokenView<kTokenCap> a;
    // Each view lasts until the next token of its own file is read.
    for (;;) {
        if (!b.next(from) || !a.next(to)) break;
        put_line(writer, b.text, b.len);
        if (!b.next(from) || !a.next(to)) break;
        if (is_keyword(b.text, b.len)) {
            put_line(writer, b.text, b.len);
        } else {
            put_number(writer, parse_atof(b.text, b.text + b.len) - parse_atof(a.text, a.text + a.len));
        }
    }
}

namespace {

// A token, then the line feed. Tokens are cut to kTokenCap - 1 bytes, far below a block.
void put_line(BlockWriter& writer, const char* text, size_t len) {
    char* p = writer.room(len + 1);
    std::memcpy(p, text, len);
    p[len] = '\n';
    writer.wrote(len + 1);
}

void put_number(BlockWriter& writer, double v) {
    char* p = writer.room(kFixed15Max + 1);
    const size_t n = format_fixed15(v, p);
    p[n] = '\n';
    writer.wrote(n + 1);
}

// Whole token, case-sensitive; a NUL inside the token makes it no keyword.
bool is_keyword(const char* tok, size_t len) {
    return is_word(tok, len, "SECTION") || is_word(tok, len, "ENTITIES") || is_word(tok, len, "3DFACE") ||
           is_word(tok, len, "ENDSEC") || is_word(tok, len, "EOF");
}

}  // namespace
