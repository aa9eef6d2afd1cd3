// The settings file: reading its key and value lines through the one key table, and handing them
// out; the global conf.
#include "conffile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "calc.h"
#include "myutil.h"
#include "size_limit.h"

namespace {

constexpr size_t kLineSize = 1024;
constexpr size_t kKeySize = 32;
constexpr size_t kValueSize = 1024;

// The one line printed when memory cannot be had: the error record's message when it holds one.
std::string nomemory_message() {
    const char* recorded = get_utilerrer();
    return std::string(recorded != nullptr ? recorded : "Can't create memory buffer") + "\n";
}

// The shortest decimal text that reads back as value exactly (scripts compute with it), in plain
// notation while the whole part has at most 17 digits. A value below 0.0001 is written with
// decimals too, as %g would give it an exponent that a settings file cannot hold.
std::string exact_text(double value) {
    int whole_digits = 1;
    if (std::isfinite(value) && std::fabs(value) >= 1) {
        whole_digits = std::min(17, static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1);
    }
    char text[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", std::max(digits, whole_digits), value);
        if (std::strtod(text, nullptr) == value) break;
    }
    if (value != 0 && std::fabs(value) < 1e-4 && std::strchr(text, 'e') != nullptr) {
        char plain[64];
        for (int decimals = 5; decimals <= 40; ++decimals) {
            std::snprintf(plain, sizeof plain, "%.*f", decimals, value);
            if (std::strtod(plain, nullptr) == value) return plain;
        }
    }
    return text;
}

// The value for the axis that the first character of axis names; NaN for any other character.
double by_axis(const char* axis, double x, double y, double z) {
    switch (axis[0]) {
        case 'x': return x;
        case 'y': return y;
        case 'z': return z;
        default: return NAN;
    }
}

// Whether the piece fgets just read into line (prefilled with line feeds, see readstream) ended its
// line. fgets writes no NUL but its terminator among the prefill, so the last NUL finds the end of
// the piece even behind a NUL the file holds, on any stream.
bool ends_line(const char* line, size_t size) {
    const void* end = memrchr(line, '\0', size);
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - line);
    return length > 0 && line[length - 1] == '\n';
}

// The longest prefix of text[0, length) that does not end inside a UTF-8 sequence. Bytes that
// are not UTF-8 stay as they are; only a sequence that the cut left incomplete goes.
size_t utf8_whole_length(const char* text, size_t length) {
    size_t start = length;
    while (start > 0 && length - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return length;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t have = length - (start - 1);
    return lead >= 0xC0 && have < needed ? start - 1 : length;
}

}  // namespace

// Destroyed before makefilelist and UtilErrer (see UtilErrer in myutil.cpp).
conffile conf __attribute__((init_priority(3000)));

conffile::~conffile() {
    std::free(nonallaxis_path);
    std::free(allaxis_path);
}

namespace {

// How a key's value is taken and shown. The program's own keys: a path, an expression, an expression
// or "automatic" (as 0, or as a flag of the look settings), on and off. The look keys, shown only
// when they differ from their defaults: one of a few words, a size WIDTHxHEIGHT, the rest of the
// line as text, an expression of seconds above 0.
enum class keykind { path, number, shift, scaled, onoff, word, size, text, seconds };

// A word that a word key takes, and the value it stands for; a list of them ends with a null text.
struct keyword {
    const char* text;
    int value;
};

const keyword kLookWords[] = {{"plain", static_cast<int>(Look::plain)}, {"report", static_cast<int>(Look::report)}, {}};
const keyword kMotionWords[] = {
    {"swing", static_cast<int>(Motion::swing)}, {"static", static_cast<int>(Motion::static_)}, {}};
const keyword kOnOffWords[] = {{"on", 1}, {"off", 0}, {}};
const keyword kColourBarWords[] = {{"on", static_cast<int>(ColourBar::on)},
                                   {"off", static_cast<int>(ColourBar::off)},
                                   {"alone", static_cast<int>(ColourBar::alone)}, {}};

constexpr LookSettings kLookDefaults{};

// "a or b", "a, b or c": the words a refusal names.
std::string word_choice(const keyword* words) {
    std::string text;
    for (const keyword* w = words; w->text != nullptr; ++w) {
        if (w != words) text += w[1].text != nullptr ? ", " : " or ";
        text += w->text;
    }
    return text;
}

std::string size_choice() {
    return "WIDTHxHEIGHT, each side " + std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
           " pixels";
}

}  // namespace

