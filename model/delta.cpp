// Delta DXF: pairs the tokens of the DXF files before and after deformation by position and
// writes the group codes and keywords of the first with every other value replaced by the
// difference of the two.
#include "delta.h"

#include <cstdlib>
#include <cstring>

#include "dxf2dat.h"
#include "numtext.h"

namespace {

constexpr size_t kTokenCap = 256;

// The delta text, collected in a fixed buffer and written in large blocks.
class DeltaWriter {
public:
    explicit DeltaWriter(FILE* out) : out_(out) {}
    DeltaWriter(const DeltaWriter&) = delete;
    DeltaWriter& operator=(const DeltaWriter&) = delete;
    void line(const char* text, size_t len);
    void number(double v);
    void flush();

private:
    void make_room(size_t n) {
        if (kCap - used_ < n) flush();
    }
    static constexpr size_t kCap = 64 * 1024;
    FILE* out_;
    size_t used_ = 0;
    char buf_[kCap];
};

bool is_keyword(const char* tok, size_t len);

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
    DeltaWriter writer(out);
    char bspill[kTokenCap];
    char aspill[kTokenCap];
    const char* b = nullptr;
    const char* a = nullptr;
    size_t blen = 0;
    size_t alen = 0;
    // Each view lasts until the next token of its own file is read.
    for (;;) {
        if (!from.view(&b, &blen, bspill, sizeof bspill)) break;
        if (!to.view(&a, &alen, aspill, sizeof aspill)) break;
        writer.line(b, blen);
        if (!from.view(&b, &blen, bspill, sizeof bspill)) break;
        if (!to.view(&a, &alen, aspill, sizeof aspill)) break;
        if (is_keyword(b, blen)) {
            writer.line(b, blen);
        } else {
            writer.number(parse_atof(b, b + blen) - parse_atof(a, a + alen));
        }
    }
    writer.flush();
    return std::ferror(out) == 0;
}

namespace {

void DeltaWriter::line(const char* text, size_t len) {
    make_room(len + 1);
    std::memcpy(buf_ + used_, text, len);
    used_ += len;
    buf_[used_++] = '\n';
}

void DeltaWriter::number(double v) {
    make_room(kFixed15Max + 1);
    used_ += format_fixed15(v, buf_ + used_);
    buf_[used_++] = '\n';
}

void DeltaWriter::flush() {
    if (used_ > 0) fwrite_unlocked(buf_, 1, used_, out_);
    used_ = 0;
}

template <size_t N>
bool is_word(const char* tok, size_t len, const char (&word)[N]) {
    return len == N - 1 && std::memcmp(tok, word, N - 1) == 0;
}

// Whole token, case-sensitive; a NUL inside the token makes it no keyword.
bool is_keyword(const char* tok, size_t len) {
    return is_word(tok, len, "SECTION") || is_word(tok, len, "ENTITIES") || is_word(tok, len, "3DFACE") ||
           is_word(tok, len, "ENDSEC") || is_word(tok, len, "EOF");
}

}  // namespace
