// The group code / value pairs of an ASCII DXF file, read line by line through the model files'
// chunk reader.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "chunks.h"

// Reads the pairs of a stream in order. Lines end in LF, with a CR before it dropped; the value
// keeps its other blanks. Reads ahead, so it owns the stream's position for its lifetime.
class DxfPairs {
public:
    explicit DxfPairs(FILE* in) : chunks_(in, '\n') {}
    DxfPairs(const DxfPairs&) = delete;
    DxfPairs& operator=(const DxfPairs&) = delete;

    // Reads the next pair. Returns false at the end of the input, on a read error (ferror of
    // the stream tells), or when the code line is not an integer or a line is longer than
    // kLineMax (malformed() tells).
    bool next();
    int code() const { return code_; }
    // The value line, valid until the next call.
    const std::string& value() const { return value_; }
    bool malformed() const { return malformed_; }
    // The number of the value's line, from 1.
    size_t line() const { return line_; }

    // Longest line taken whole; DXF values are far shorter.
    static constexpr size_t kLineMax = 16 * 1024;

private:
    bool read_line(std::string* text);

    ChunkReader chunks_;
    char spill_[kLineMax + 1];
    std::string code_text_;
    std::string value_;
    int code_ = 0;
    size_t line_ = 0;
    bool malformed_ = false;
};

// Returns whether text, blanks around it allowed, is a plain decimal number (sign, digits with
// at most one point, an exponent), and stores its value. Other forms (inf, nan, hexadecimal,
// underscores) give false.
bool plain_number(const std::string& text, double* value);

// Returns whether text, blanks around it allowed, is a decimal integer, and stores it.
bool plain_integer(const std::string& text, long* value);

// The type of value the library reads for a group code.
enum class ValueType { Real, Integer, Text };
ValueType value_type(int code);

// Returns whether value is of the plain form its code's type takes (as plain_typed_value) and
// stores a real code's number in *real, an integer code's in *whole.
bool typed_value(int code, const std::string& value, double* real, long* whole);

// Returns whether the value of a pair is of the plain form its code's type takes (a finite
// plain number for real codes, a plain integer for integer codes; any text for the others), so
// the library reads it alike.
bool plain_typed_value(int code, const std::string& value);

// Returns text without the blanks around it.
std::string trimmed(const std::string& text);
