// Fuzz harness for the settings reader: any file read through readstream never crashes or ends the
// process, and leaves the settings, the result and the message that an independent reading of the
// line rules gives (each numeric value evaluated by the same evaluator).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "calc.h"
#include "conffile.h"
#include "fuzz_streams.h"

namespace {

// The settings as the line rules leave them, in the order of the accessors.
struct Expected {
    std::string before, after;
    // Tell a path key that never came from one that came with an empty value: same_path wants a
    // null pointer for the first and an empty string for the second.
    bool has_before = false, has_after = false;
    // These starting values must equal those of a fresh conffile, because a file without the key
    // is compared too.
    double cycle = 0, angle[3] = {0, 0, 0}, positiond[3] = {0, 0, 0}, deltap = 1, scale = 1;
    bool aviout = false;
    double avi_start = 0, avi_end = 0;
    // The look keys.
    bool report = false, scale_automatic = false, deltap_automatic = false, still = false;
    bool ghost = false, edges = true, turntable = false;
    std::string colour_bar = "on";
    int window_width = 0, window_height = 0;
    double state_seconds = 0;
    std::string title;
    // Counts lines of the file, not pieces; expect raises it before take_line runs, so refuse can
    // quote it.
    long line = 0;
    bool taken = true;
    std::string message;
};

// A window side: decimal digits from 16 to 8192, leading zeros allowed.
bool window_side(const std::string& digits, int* side) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // Leading zeros go first, so "0640" becomes "640" and "000" becomes "0", which the range test
    // then turns down. The limit of four digits also keeps std::stoi from throwing on a long run
    // of digits.
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    if (significant.size() > 4) return false;
    const int value = std::stoi(significant);
    if (value < 16 || value > 8192) return false;
    *side = value;
    return true;
}

// The result is false on every path, so take_line can return it directly and stop the reading with
// the message already set.
bool refuse(Expected* e, const std::string& key, const std::string& value, const char* expected) {
    e->message = "line " + std::to_string(e->line) + ": key " + key + " does not take the value '" +
                 value + "' (" + expected + ")\n";
    return false;
}

// The two words of an on/off or either/or key; false when value is neither.
bool either(const std::string& value, const char* yes, const char* no, bool* out) {
    // The comma stores the flag and then yields true. A value that is neither word leaves *out as
    // it was.
    if (value == yes) return *out = true, true;
    if (value == no) return *out = false, true;
    return false;
}

// A carriage return is no blank here, so it stays in a key or value; only the title branch trims
// it.
bool blank(char c) { return c == ' ' || c == '\t'; }

// One read of at most 1023 bytes up to and through a line feed, as fgets gives it; a NUL ends
// the text the reader sees.
bool next_piece(const std::string& file, size_t* pos, std::string* line) {
    if (*pos >= file.size()) return false;
    size_t end = *pos;
    // A line of 1500 bytes arrives as pieces of 1023 and 477 bytes, and take_line parses the
    // second as if it were a line of its own.
    while (end < file.size() && end - *pos < 1023) {
        if (file[end++] == '\n') break;
    }
    // The piece keeps its full length for *pos, while the text handed out ends at a NUL. Bytes
    // between a NUL and the end of the piece are therefore consumed but never parsed.
    std::string piece = file.substr(*pos, end - *pos);
    *pos = end;
    *line = piece.substr(0, std::strlen(piece.c_str()));
    return true;
}

