// Line-pair reading of ASCII DXF files for the importer's fast reader.
#include "dxf_pairs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "numtext.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in(int code, int first, int last) { return code >= first && code <= last; }

// The codes whose values the library reads as numbers.
bool real_code(int code) {
    return in(code, 10, 59) || in(code, 110, 149) || in(code, 210, 239) || in(code, 460, 469) ||
           in(code, 1010, 1059);
}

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

bool DxfPairs::next() {
    if (!read_line(&code_text_)) return false;
    long code = 0;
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

bool DxfPairs::read_line(std::string* text) {
    text->clear();
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (text->empty()) return false;
            break;
        }
        const char* start = chunk_ + pos_;
        const void* newline = std::memchr(start, '\n', end_ - pos_);
        if (newline) {
            const size_t n = static_cast<const char*>(newline) - start;
            text->append(start, n);
            pos_ += n + 1;
            break;
        }
        text->append(start, end_ - pos_);
        pos_ = end_;
    }
    if (!text->empty() && text->back() == '\r') text->pop_back();
    ++line_;
    return true;
}

bool DxfPairs::refill() {
    pos_ = 0;
    end_ = std::fread(chunk_, 1, kChunk, in_);
    return end_ > 0;
}

std::string trimmed(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    trim(&begin, &end);
    return std::string(begin, end);
}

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
    if (p != end) return false;
    *value = parse_atof(begin, end);
    return true;
}

bool plain_typed_value(int code, const std::string& value) {
    if (real_code(code)) {
        double v = 0;
        return plain_number(value, &v) && std::isfinite(v);
    }
    long v = 0;
    return !integer_code(code) || plain_integer(value, &v);
}

bool plain_integer(const std::string& text, long* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    trim(&begin, &end);
    const char* p = (begin < end && (*begin == '+' || *begin == '-')) ? begin + 1 : begin;
    if (p == end || end - p > 15) return false;
    long v = 0;
    for (const char* d = p; d < end; ++d) {
        if (!is_digit(*d)) return false;
        v = v * 10 + (*d - '0');
    }
    *value = *begin == '-' ? -v : v;
    return true;
}
