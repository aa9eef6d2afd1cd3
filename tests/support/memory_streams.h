// Streams over memory for the tests and the fuzz harnesses: bytes as an input stream, and an
// output stream whose bytes are collected into a string.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// An input stream over a copy of any bytes, NULs included.
class InputStream {
public:
    explicit InputStream(const std::string& bytes)
        : bytes_(bytes), f_(fmemopen(bytes_.data(), bytes_.size(), "r")) {
        if (!f_) std::abort();
    }
    InputStream(const void* data, size_t size)
        : InputStream(std::string(static_cast<const char*>(data), size)) {}
    ~InputStream() { std::fclose(f_); }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    FILE* get() const { return f_; }

private:
    std::string bytes_;
    FILE* f_;
};

// An output stream; text() returns every byte written so far.
class OutputStream {
public:
    OutputStream() : f_(open_memstream(&buf_, &size_)) {
        if (!f_) std::abort();
    }
    ~OutputStream() {
        std::fclose(f_);
        std::free(buf_);
    }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    FILE* get() const { return f_; }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_ ? buf_ : "", size_);
    }

private:
    char* buf_ = nullptr;
    size_t size_ = 0;
    FILE* f_;
};
