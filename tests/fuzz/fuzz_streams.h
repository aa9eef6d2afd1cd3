// What the fuzz harnesses share: the memory streams, the report of a mismatch, a line splitter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_streams.h"

// Ends the run with a report the fuzzer keeps as a crash, so the input is saved.
[[noreturn]] inline void fuzz_fail(const char* what, const std::string& got, const std::string& want) {
    std::fprintf(stderr, "MISMATCH: %s\n--- got (%zu bytes)\n%s\n--- expected (%zu bytes)\n%s\n", what,
                 got.size(), got.c_str(), want.size(), want.c_str());
    std::abort();
}

// The lines of text without their line feeds; the last one may lack its line feed.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
