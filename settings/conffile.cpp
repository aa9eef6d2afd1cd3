// The settings file: reading its key and value lines into the fourteen settings, and handing them
// out. The global conf is defined with the other global objects.
#include "conffile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calc.h"
#include "myutil.h"

namespace {

constexpr size_t kLineSize = 1024;
constexpr size_t kKeySize = 32;
constexpr size_t kValueSize = 1024;

// The one line printed when memory cannot be had: the error record's message when it holds one.
std::string nomemory_message() {
    const char* recorded = get_utilerrer();
    return std::string(recorded != nullptr ? recorded : "Can't create memory buffer") + "\n";
}

}  // namespace

conffile::conffile()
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
      line_number(0),
      diagnostic_message(false) {}

conffile::~conffile() {
    std::free(nonallaxis_path);
    std::free(allaxis_path);
}

void conffile::readfile(const char* path) {
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        std::printf("can't open %s\n", path);
        std::exit(1);
    }
    bool taken;
    bool unreadable;
    {
        std::string message;
        taken = readstream(in, &message);
        unreadable = std::ferror(in) != 0;
        if (!taken && !unreadable)
            std::fwrite(message.data(), 1, message.size(), diagnostic_message ? stderr : stdout);
    }
    std::fclose(in);
    // A path that opens but cannot be read, such as a folder, is a file that can't be opened.
    if (unreadable) std::printf("can't open %s\n", path);
    if (!taken || unreadable) std::exit(1);
}

bool conffile::readstream(FILE* in, std::string* message) {
    message->clear();
    diagnostic_message = false;
    line_number = 0;
    char line[kLineSize];
    bool line_start = true;
    // A line longer than the buffer arrives in pieces, each taken as a line of its own; messages
    // count the lines of the file.
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (line_start) ++line_number;
        line_start = std::strchr(line, '\n') != nullptr;
        if (!takeline(line, message)) return false;
    }
    return std::ferror(in) == 0;
}

// Takes one line (a NUL in it ends it). Returns false with the message to print when the line
// stops the reading.
bool conffile::takeline(char* line, std::string* message) {
    char key[kKeySize] = "";
    char value[kValueSize] = "";
    size_t key_length = 0;
    size_t value_length = 0;

    del_linefeed(line);
    char* comment = std::strrchr(line, '#');
    if (comment != nullptr) *comment = '\0';

    const char* p = cutspace(line);
    if (*p == '\0') return true;
    // A key too long for its buffer names none of the settings.
    bool key_fits = true;
    for (; *p != '\0' && !ifspace(*p); ++p) {
        if (!addchar2eol(key, &key_length, sizeof key, *p)) key_fits = false;
    }
    p = cutspace(p);
    const char* rest = p;
    bool quoted = false;
    for (; *p != '\0'; ++p) {
        if (*p == '"') {
            quoted = switchflg(quoted);
            continue;
        }
        if (ifspace(*p) && !quoted) continue;
        addchar2eol(value, &value_length, sizeof value, *p);  // never fuller than the line
    }
    if (!key_fits) return true;

    const char* expected = "";
    switch (take_look_key(&look_settings, key, value, rest, &expected)) {
    case LookKey::taken: return true;
    case LookKey::refused: return refuse(key, value, expected, message);
    case LookKey::not_a_look_key: break;
    }

    if (std::strcmp(key, "dxf_nonallaxis") == 0) return takepath(&nonallaxis_path, value, message);
    if (std::strcmp(key, "dxf_allaxis") == 0) return takepath(&allaxis_path, value, message);
    if (std::strcmp(key, "cycle") == 0) return takenumber(&cycle_value, value, message);
    if (std::strcmp(key, "angle_x") == 0) return takenumber(&angle_x, value, message);
    if (std::strcmp(key, "angle_y") == 0) return takenumber(&angle_y, value, message);
    if (std::strcmp(key, "angle_z") == 0) return takenumber(&angle_z, value, message);
    double* shift = nullptr;
    if (std::strcmp(key, "positiond_x") == 0) shift = &positiond_x;
    if (std::strcmp(key, "positiond_y") == 0) shift = &positiond_y;
    if (std::strcmp(key, "positiond_z") == 0) shift = &positiond_z;
    if (shift != nullptr) {
        if (std::strcmp(value, "automatic") != 0) return takenumber(shift, value, message);
        *shift = 0.0;
        return true;
    }
    if (std::strcmp(key, "deltap") == 0)
        return takenumber_or_automatic(&deltap_value, &look_settings.deltap_automatic, value, message);
    if (std::strcmp(key, "scale") == 0)
        return takenumber_or_automatic(&scale_value, &look_settings.scale_automatic, value, message);
    if (std::strcmp(key, "aviout") == 0) {
        if (std::strcmp(value, "on") == 0) {
            aviout_value = true;
        } else if (std::strcmp(value, "off") == 0) {
            aviout_value = false;
        } else {
            *message = std::string("`") + key + " " + value + "` is NOT FOUND.\n";
            return false;
        }
        return true;
    }
    if (std::strcmp(key, "avi_start") == 0) return takenumber(&avi_start, value, message);
    if (std::strcmp(key, "avi_end") == 0) return takenumber(&avi_end, value, message);
    return true;
}

