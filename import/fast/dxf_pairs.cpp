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
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool plain_number(const std::string& text, double* value) {
    const std::string t = trimmed(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != t.size()) return false;
    *value = parse_atof(t.data(), t.data() + t.size());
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
    const std::string t = trimmed(text);
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size() || t.size() - i > 15) return false;
    for (size_t k = i; k < t.size(); ++k) {
        if (!is_digit(t[k])) return false;
    }
    *value = std::strtol(t.c_str(), nullptr, 10);
    return true;
}
