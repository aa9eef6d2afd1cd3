// The settings of the optional looks and framing: their values, and the parsers of a size and a text.
#pragma once
#include <cstddef>
#include <string>

enum class Look { plain, report };
enum class Motion { swing, static_ };
// The report look's colour bar: drawn, left out (a sheet shows one for all its stills), or drawn
// alone on an empty frame (that one bar).
enum class ColourBar { on, off, alone };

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
    char colour_by[kTitleSize] = {};  // the file of face values the report look colours by; empty: none
    char states[kTitleSize] = {};  // the states file played one after another; empty: none
    bool turntable = false;  // the report look turns the view once about the vertical each cycle
    double state_seconds = 0;  // seconds from one state of a history to the next; 0: one pass a cycle
    ColourBar colour_bar = ColourBar::on;
};

// "WIDTHxHEIGHT", decimal digits only, each side from kMinWindowSide to kMaxWindowSide pixels:
// returns true and sets both, else false with both untouched.
bool parse_window(const char* text, int* width, int* height);
constexpr int kMinWindowSide = 16;
constexpr int kMaxWindowSide = 8192;

// The text a title line gives: the rest of the line as written, outer blanks trimmed and one
// pair of enclosing double quotes removed (blanks inside a title are kept).
std::string title_text(const char* rest);

// The message for a refused value, "line N: key ...": names the line, the key and the value;
// the reader prints it after the settings file's path.
std::string refused_value_message(const char* key, long line, const char* value, const char* expected);
