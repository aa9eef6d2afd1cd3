// The settings of the optional looks and framing: the parsers of the values that are no words.
#include "look_settings.h"

#include <cstring>

// Reads the decimal digits at *p into *side, stopping at the first other character; false when
// there are none or the number leaves the allowed range.
static bool window_side(const char** p, int* side) {
    long value = 0;
    const char* start = *p;
    for (; **p >= '0' && **p <= '9'; ++*p) {
        value = value * 10 + (**p - '0');
        if (value > kMaxWindowSide) return false;
    }
    if (*p == start || value < kMinWindowSide) return false;
    *side = static_cast<int>(value);
    return true;
}

bool parse_window(const char* text, int* width, int* height) {
    int w = 0, h = 0;
    const char* p = text;
    if (!window_side(&p, &w) || *p++ != 'x' || !window_side(&p, &h) || *p != '\0') return false;
    *width = w;
    *height = h;
    return true;
}

std::string title_text(const char* rest) {
    std::string t(rest);
    const char* blanks = " \t\r\n";
    const size_t first = t.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    t = t.substr(first, t.find_last_not_of(blanks) - first + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

std::string refused_value_message(const char* key, long line, const char* value, const char* expected) {
    return "line " + std::to_string(line) + ": key " + key + " does not take the value '" +
           value + "' (" + expected + ")\n";
}
