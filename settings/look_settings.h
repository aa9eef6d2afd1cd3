// The settings of the optional looks and framing: their values and a pure parser per value.
#pragma once
#include <cstddef>
#include <string>

enum class Look { plain, report };
enum class Motion { swing, static_ };

constexpr size_t kTitleSize = 1024;  // a settings line's length and its end

// Values of the look keys; the defaults leave the specified drawing and clock untouched. A
// literal type, so that conf holds its defaults before any code runs.
struct LookSettings {
    Look look = Look::plain;
    int window_width = 0;   // 0: no window key, the window opens at GLUT's default size
    int window_height = 0;
    bool scale_automatic = false;
    bool deltap_automatic = false;
    Motion motion = Motion::swing;
    char title[kTitleSize] = {};
    bool ghost = false;
    bool edges = true;
};

// Each parser returns true and sets *out when text is one of its values, else false with *out
// untouched.
bool parse_look(const char* text, Look* out);
// "WIDTHxHEIGHT", decimal digits only, each side from kMinWindowSide to kMaxWindowSide pixels.
bool parse_window(const char* text, int* width, int* height);
bool parse_motion(const char* text, Motion* out);
bool parse_on_off(const char* text, bool* out);
constexpr int kMinWindowSide = 16;
constexpr int kMaxWindowSide = 8192;

// The text a title line gives: the rest of the line as written, outer blanks trimmed and one
// pair of enclosing double quotes removed (blanks inside a title are kept).
std::string title_text(const char* rest);

enum class LookKey { not_a_look_key, taken, refused };

// Takes the line "key value" when key is one of the look keys (look, window, motion, title,
// ghost, edges). rest is the line after the key as written, for the title. On refused,
// *expected names the accepted values.
LookKey take_look_key(LookSettings* settings, const char* key, const char* value, const char* rest,
                      const char** expected);

// Returns one line "key value" for each look key whose value differs from its default.
std::string look_settings_lines(const LookSettings& settings);

// The message for a refused value, "line N: key ...": names the line, the key and the value;
// the reader prints it after the settings file's path.
std::string refused_value_message(const char* key, long line, const char* value, const char* expected);