bool conffile::ifspace(char c) const { return c == ' ' || c == '\t'; }

const char* conffile::cutspace(const char* p) const {
    while (ifspace(*p)) ++p;
    return p;
}

bool conffile::addchar2eol(char* text, size_t* length, size_t size, char c) const {
    if (*length + 1 >= size) return false;
    text[(*length)++] = c;
    text[*length] = '\0';
    return true;
}

bool conffile::takepath(char** path, const char* value, std::string* message) {
    const size_t length = std::strlen(value);
    char* copy = create_strbuf(static_cast<int>(length + 1));
    if (copy == nullptr) {
        *message = nomemory_message();
        return false;
    }
    std::memcpy(copy, value, length + 1);
    std::free(*path);
    *path = copy;
    return true;
}

bool conffile::takenumber(double* setting, const char* value, std::string* message) {
    bool nomemory = false;
    if (calc.tryflont(value, setting, &nomemory)) return true;
    if (nomemory) *message = nomemory_message();
    return false;
}

bool conffile::takenumber_or_automatic(double* setting, bool* automatic, const char* value,
                                       std::string* message) {
    *automatic = std::strcmp(value, "automatic") == 0;
    if (!*automatic) return takenumber(setting, value, message);
    *setting = 1.0;
    return true;
}

bool conffile::refuse(const char* key, const char* value, const char* expected, std::string* message) {
    *message = refused_value_message(key, line_number, value, expected);
    diagnostic_message = true;
    return false;
}

double conffile::cycle() const { return cycle_value; }

double conffile::angle(const char* axis) const {
    switch (axis[0]) {
        case 'x': return angle_x;
        case 'y': return angle_y;
        case 'z': return angle_z;
        default: return NAN;
    }
}

double conffile::positiond(const char* axis) const {
    switch (axis[0]) {
        case 'x': return positiond_x;
        case 'y': return positiond_y;
        case 'z': return positiond_z;
        default: return NAN;
    }
}

double conffile::deltap() const { return deltap_value; }

double conffile::scale() const { return scale_value; }

bool conffile::avioutput() const { return aviout_value; }

double conffile::avioutputtime(const char* which) const {
    if (std::strcmp(which, "start") == 0) return avi_start;
    if (std::strcmp(which, "end") == 0) return avi_end;
    return NAN;
}

const char* conffile::dxffilepath(const char* which) const {
    if (std::strcmp(which, "nonallaxis") == 0) return nonallaxis_path;
    if (std::strcmp(which, "allaxis") == 0) return allaxis_path;
    return nullptr;
}

const LookSettings& conffile::look() const { return look_settings; }

bool conffile::message_is_diagnostic() const { return diagnostic_message; }
