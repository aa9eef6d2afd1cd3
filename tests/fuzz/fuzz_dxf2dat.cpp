// Fuzz harness for DXF face extraction: any input converted by dxf2dat_stream never crashes or
// loops, and gives exactly the middle file, warnings and face count of an independent reading of
// the token rules (C library atof and "%.15lf"), also where a token crosses the reader's chunks. The token-at-a-time path of readline and
// atSurface must write the same middle file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dxf2dat.h"
#include "fuzz_streams.h"

namespace {

bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whitespace-separated tokens, each handed out cut to the capacity of the buffer that takes it.
class Tokens {
public:
    explicit Tokens(const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && space(static_cast<unsigned char>(text[i]))) ++i;
            size_t start = i;
            while (i < text.size() && !space(static_cast<unsigned char>(text[i]))) ++i;
            if (i > start) all.push_back(text.substr(start, i - start));
        }
    }
    bool next(size_t cap, std::string* token) {
        if (at == all.size()) return false;
        *token = all[at++].substr(0, cap - 1);
        return true;
    }

private:
    std::vector<std::string> all;
    size_t at = 0;
};

struct Expected {
    std::string middle, messages;
    int32_t faces = 0;
    bool reached_endsec = false;
};

std::string fixed15(double v) {
    char text[400];
    std::snprintf(text, sizeof text, "%.15lf", v);
    return text;
}

// One 3DFACE entity after its type token. Returns false when the input ended inside it.
bool entity(Tokens& tokens, Expected* e) {
    std::vector<double> axis[3];
    const char* warnings[3] = {"fxと文脈中の点番号が一致しません\n", "fyと文脈中の点番号が一致しません\n",
                               "fzと文脈中の点番号が一致しません\n"};
    std::string code, value;
    for (;;) {
        if (!tokens.next(4, &code)) return false;
        if (code == "0") break;
        if (!tokens.next(1024, &value)) return false;
        if (code[0] == '0') continue;
        if (code[0] < '1' || code[0] > '3') return true;  // dropped without a word
        std::vector<double>& values = axis[code[0] - '1'];
        if (std::atoi(code.c_str()) % 10 != static_cast<int>(values.size())) e->messages += warnings[code[0] - '1'];
        values.push_back(std::atof(value.c_str()));
    }
    const size_t n = axis[0].size();
    if (axis[1].size() != n || axis[2].size() != n || n > 4) {
        e->messages += "xyzの座票数が一致しません\n";
        return true;
    }
    e->middle += std::to_string(n) + "\n";
    for (size_t k = 0; k < n; ++k) {
        if (k > 0) e->middle += " ";
        e->middle += fixed15(axis[0][k]) + " " + fixed15(axis[1][k]) + " " + fixed15(axis[2][k]);
    }
    e->middle += "\n";
    ++e->faces;
    return true;
}

Expected expect(const std::string& text) {
    Expected e;
    Tokens tokens(text);
    std::string scan;
    for (int i = 0; i < 5; ++i) {
        if (!tokens.next(1024, &scan)) return e;
    }
    while (scan != "ENDSEC") {
        if (!tokens.next(1024, &scan)) return e;
        if (scan == "3DFACE" && !entity(tokens, &e)) return e;
    }
    e.reached_endsec = true;
    return e;
}

// The conversion as a loop over readline and atSurface; a NUL byte inside a token is invisible
// to that loop's "ENDSEC" test, so only inputs without one come here.
std::string by_tokens(const uint8_t* data, size_t size, int32_t* faces) {
    InputStream in(data, size);
    OutputStream out;
    char scan[1024] = "";
    g_linescnt = 0;
    for (int i = 0; i < 5; ++i) readline(scan, sizeof scan, in.get());
    while (std::strcmp(scan, "ENDSEC") != 0 && !std::feof(in.get())) atSurface(in.get(), out.get(), scan);
    *faces = g_linescnt;
    return out.text();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // atSurface prints its warnings on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Expected e = expect(text);

    // Blanks in front change no token; for odd sizes they move the end of the reader's first
    // 64 KiB chunk into the input, so tokens and their cuts meet a chunk boundary.
    const std::string padded = (size % 2 == 1 ? std::string(65536 - size % 89, ' ') : "") + text;
    InputStream in(reinterpret_cast<const uint8_t*>(padded.data()), padded.size());
    OutputStream out, messages;
    const DxfConversion got = dxf2dat_stream(in.get(), out.get(), messages.get());
    const std::string middle = out.text();
    if (middle != e.middle) fuzz_fail("middle file", middle, e.middle);
    if (messages.text() != e.messages) fuzz_fail("warnings", messages.text(), e.messages);
    if (got.faces != e.faces) fuzz_fail("face count", std::to_string(got.faces), std::to_string(e.faces));
    if (got.reached_endsec != e.reached_endsec) fuzz_fail("ENDSEC reached", std::to_string(got.reached_endsec), "");

    if (std::memchr(data, '\0', size) != nullptr) return 0;
    int32_t faces = 0;
    const std::string stepwise = by_tokens(data, size, &faces);
    if (stepwise != e.middle) fuzz_fail("middle file through atSurface", stepwise, e.middle);
    if (faces != e.faces) fuzz_fail("g_linescnt after atSurface", std::to_string(faces), std::to_string(e.faces));
    return 0;
}
