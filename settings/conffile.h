// The settings file: its reader and the fourteen settings it holds.
#pragma once
#include <cstdio>
#include <string>

// A numeric value that the evaluator refused: its key, the line it stands on (from 1) and the
// value as the evaluator received it.
struct RejectedSetting {
    std::string key;
    long line = 0;
    std::string value;
};

class conffile {
public:
    conffile();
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

    double cycle() const;
    double angle(const char* axis) const;      // first character 'x', 'y' or 'z'; NaN otherwise
    double positiond(const char* axis) const;  // same selection as angle
    double deltap() const;
    double scale() const;
    bool avioutput() const;
    double avioutputtime(const char* which) const;  // "start" or "end"; NaN otherwise
    // Returns the path owned by this object for "nonallaxis" or "allaxis", or null when unset.
    const char* dxffilepath(const char* which) const;

private:
    bool takeline(char* line, std::string* message);
    bool ifspace(char c) const;
    const char* cutspace(const char* p) const;
    // Appends c to text (of *length characters, in a buffer of size bytes). Returns false, leaving
    // the text as it was, when the buffer has no room for c and the terminator.
    bool addchar2eol(char* text, size_t* length, size_t size, char c) const;
    bool takepath(char** path, const char* value, std::string* message);
    bool takenumber(double* setting, const char* value, std::string* message);

    // Where readstream stands, for the refused value's report.
    long line_number = 0;
    std::string line_key;
    bool value_refused = false;
    RejectedSetting refused;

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
};

extern conffile conf;