// Returns false (the reading stops) where the reader would stop.
bool take_line(std::string line, Expected* e) {
    size_t lf = line.rfind('\n');
    if (lf != std::string::npos) line.erase(lf);
    // The last '#' is the cut, inside quotes or not: "title a # b # c" keeps "title a # b ".
    size_t hash = line.rfind('#');
    if (hash != std::string::npos) line.erase(hash);
    size_t p = 0;
    while (p < line.size() && blank(line[p])) ++p;
    if (p == line.size()) return true;
    std::string key, value;
    while (p < line.size() && !blank(line[p])) key += line[p++];
    while (p < line.size() && blank(line[p])) ++p;
    // Kept raw for title, since the loop below drops quotes and unquoted blanks from value.
    const std::string rest = line.substr(p);
    bool quoted = false;
    // Quotes only switch whether blanks are kept: a "b c" d gives ab cd. An unclosed quote keeps
    // the blanks up to the end of the piece.
    for (; p < line.size(); ++p) {
        if (line[p] == '"') {
            quoted = !quoted;
        } else if (quoted || !blank(line[p])) {
            value += line[p];
        }
    }
    // An overlong key is skipped like an unknown one, and the reading goes on.
    if (key.size() > 31) return true;
    // A false result from the evaluator stops the reading. Keys that return it directly leave the
    // message empty, unlike those that go through refuse.
    auto number = [&](double* setting) { return calc.tryflont(value.c_str(), setting); };
    if (key == "dxf_nonallaxis") {
        e->before = value;
        e->has_before = true;
    } else if (key == "dxf_allaxis") {
        e->after = value;
        e->has_after = true;
    } else if (key == "cycle") {
        return number(&e->cycle);
    } else if (key.size() == 7 && key.compare(0, 6, "angle_") == 0 && key[6] >= 'x' && key[6] <= 'z') {
        // The last letter picks the index: "angle_y" gives 'y' - 'x' = 1.
        return number(&e->angle[key[6] - 'x']);
    } else if (key.size() == 11 && key.compare(0, 10, "positiond_") == 0 && key[10] >= 'x' && key[10] <= 'z') {
        if (value != "automatic") return number(&e->positiond[key[10] - 'x']);
        e->positiond[key[10] - 'x'] = 0.0;
    } else if (key == "deltap") {
        // The last line for a key wins: a number after "automatic" clears the flag, and
        // "automatic" after a number puts the value back to 1.
        e->deltap_automatic = value == "automatic";
        if (!e->deltap_automatic) return number(&e->deltap);
        e->deltap = 1;
    } else if (key == "scale") {
        e->scale_automatic = value == "automatic";
        if (!e->scale_automatic) return number(&e->scale);
        e->scale = 1;
    } else if (key == "look") {
        if (!either(value, "report", "plain", &e->report)) return refuse(e, key, value, "plain or report");
    } else if (key == "motion") {
        if (!either(value, "static", "swing", &e->still)) return refuse(e, key, value, "swing or static");
    } else if (key == "ghost" || key == "edges" || key == "turntable") {
        bool* word = key == "ghost" ? &e->ghost : key == "edges" ? &e->edges : &e->turntable;
        if (!either(value, "on", "off", word)) return refuse(e, key, value, "on or off");
    } else if (key == "colour_bar") {
        if (value != "on" && value != "off" && value != "alone") return refuse(e, key, value, "on, off or alone");
        e->colour_bar = value;
    } else if (key == "window") {
        const size_t x = value.find('x');
        int w = 0, h = 0;
        // The split is at the first 'x', so "800x600x2" leaves "600x2" for the height, which fails
        // the digit test. Both sides are checked before either is stored.
        if (x == std::string::npos || !window_side(value.substr(0, x), &w) || !window_side(value.substr(x + 1), &h))
            return refuse(e, key, value, "WIDTHxHEIGHT, each side 16 to 8192 pixels");
        e->window_width = w;
        e->window_height = h;
    } else if (key == "title") {
        const size_t first = rest.find_first_not_of(" \t\r\n");
        std::string t = first == std::string::npos ? "" : rest.substr(first, rest.find_last_not_of(" \t\r\n") - first + 1);
        // One outer pair of quotes is removed and inner blanks stay. The size test keeps a lone
        // quote from counting as both ends.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        e->title = t;
    } else if (key == "state_seconds") {
        double seconds = 0;
        // Written as !(seconds > 0) so that NaN is refused as well as zero and negative numbers.
        if (!number(&seconds) || !(seconds > 0) || !std::isfinite(seconds))
            return refuse(e, key, value, "a number of seconds above 0");
        e->state_seconds = seconds;
    } else if (key == "aviout") {
        if (value == "on") {
            e->aviout = true;
        } else if (value == "off") {
            e->aviout = false;
        } else {
            e->message = "`" + key + " " + value + "` is NOT FOUND.\n";
            return false;
        }
    } else if (key == "avi_start") {
        return number(&e->avi_start);
    } else if (key == "avi_end") {
        return number(&e->avi_end);
    }
    // Unknown keys end up here too and do not stop the reading.
    return true;
}

