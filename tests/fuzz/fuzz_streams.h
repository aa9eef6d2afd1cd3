// Streams for the fuzz harnesses: the fuzzer's bytes as an input stream, and output streams whose
// bytes are collected into a string.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// An input stream over bytes that stay the caller's for the stream's lifetime; NULs included.
class BytesIn {
public:
    BytesIn(const uint8_t* data, size_t size)
        : f_(fmemopen(const_cast<uint8_t*>(data), size, "r")) {
        if (!f_) std::abort();
    }
    ~BytesIn() { std::fclose(f_); }
    BytesIn(const BytesIn&) = delete;
    BytesIn& operator=(const BytesIn&) = delete;
    FILE* get() const { return f_; }

private:
    FILE* f_;
};

// An output stream; text() closes it and returns every byte written.
class BytesOut {
public:
    BytesOut() : f_(open_memstream(&buf_, &size_)) {
        if (!f_) std::abort();
    }
    ~BytesOut() {
        if (f_) std::fclose(f_);
        std::free(buf_);
    }
    BytesOut(const BytesOut&) = delete;
    BytesOut& operator=(const BytesOut&) = delete;
    FILE* get() const { return f_; }
    std::string text() {
        if (f_) {
            std::fclose(f_);
            f_ = nullptr;
        }
        return std::string(buf_ ? buf_ : "", size_);
    }

private:
    char* buf_ = nullptr;
    size_t size_ = 0;
    FILE* f_;
};

// Ends the run with a report the fuzzer keeps as a crash, so the input is saved.
[[noreturn]] inline void fuzz_fail(const char* what, const std::string& got, const std::string& want) {
    std::fprintf(stderr, "MISMATCH: %s\n--- got (%zu bytes)\n%s\n--- expected (%zu bytes)\n%s\n", what,
                 got.size(), got.c_str(), want.size(), want.c_str());
    std::abort();
}
