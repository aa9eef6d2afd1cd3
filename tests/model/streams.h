// Streams for the model file tests: text as an input stream, an output stream collected into a
// string, and a long generated input that needs no memory of its size.
#pragma once
#include <cstdio>
#include <string>

#include "dxf2dat.h"

// An input stream over a copy of any bytes, NULs included.
class InputStream {
public:
    explicit InputStream(const std::string& bytes);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    FILE* get() const { return f_; }

private:
    FILE* f_;
};

// An output stream whose bytes text() returns.
class OutputStream {
public:
    OutputStream();
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    FILE* get() const { return f_; }
    std::string text();

private:
    FILE* f_;
    char* buf_ = nullptr;
    size_t size_ = 0;
};

// An input stream of head, then fill_len copies of fill, then tail, generated as it is read.
FILE* open_generated(const std::string& head, char fill, size_t fill_len, const std::string& tail);

// The text of a file of the test data folder (tests/data/model/<name>).
std::string model_fixture(const std::string& name);

// The given words, each followed by a line feed.
std::string tokens_per_line(const std::string& words);

// What the face extraction over streams made of a DXF text.
struct Converted {
    std::string middle;
    std::string messages;
    DxfConversion result;
};
Converted convert(const std::string& dxf);