struct conffile::keyrule {
    const char* key;
    keykind kind;
    char* conffile::*path = nullptr;
    double conffile::*number = nullptr;
    bool conffile::*flag = nullptr;
    bool LookSettings::*automatic = nullptr;
    const keyword* words = nullptr;
    int (*word_of)(const LookSettings&) = nullptr;
    void (*set_word)(LookSettings&, int) = nullptr;
    int LookSettings::*width = nullptr;
    int LookSettings::*height = nullptr;
    char (LookSettings::*text)[kTitleSize] = nullptr;
    double LookSettings::*seconds = nullptr;

    // One maker per kind, so that a row names only what its kind uses.
    static constexpr keyrule of_path(const char* key, char* conffile::*path) {
        keyrule r{key, keykind::path};
        r.path = path;
        return r;
    }
    static constexpr keyrule of_number(const char* key, keykind kind, double conffile::*number,
                             bool LookSettings::*automatic = nullptr) {
        keyrule r{key, kind};
        r.number = number;
        r.automatic = automatic;
        return r;
    }
    static constexpr keyrule of_switch(const char* key, bool conffile::*flag) {
        keyrule r{key, keykind::onoff};
        r.flag = flag;
        return r;
    }
    // member is any field of LookSettings that the words' values convert to (an enum or bool).
    template <auto member>
    static constexpr keyrule of_word(const char* key, const keyword* words) {
        keyrule r{key, keykind::word};
        r.words = words;
        r.word_of = [](const LookSettings& s) { return static_cast<int>(s.*member); };
        r.set_word = [](LookSettings& s, int value) {
            s.*member = static_cast<std::remove_reference_t<decltype(s.*member)>>(value);
        };
        return r;
    }
    static constexpr keyrule of_size(const char* key, int LookSettings::*width, int LookSettings::*height) {
        keyrule r{key, keykind::size};
        r.width = width;
        r.height = height;
        return r;
    }
    static constexpr keyrule of_text(const char* key, char (LookSettings::*text)[kTitleSize]) {
        keyrule r{key, keykind::text};
        r.text = text;
        return r;
    }

    static constexpr keyrule of_seconds(const char* key, double LookSettings::*seconds) {
        keyrule r{key, keykind::seconds};
        r.seconds = seconds;
        return r;
    }

    // rest is the line after the key as written, for a text key.
    bool take(conffile& c, const char* value, const char* rest, std::string* message) const {
        LookSettings& look = c.look_settings;
        switch (kind) {
            case keykind::path: return c.takepath(&(c.*path), value, message);
            case keykind::shift:
                if (std::strcmp(value, "automatic") == 0) {
                    c.*number = 0.0;
                    return true;
                }
                return c.takenumber(key, &(c.*number), value, message);
            case keykind::number: return c.takenumber(key, &(c.*number), value, message);
            case keykind::scaled:
                return c.takenumber_or_automatic(key, &(c.*number), &(look.*automatic), value, message);
            case keykind::onoff: return c.takeswitch(&(c.*flag), key, value, message);
            case keykind::word:
                for (const keyword* w = words; w->text != nullptr; ++w) {
                    if (std::strcmp(value, w->text) == 0) return set_word(look, w->value), true;
                }
                return c.refuse(key, value, word_choice(words).c_str(), message);
            case keykind::size:
                if (parse_window(value, &(look.*width), &(look.*height))) return true;
                return c.refuse(key, value, size_choice().c_str(), message);
            case keykind::text: {
                const std::string title = title_text(rest);
                size_t length = std::min(title.size(), kTitleSize - 1);
                // A title cut by the line's length keeps whole characters: a part of one is no text.
                if (length < title.size() || c.piece_cut) {
                    length = utf8_whole_length(title.data(), length);
                    c.title_cut_line = c.line_number;
                    c.title_kept = length;
                }
                std::memcpy(look.*text, title.data(), length);
                (look.*text)[length] = '\0';
                return true;
            }
            case keykind::seconds: {
                double taken = 0;
                bool nomemory = false;
                if (calc.tryflont(value, &taken, &nomemory) && taken > 0 && std::isfinite(taken))
                    return look.*seconds = taken, true;
                if (nomemory) return *message = nomemory_message(), false;
                return c.refuse(key, value, "a number of seconds above 0", message);
            }
        }
        return true;
    }

