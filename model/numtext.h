// Number text of the model files: atof's value of a token and "%.15lf" of a double, fast and exact.
#pragma once
#include <cstddef>

// Longest text format_fixed15 writes: sign, 309 integer digits, '.', 15 decimals.
constexpr size_t kFixed15Max = 1 + 309 + 1 + 15;

// Returns exactly what atof gives for the text [begin, end) in the C locale, bit for bit (leading
// whitespace skipped, the longest leading number, 0 when there is none; hexadecimal, inf and nan
// forms included), whatever the process locale. The text needs no terminator, may hold NUL bytes
// (the number ends there) and may be of any length; nothing is read outside it. Thread-safe, no
// allocation.
double parse_atof(const char* begin, const char* end);

// For a text of digits with at most one '.' and an optional leading sign, at least one digit and
// nothing else, stores what parse_atof gives for it and returns true; false for any other text,
// *value untouched.
bool parse_plain_decimal(const char* begin, const char* end, double* value);

// Writes v as printf("%.15lf", v) would in the C locale into out (room for kFixed15Max bytes, no
// terminator written; bytes past the returned length are left alone). Returns the number of bytes
// written. Thread-safe, no allocation.
size_t format_fixed15(double v, char* out);

// format_fixed15, and stores in *read_back what parse_atof gives for the text written, without
// reading it: the value a middle file or a delta DXF holds once written and read again.
size_t format_fixed15_read_back(double v, char* out, double* read_back);
