// Streams for the model file tests (the memory streams, and a long generated input that needs no
// memory of its size) and the fixtures' text.
#pragma once
#include <cstdio>
#include <string>

#include "dxf2dat.h"
#include "memory_streams.h"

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

// The delta DXF text makedelta_stream writes for two DXF texts.
std::string delta_text(const std::string& before, const std::string& after);
