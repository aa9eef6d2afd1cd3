// The settings file: its reader, the fourteen settings and the look keys it holds.
#pragma once
#include <cstdio>
#include <string>

#include "look_settings.h"

// A numeric value that the evaluator refused: its key, the line it stands on (from 1) and the
// value as the evaluator received it. Fixed buffers of the reader's sizes keep conf constant.
struct RejectedSetting {
    char key[32];
    long line;
    char value[1024];
};

class conffile {
public:
    // Constant: conf holds the defaults before any code runs.
    constexpr conffile()
        : nonallaxis_path(nullptr),
          allaxis_path(nullptr),
          cycle_value(0.0),
          angle_x(0.0),
          angle_y(0.0),
          angle_z(0.0),
          positiond_x(0.0),
          positiond_y(0.0),
          positiond_z(0.0),
          deltap_value(1.0),
          scale_value(1.0),
          aviout_value(false),
          avi_end(0.0),
          avi_start(0.0),
          look_settings() {}
    ~conffile();
    conffile(const conffile&) = delete;
    conffile& operator=(const conffile&) = delete;

    // Reads the settings file at path; on "can't open", a bad aviout value, a rejected
    // expression or memory exhaustion it prints the message (if any) and ends with status 1.
    void readfile(const char* path);

    // Reads settings from an open stream without ever ending the process. Returns true when
    // every line was taken; otherwise false, with the message that readfile would print (possibly
    // empty) in *message. A read error of the stream gives false with an empty message (readfile
    // then reports the file as one it can't open).
    bool readstream(FILE* in, std::string* message);

    // After readstream returned false with an empty message for a value the evaluator refused:
    // that value; null otherwise.
    const RejectedSetting* rejected() const;
    // The last line that set cycle, with its value as the evaluator received it; null when no
    // line did (cycle then keeps its default).
    const RejectedSetting* cycle_line() const;
    // The line of the last title cut short because its line was longer than a line holds (0: none
    // was), and the bytes kept: whole UTF-8 characters only.
    long title_cut() const;
    size_t title_bytes_kept() const;

    double cycle() const;
    double angle(const char* axis) const;      // first character 'x', 'y' or 'z'; NaN otherwise
    double positiond(const char* axis) const;  // same selection as angle
    double deltap() const;
    double scale() const;
    bool avioutput() const;
    double avioutputtime(const char* which) const;  // "start" or "end"; NaN otherwise
    // Returns the path owned by this object for "nonallaxis" or "allaxis", or null when unset.
    const char* dxffilepath(const char* which) const;

    // Returns one line "key value" for each of the fourteen keys, in the order of the key table,
    // with the value this object holds: a path as its text (the key alone when the path is
    // unset), aviout as on or off, a number in the fewest digits that read back to it exactly.
    // Then one line for each look key whose value differs from its default.
    std::string effective_settings() const;

    // The look keys and the automatic scale and deltap; defaults when the file names none.
    const LookSettings& look() const;
    // True when the message of the last failed reading belongs on standard error, after the
    // settings file's path.
    bool message_is_diagnostic() const;

private:
    struct keyrule;                   // one row of the key table, in conffile.cpp
    static const keyrule keyrules[];  // every key: the fourteen, then the look keys

    bool takeline(char* line, std::string* message);
    bool ifspace(char c) const;
    const char* cutspace(const char* p) const;
    // Appends c to text (of *length characters, in a buffer of size bytes). Returns false, leaving
    // the text as it was, when the buffer has no room for c and the terminator.
    bool addchar2eol(char* text, size_t* length, size_t size, char c) const;
    bool takepath(char** path, const char* value, std::string* message);
    bool takenumber(const char* key, double* setting, const char* value, std::string* message);
    bool takeswitch(bool* setting, const char* key, const char* value, std::string* message);
    // A number, or automatic (which sets *automatic and leaves 1 as the number).
    bool takenumber_or_automatic(const char* key, double* setting, bool* automatic, const char* value,
                                 std::string* message);
    bool refuse(const char* key, const char* value, const char* expected, std::string* message);

    // Where readstream stands, for the refused value's report.
    long line_number = 0;
    bool value_refused = false;
    RejectedSetting refused = {};
    RejectedSetting cycle_set = {};
    bool diagnostic_message = false;
    // The piece being taken is not the whole line (it filled the line buffer), and where a title
    // was cut to what a line holds: its line and the bytes kept (0: none was).
    bool piece_cut = false;
    long title_cut_line = 0;
    size_t title_kept = 0;

    char* nonallaxis_path;
    char* allaxis_path;
    double cycle_value;
    double angle_x;
    double angle_y;
    double angle_z;
    double positiond_x;
    double positiond_y;
    double positiond_z;
    double deltap_value;
    double scale_value;
    bool aviout_value;
    double avi_end;
    double avi_start;
    LookSettings look_settings;
};

// The viewer's settings; the last of the three global objects, destroyed first.
extern conffile conf;
