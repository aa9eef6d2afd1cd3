// What the fuzz harnesses share: the memory streams, and the report of a mismatch.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "memory_streams.h"

// Ends the run with a report the fuzzer keeps as a crash, so the input is saved.
[[noreturn]] inline void fuzz_fail(const char* what, const std::string& got, const std::string& want) {
    std::fprintf(stderr, "MISMATCH: %s\n--- got (%zu bytes)\n%s\n--- expected (%zu bytes)\n%s\n", what,
                 got.size(), got.c_str(), want.size(), want.c_str());
    std::abort();
}
