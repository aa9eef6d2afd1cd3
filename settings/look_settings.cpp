// The settings of the optional looks and framing: a pure parser per value and the key lookup.
#include "look_settings.h"

#include <algorithm>
#include <cstring>

bool parse_look(const char* text, Look* out) {
    if (std::strcmp(text, "plain") == 0) return *out = Look::plain, true;
    if (std::strcmp(text, "report") == 0) return *out = Look::report, true;
    return false;
}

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

bool parse_motion(const char* text, Motion* out) {
    if (std::strcmp(text, "swing") == 0) return *out = Motion::swing, true;
    if (std::strcmp(text, "static") == 0) return *out = Motion::static_, true;
    return false;
}

bool parse_on_off(const char* text, bool* out) {
    if (std::strcmp(text, "on") == 0) return *out = true, true;
    if (std::strcmp(text, "off") == 0) return *out = false, true;
    return false;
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

LookKey take_look_key(LookSettings* s, const char* key, const char* value, const char* rest,
                      const char** expected) {
    bool ok;
    if (std::strcmp(key, "look") == 0) {
        ok = parse_look(value, &s->look);
        *expected = "plain or report";
    } else if (std::strcmp(key, "window") == 0) {
        ok = parse_window(value, &s->window_width, &s->window_height);
        *expected = "WIDTHxHEIGHT, each side 16 to 8192 pixels";
    } else if (std::strcmp(key, "motion") == 0) {
        ok = parse_motion(value, &s->motion);
        *expected = "swing or static";
    } else if (std::strcmp(key, "ghost") == 0) {
        ok = parse_on_off(value, &s->ghost);
        *expected = "on or off";
    } else if (std::strcmp(key, "edges") == 0) {
        ok = parse_on_off(value, &s->edges);
        *expected = "on or off";
    } else if (std::strcmp(key, "title") == 0) {
        const std::string title = title_text(rest);
        const size_t length = std::min(title.size(), kTitleSize - 1);
        std::memcpy(s->title, title.data(), length);
        s->title[length] = '\0';
        ok = true;
    } else {
        return LookKey::not_a_look_key;
    }
    return ok ? LookKey::taken : LookKey::refused;
}

std::string look_settings_lines(const LookSettings& s) {
    std::string lines;
    if (s.look == Look::report) lines += "look report\n";
    if (s.window_width > 0)
        lines += "window " + std::to_string(s.window_width) + "x" + std::to_string(s.window_height) + "\n";
    if (s.motion == Motion::static_) lines += "motion static\n";
    if (s.title[0] != '\0') lines += std::string("title ") + s.title + "\n";
    if (s.ghost) lines += "ghost on\n";
    if (!s.edges) lines += "edges off\n";
    return lines;
}

std::string refused_value_message(const char* key, long line, const char* value, const char* expected) {
    return "line " + std::to_string(line) + ": key " + key + " does not take the value '" +
           value + "' (" + expected + ")\n";
}