Expected expect(const std::string& file) {
    Expected e;
    size_t pos = 0;
    std::string line;
    bool line_start = true;
    while (next_piece(file, &pos, &line)) {
        // Messages count the file's lines, however many pieces a line arrives in.
        const size_t piece_end = pos;
        if (line_start) ++e.line;
        // Looks at the file's own bytes, because a NUL may have cut the line feed from the text.
        // next_piece has consumed at least one byte, so the index is never below zero.
        line_start = file[piece_end - 1] == '\n';
        if (!take_line(line, &e)) {
            e.taken = false;
            break;
        }
    }
    return e;
}

void same_number(const char* what, double got, double want) {
    // Compares bits, so 0.0 and -0.0 differ while two identical NaNs agree, which == would judge
    // the other way round.
    if (std::memcmp(&got, &want, sizeof got) == 0) return;
    char g[64], w[64];
    std::snprintf(g, sizeof g, "%a", got);
    std::snprintf(w, sizeof w, "%a", want);
    fuzz_fail(what, g, w);
}

void same_path(const char* what, const char* got, bool has, const std::string& want) {
    if (!has && got == nullptr) return;
    if (has && got != nullptr && want == got) return;
    fuzz_fail(what, got ? got : "(null)", has ? want : "(null)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const Expected e = expect(file);

    conffile settings;
    std::string message;
    bool taken;
    {
        // The stream's scope ends before the comparisons, so the settings are queried without it.
        InputStream in(data, size);
        taken = settings.readstream(in.get(), &message);
    }
    if (taken != e.taken) fuzz_fail("result", taken ? "true" : "false", e.taken ? "true" : "false");
    if (message != e.message) fuzz_fail("message", message, e.message);
    // A stopped reading leaves the settings half taken; only a whole reading is compared.
    if (!taken) return 0;
    same_path("dxf_nonallaxis", settings.dxffilepath("nonallaxis"), e.has_before, e.before);
    same_path("dxf_allaxis", settings.dxffilepath("allaxis"), e.has_after, e.after);
    same_number("cycle", settings.cycle(), e.cycle);
    const char* axes[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        same_number("angle", settings.angle(axes[a]), e.angle[a]);
        same_number("positiond", settings.positiond(axes[a]), e.positiond[a]);
    }
    same_number("deltap", settings.deltap(), e.deltap);
    same_number("scale", settings.scale(), e.scale);
    if (settings.avioutput() != e.aviout) fuzz_fail("aviout", settings.avioutput() ? "on" : "off", "");
    same_number("avi_start", settings.avioutputtime("start"), e.avi_start);
    same_number("avi_end", settings.avioutputtime("end"), e.avi_end);
    const LookSettings& look = settings.look();
    if ((look.look == Look::report) != e.report) fuzz_fail("look", "", "");
    if ((look.motion == Motion::static_) != e.still) fuzz_fail("motion", "", "");
    if (look.ghost != e.ghost || look.edges != e.edges) fuzz_fail("ghost or edges", "", "");
    if (look.turntable != e.turntable) fuzz_fail("turntable", "", "");
    const char* bar = look.colour_bar == ColourBar::off ? "off" : look.colour_bar == ColourBar::alone ? "alone" : "on";
    if (e.colour_bar != bar) fuzz_fail("colour_bar", bar, e.colour_bar);
    // The values alone cannot show this: "scale 1" and "scale automatic" both leave 1.
    if (look.scale_automatic != e.scale_automatic || look.deltap_automatic != e.deltap_automatic)
        fuzz_fail("automatic", "", "");
    if (look.window_width != e.window_width || look.window_height != e.window_height)
        fuzz_fail("window", std::to_string(look.window_width) + "x" + std::to_string(look.window_height),
                  std::to_string(e.window_width) + "x" + std::to_string(e.window_height));
    if (e.title != look.title) fuzz_fail("title", look.title, e.title);
    // Zero stands for no state_seconds line, since only values above 0 are taken.
    same_number("state_seconds", look.state_seconds, e.state_seconds);
    return 0;
}