    // The value as the print-out gives it after the key; null for a look key at its default.
    std::optional<std::string> show(const conffile& c) const {
        const LookSettings& look = c.look_settings;
        switch (kind) {
            case keykind::path: return c.*path != nullptr ? std::string(" ") + c.*path : "";
            case keykind::onoff: return c.*flag ? " on" : " off";
            case keykind::scaled:
                if (look.*automatic) return " automatic";
                return " " + exact_text(c.*number);
            case keykind::number:
            case keykind::shift: return " " + exact_text(c.*number);
            case keykind::word:
                if (word_of(look) == word_of(kLookDefaults)) return std::nullopt;
                for (const keyword* w = words; w->text != nullptr; ++w) {
                    if (w->value == word_of(look)) return std::string(" ") + w->text;
                }
                return std::nullopt;
            case keykind::size:
                if (look.*width == kLookDefaults.*width && look.*height == kLookDefaults.*height) return std::nullopt;
                return " " + std::to_string(look.*width) + "x" + std::to_string(look.*height);
            case keykind::text:
                if (std::strcmp(look.*text, kLookDefaults.*text) == 0) return std::nullopt;
                return std::string(" ") + look.*text;
            case keykind::seconds:
                if (look.*seconds == kLookDefaults.*seconds) return std::nullopt;
                return " " + exact_text(look.*seconds);
        }
        return std::nullopt;
    }
};

// The key table: one row per key, in the order the README lists them and --print-settings prints
// them. The fourteen original keys come first; the look keys follow.
const conffile::keyrule conffile::keyrules[] = {
    keyrule::of_path("dxf_nonallaxis", &conffile::nonallaxis_path),
    keyrule::of_path("dxf_allaxis", &conffile::allaxis_path),
    keyrule::of_number("cycle", keykind::number, &conffile::cycle_value),
    keyrule::of_number("angle_x", keykind::number, &conffile::angle_x),
    keyrule::of_number("angle_y", keykind::number, &conffile::angle_y),
    keyrule::of_number("angle_z", keykind::number, &conffile::angle_z),
    keyrule::of_number("positiond_x", keykind::shift, &conffile::positiond_x),
    keyrule::of_number("positiond_y", keykind::shift, &conffile::positiond_y),
    keyrule::of_number("positiond_z", keykind::shift, &conffile::positiond_z),
    keyrule::of_number("deltap", keykind::scaled, &conffile::deltap_value, &LookSettings::deltap_automatic),
    keyrule::of_number("scale", keykind::scaled, &conffile::scale_value, &LookSettings::scale_automatic),
    keyrule::of_switch("aviout", &conffile::aviout_value),
    keyrule::of_number("avi_start", keykind::number, &conffile::avi_start),
    keyrule::of_number("avi_end", keykind::number, &conffile::avi_end),
    keyrule::of_word<&LookSettings::look>("look", kLookWords),
    keyrule::of_size("window", &LookSettings::window_width, &LookSettings::window_height),
    keyrule::of_word<&LookSettings::motion>("motion", kMotionWords),
    keyrule::of_text("title", &LookSettings::title),
    keyrule::of_word<&LookSettings::ghost>("ghost", kOnOffWords),
    keyrule::of_word<&LookSettings::edges>("edges", kOnOffWords),
    keyrule::of_text("colour_by", &LookSettings::colour_by),
    keyrule::of_text("states", &LookSettings::states),
    keyrule::of_word<&LookSettings::turntable>("turntable", kOnOffWords),
    keyrule::of_seconds("state_seconds", &LookSettings::state_seconds),
    keyrule::of_word<&LookSettings::colour_bar>("colour_bar", kColourBarWords),
};

