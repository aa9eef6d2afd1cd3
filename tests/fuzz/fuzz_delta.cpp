// Fuzz harness for the delta DXF: the bytes before the first form feed are the file before
// deformation, the rest the file after it. makedelta_stream never crashes and writes exactly
// what pairing the tokens by position gives (C library atof and "%.15lf").
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "delta.h"
#include "fuzz_streams.h"

namespace {

bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The tokens of text, each cut to 255 characters.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> all;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && space(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !space(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) all.push_back(text.substr(start, std::min<size_t>(i - start, 255)));
    }
    return all;
}

bool keyword(const std::string& t) {
    return t == "SECTION" || t == "ENTITIES" || t == "3DFACE" || t == "ENDSEC" || t == "EOF";
}

std::string expect(const std::string& before, const std::string& after) {
    const std::vector<std::string> b = tokens(before), a = tokens(after);
    std::string delta;
    for (size_t i = 0; i < b.size() && i < a.size(); i += 2) {
        delta += b[i] + "\n";
        if (i + 1 >= b.size() || i + 1 >= a.size()) break;
        if (keyword(b[i + 1])) {
            delta += b[i + 1] + "\n";
        } else {
            char text[400];
            std::snprintf(text, sizeof text, "%.15lf\n",
                          std::atof(b[i + 1].c_str()) - std::atof(a[i + 1].c_str()));
            delta += text;
        }
    }
    return delta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, '\f', size));
    const size_t before_size = split ? static_cast<size_t>(split - data) : size;
    const uint8_t* after_data = split ? split + 1 : data + size;
    const size_t after_size = size - before_size - (split ? 1 : 0);
    const std::string want = expect(std::string(reinterpret_cast<const char*>(data), before_size),
                                    std::string(reinterpret_cast<const char*>(after_data), after_size));

    // Blanks in front change no token; for odd sizes they move the end of each reader's first
    // 64 KiB chunk into its input, so tokens and their cuts meet a chunk boundary.
    const bool pad = size % 2 == 1;
    const std::string before_text = (pad ? std::string(65536 - before_size % 89, ' ') : "") +
                                    std::string(reinterpret_cast<const char*>(data), before_size);
    const std::string after_text = (pad ? std::string(65536 - after_size % 83, '\n') : "") +
                                   std::string(reinterpret_cast<const char*>(after_data), after_size);
    InputStream before(reinterpret_cast<const uint8_t*>(before_text.data()), before_text.size());
    InputStream after(reinterpret_cast<const uint8_t*>(after_text.data()), after_text.size());
    OutputStream out;
    if (!makedelta_stream(before.get(), after.get(), out.get())) fuzz_fail("write reported failed", "", "");
    const std::string got = out.text();
    if (got != want) fuzz_fail("delta DXF", got, want);
    return 0;
}
