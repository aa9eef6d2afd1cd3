// Line-pair reading of ASCII DXF files for the importer's fast reader.
#include "dxf_pairs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "numtext.h"

namespace {

// A carriage return counts as blank, so trimming also removes any left beside the text.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in(int code, int first, int last) { return code >= first && code <= last; }

// The codes whose values the library reads as numbers.
bool real_code(int code) {
    return in(code, 10, 59) || in(code, 110, 149) || in(code, 210, 239) || in(code, 460, 469) ||
           in(code, 1010, 1059);
}

// Codes in neither table, such as 100, count as text.
bool integer_code(int code) {
    return in(code, 60, 79) || in(code, 90, 99) || in(code, 160, 179) || in(code, 270, 299) ||
           in(code, 370, 389) || in(code, 400, 409) || in(code, 420, 459) || in(code, 1060, 1071);
}

// Narrows [*begin, *end) to the text without the blanks around it.
void trim(const char** begin, const char** end) {
    while (*begin < *end && is_blank(**begin)) ++*begin;
    while (*end > *begin && is_blank((*end)[-1])) --*end;
}

}  // namespace

// Input ending before a code line is a normal end, but a code line without its value line sets
// malformed_.
bool DxfPairs::next() {
    if (!read_line(&code_text_)) return false;
    long code = 0;
    // The range check also keeps the narrowing to int below lossless.
    if (!plain_integer(code_text_, &code) || code < 0 || code > 1071) {
        malformed_ = true;
        return false;
    }
    code_ = static_cast<int>(code);
    if (!read_line(&value_)) {
        malformed_ = true;
        return false;
    }
    return true;
}

// A line that ends inside the chunk is copied straight from it; one that reaches the chunk's end
// is gathered in spill_. A last line without a line feed still counts as a line.
bool DxfPairs::read_line(std::string* text) {
    const unsigned char* start = chunks_.cur();
    if (start == chunks_.end()) {
        if (!chunks_.refill()) return false;
        start = chunks_.cur();
    }
    // The sentinel after the chunk's data is a line feed, so the search always stops there.
    auto line_end = [this](const unsigned char* p) {
        return static_cast<const unsigned char*>(std::memchr(p, '\n', chunks_.end() - p + 1));
    };
    const unsigned char* end = line_end(start);
    // A hit at chunks_.end() is the sentinel, not a line feed of the file.
    if (end < chunks_.end()) {
        text->assign(reinterpret_cast<const char*>(start), end - start);
        chunks_.skip_to(end + 1);
    } else {
        // spill_ has one byte more than kLineMax, so a full buffer means the line is too long,
        // while 16384 bytes still pass.
        const size_t n = chunks_.spill_run(start, line_end, spill_, sizeof spill_);
        if (n == sizeof spill_) malformed_ = true;
        text->assign(spill_, n);
        // Steps over the line feed; at the end of the input there is none to skip.
        if (chunks_.cur() != chunks_.end()) chunks_.skip_to(chunks_.cur() + 1);
    }
    if (!text->empty() && text->back() == '\r') text->pop_back();
    ++line_;
    return !malformed_;
}

std::string trimmed(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    trim(&begin, &end);
    return std::string(begin, end);
}

// Checks the whole form by hand before converting, so parse_atof only sees text of that form. "5."
// and ".5" pass, while "." and "1e" do not.
bool plain_number(const std::string& text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    trim(&begin, &end);
    const char* p = begin;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    size_t digits = 0;
    while (p < end && is_digit(*p)) ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        size_t exponent = 0;
        while (p < end && is_digit(*p)) ++p, ++exponent;
        if (exponent == 0) return false;
    }
    // Anything left over, as in "1.5x" or "1 2", rejects the text.
    if (p != end) return false;
    *value = parse_atof(begin, end);
    return true;
}

ValueType value_type(int code) {
    if (real_code(code)) return ValueType::Real;
    return integer_code(code) ? ValueType::Integer : ValueType::Text;
}

// Only the output matching the code's type is written; a text code leaves both untouched.
bool typed_value(int code, const std::string& value, double* real, long* whole) {
    switch (value_type(code)) {
    case ValueType::Real:
        // The accepted form sets no limit on the exponent, so finiteness is tested separately.
        return plain_number(value, real) && std::isfinite(*real);
    case ValueType::Integer:
        return plain_integer(value, whole);
    case ValueType::Text:
        break;
    }
    return true;
}

bool plain_typed_value(int code, const std::string& value) {
    double real = 0;
    long whole = 0;
    return typed_value(code, value, &real, &whole);
}

bool plain_integer(const std::string& text, long* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    trim(&begin, &end);
    const char* p = (begin < end && (*begin == '+' || *begin == '-')) ? begin + 1 : begin;
    // Refuses empty text and a lone sign, which also makes reading *begin below valid. At most 15
    // digits, leading zeros included, keep v within a 64-bit long.
    if (p == end || end - p > 15) return false;
    long v = 0;
    for (const char* d = p; d < end; ++d) {
        if (!is_digit(*d)) return false;
        // For "-42", v goes 4, then 42, and the sign is applied at the end.
        v = v * 10 + (*d - '0');
    }
    *value = *begin == '-' ? -v : v;
    return true;
}