void conffile::readfile(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::printf("can't open %s\n", path);
        std::exit(1);
    }
    // A path naming a device or an endless pipe would keep the reader busy forever.
    bool too_large = false;
    FILE* in = open_size_limited(file, kSettingsSizeLimit, &too_large);
    if (in == nullptr) in = file;
    bool taken;
    bool unreadable;
    {
        std::string message;
        taken = readstream(in, &message);
        unreadable = std::ferror(in) != 0 && !too_large;
        if (!taken && !unreadable && !too_large && diagnostic_message) {
            std::fprintf(stderr, "quilmar: %s %s", path, message.c_str());
        } else if (!taken && !unreadable && !too_large) {
            std::fwrite(message.data(), 1, message.size(), stdout);
        }
    }
    if (in != file) std::fclose(in);
    std::fclose(file);
    if (too_large) {
        std::fprintf(stderr, "quilmar: %s: more than %zu MiB, which no settings file reaches; stopped reading\n", path,
                     kSettingsSizeLimit >> 20);
        std::exit(1);
    }
    if (taken && title_cut() > 0) {
        std::fprintf(stderr, "quilmar: %s line %ld: the title is longer than a settings line holds; kept its first %zu "
                             "bytes, cut at the end of a character\n",
                     path, title_cut(), title_bytes_kept());
    }
    if (const RejectedSetting* r = rejected()) {
        std::fprintf(stderr,
                     "quilmar: %s line %ld: %s `%s` is no expression the viewer can read (decimal numbers without "
                     "exponent, + - * / %% and parentheses)\n",
                     path, r->line, r->key, r->value);
    }
    // A path that opens but cannot be read, such as a folder, is a file that can't be opened.
    if (unreadable) std::printf("can't open %s\n", path);
    if (!taken || unreadable) std::exit(1);
}

bool conffile::readstream(FILE* in, std::string* message) {
    message->clear();
    diagnostic_message = false;
    value_refused = false;
    refused.line = 0;
    cycle_set.line = 0;
    title_cut_line = 0;
    line_number = 1;
    char line[kLineSize];
    // A line longer than the buffer arrives in pieces, each taken as a line of its own.
    while (std::memset(line, '\n', sizeof line), std::fgets(line, sizeof line, in) != nullptr) {
        const bool whole = ends_line(line, sizeof line);
        piece_cut = !whole && std::strlen(line) == sizeof line - 1;
        if (!takeline(line, message)) {
            value_refused = message->empty() && refused.line == line_number;
            return false;
        }
        if (whole) ++line_number;
    }
    return std::ferror(in) == 0;
}

const RejectedSetting* conffile::rejected() const { return value_refused ? &refused : nullptr; }

long conffile::title_cut() const { return title_cut_line; }

size_t conffile::title_bytes_kept() const { return title_kept; }

const RejectedSetting* conffile::cycle_line() const { return cycle_set.line > 0 ? &cycle_set : nullptr; }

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

    for (const keyrule& rule : keyrules) {
        if (std::strcmp(key, rule.key) == 0) return rule.take(*this, value, rest, message);
    }
    return true;
}

bool conffile::takeswitch(bool* setting, const char* key, const char* value, std::string* message) {
    if (std::strcmp(value, "on") == 0) {
        *setting = true;
    } else if (std::strcmp(value, "off") == 0) {
        *setting = false;
    } else {
        *message = std::string("`") + key + " " + value + "` is NOT FOUND.\n";
        return false;
    }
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

bool conffile::takenumber(const char* key, double* setting, const char* value, std::string* message) {
    bool nomemory = false;
    if (calc.tryflont(value, setting, &nomemory)) {
        if (setting == &cycle_value) {
            std::snprintf(cycle_set.key, sizeof cycle_set.key, "%s", key);
            cycle_set.line = line_number;
            std::snprintf(cycle_set.value, sizeof cycle_set.value, "%s", value);
        }
        return true;
    }
    if (nomemory) {
        *message = nomemory_message();
    } else {
        std::snprintf(refused.key, sizeof refused.key, "%s", key);
        refused.line = line_number;
        std::snprintf(refused.value, sizeof refused.value, "%s", value);
    }
    return false;
}

bool conffile::takenumber_or_automatic(const char* key, double* setting, bool* automatic, const char* value,
                                       std::string* message) {
    *automatic = std::strcmp(value, "automatic") == 0;
    if (!*automatic) return takenumber(key, setting, value, message);
    *setting = 1.0;
    return true;
}

bool conffile::refuse(const char* key, const char* value, const char* expected, std::string* message) {
    *message = refused_value_message(key, line_number, value, expected);
    diagnostic_message = true;
    return false;
}

double conffile::cycle() const { return cycle_value; }

double conffile::angle(const char* axis) const { return by_axis(axis, angle_x, angle_y, angle_z); }

double conffile::positiond(const char* axis) const {
    return by_axis(axis, positiond_x, positiond_y, positiond_z);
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

std::string conffile::effective_settings() const {
    std::string lines;
    for (const keyrule& rule : keyrules) {
        if (const std::optional<std::string> shown = rule.show(*this)) lines += rule.key + *shown + "\n";
    }
    return lines;
}

const LookSettings& conffile::look() const { return look_settings; }

bool conffile::message_is_diagnostic() const { return diagnostic_message; }
