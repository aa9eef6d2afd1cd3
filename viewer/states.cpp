// The states file and its playing: one state per swing, each with its own amplification.
#include "states.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "conffile.h"
#include "framing.h"
#include "little_endian.h"
#include "look_prepare.h"
#include "state.h"

namespace {

constexpr long kMaxStates = 100000;
constexpr size_t kHeadLine = 2048;

// One head line without its line feed; false at the end of the file or for a line too long.
bool head_line(FILE* in, std::string* line) {
    char buffer[kHeadLine];
    if (std::fgets(buffer, sizeof buffer, in) == nullptr) return false;
    const size_t length = std::strlen(buffer);
    if (length == 0 || buffer[length - 1] != '\n') return false;
    line->assign(buffer, length - 1);
    return true;
}

// "key N" with N a whole number from 1 to most.
bool counted(const std::string& line, const char* key, long most, long* value) {
    const size_t k = std::strlen(key);
    if (line.compare(0, k, key) != 0 || line.size() <= k + 1 || line[k] != ' ') return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(line.c_str() + k + 1, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > most) return false;
    *value = n;
    return true;
}

bool label_of(const std::string& line, StateLabel* label) {
    if (line.compare(0, 6, "state ") != 0) return false;
    const size_t kind_end = line.find(' ', 6);
    if (kind_end == std::string::npos) return false;
    const size_t value_end = line.find(' ', kind_end + 1);
    if (value_end == std::string::npos) return false;
    label->kind = line.substr(6, kind_end - 6);
    if (label->kind != "mode" && label->kind != "buckling" && label->kind != "time" && label->kind != "increment")
        return false;
    const std::string value = line.substr(kind_end + 1, value_end - kind_end - 1);
    char* end = nullptr;
    label->value = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') return false;
    label->title = line.substr(value_end + 1);
    return true;
}

}  // namespace

bool read_states_file(FILE* in, int32_t faces, StatesFile* out, std::string* error) {
    std::string line;
    long face_count = 0, count = 0;
    if (!head_line(in, &line) || line != "quilmar states 1") {
        *error = "is no states file (its first line is not \"quilmar states 1\")";
        return false;
    }
    if (!head_line(in, &line) || !counted(line, "faces", INT32_MAX, &face_count)) {
        *error = "line 2 is no \"faces F\"";
        return false;
    }
    if (face_count != faces) {
        *error = "holds states of " + std::to_string(face_count) + " faces, but the model has " +
                 std::to_string(faces) + "; it belongs to another model";
        return false;
    }
    if (!head_line(in, &line) || !counted(line, "states", kMaxStates, &count)) {
        *error = "line 3 is no \"states S\" (S from 1 to " + std::to_string(kMaxStates) + ")";
        return false;
    }
    out->labels.assign(static_cast<size_t>(count), StateLabel{});
    for (long s = 0; s < count; ++s) {
        if (!head_line(in, &line) || !label_of(line, &out->labels[static_cast<size_t>(s)])) {
            *error = "line " + std::to_string(4 + s) + " is no \"state KIND VALUE TITLE\" of state " +
                     std::to_string(s + 1);
            return false;
        }
    }
    if (!head_line(in, &line) || line != "data float32le") {
        *error = "line " + std::to_string(4 + count) + " is no \"data float32le\"";
        return false;
    }
    const size_t per_state = static_cast<size_t>(faces) * 12;
    std::vector<unsigned char> bytes(per_state * 4);
    out->moves.resize(per_state * static_cast<size_t>(count));
    for (long s = 0; s < count; ++s) {
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
            *error = "ends within the displacements of state " + std::to_string(s + 1) + " (" +
                     out->labels[static_cast<size_t>(s)].title + ")";
            return false;
        }
        float* moves = out->moves.data() + per_state * static_cast<size_t>(s);
        for (size_t i = 0; i < per_state; ++i) {
            moves[i] = little_endian_float(&bytes[i * 4]);
            if (!std::isfinite(moves[i])) {
                *error = "state " + std::to_string(s + 1) + " (" + out->labels[static_cast<size_t>(s)].title +
                         ") holds a displacement that is not a finite number at face " +
                         std::to_string(i / 12 + 1);
                return false;
            }
        }
    }
    if (std::fgetc(in) != EOF) {
        *error = "holds more than the displacements of its " + std::to_string(count) + " states";
        return false;
    }
    return true;
}

namespace {

StatesFile played;
std::vector<double> amplifications;
size_t current = 0;
double position_now = 0;
unsigned generation = 0;
bool playing = false;
bool history = false;  // time or increments: played through in order, not swung one by one

// The true displacements of state s into g_DeltaFaces, which hold before minus after (the delta
// file's sense, drawn as corner minus factor times delta), so the file's moves go in negated.
void load_state(size_t s) {
    const float* moves = played.moves.data() + static_cast<size_t>(g_FaceN) * 12 * s;
    for (int32_t i = 0; i < g_FaceN; ++i, moves += 12) {
        FACE_CORNER& d = g_DeltaFaces[i];
        for (int c = 0; c < 4; ++c) {
            d.x[c] = -moves[c * 3];
            d.y[c] = -moves[c * 3 + 1];
            d.z[c] = -moves[c * 3 + 2];
        }
    }
}

// Between states s and s + 1 at frac (0 to 1), amplified: the history's shape at a moment.
void load_between(size_t s, double frac, double amplification) {
    const size_t last = played.labels.size() - 1;
    const size_t next = s < last ? s + 1 : last;
    const size_t per_state = static_cast<size_t>(g_FaceN) * 12;
    const float* a = played.moves.data() + per_state * s;
    const float* b = played.moves.data() + per_state * next;
    for (int32_t i = 0; i < g_FaceN; ++i, a += 12, b += 12) {
        FACE_CORNER& d = g_DeltaFaces[i];
        for (int c = 0; c < 4; ++c) {
            d.x[c] = -((1 - frac) * a[c * 3] + frac * b[c * 3]) * amplification;
            d.y[c] = -((1 - frac) * a[c * 3 + 1] + frac * b[c * 3 + 1]) * amplification;
            d.z[c] = -((1 - frac) * a[c * 3 + 2] + frac * b[c * 3 + 2]) * amplification;
        }
    }
}

bool is_history(const StateLabel& label) { return label.kind == "time" || label.kind == "increment"; }

void say_state() {
    std::fprintf(stderr, "quilmar: state %zu of %zu: %s\n", current + 1, played.labels.size(),
                 played.labels[current].title.c_str());
}

}  // namespace

void start_states() {
    const char* path = conf.look().states;
    if (path[0] == '\0') return;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "quilmar: %s: cannot open the states file: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    std::string error;
    const bool taken = read_states_file(in, g_FaceN, &played, &error);
    std::fclose(in);
    if (!taken) {
        std::fprintf(stderr, "quilmar: %s: %s\n", path, error.c_str());
        std::exit(1);
    }
    history = is_history(played.labels[0]);
    for (size_t s = 1; s < played.labels.size(); ++s) {
        if (is_history(played.labels[s]) != history) {
            std::fprintf(stderr, "quilmar: %s: state %zu (%s) is %s, but state 1 (%s) is %s; a file holds modes or a "
                         "history, not both\n", path, s + 1, played.labels[s].title.c_str(),
                         played.labels[s].kind.c_str(), played.labels[0].title.c_str(), played.labels[0].kind.c_str());
            std::exit(1);
        }
    }
    // Every mode is drawn at its own scale, as the first one was prepared; a history at one scale.
    const bool automatic = conf.look().deltap_automatic;
    amplifications.resize(played.labels.size());
    for (size_t s = 0; s < played.labels.size(); ++s) {
        if (!automatic) {
            amplifications[s] = conf.deltap();
            continue;
        }
        load_state(s);
        amplifications[s] = automatic_deltap(g_faces, g_DeltaFaces, g_FaceN);
    }
    playing = true;
    if (history) {
        // The framing sees the largest state; the clock starts at the first.
        size_t largest = 0;
        for (size_t s = 1; s < amplifications.size(); ++s)
            if (amplifications[s] < amplifications[largest]) largest = s;
        const double one_scale = amplifications[largest];
        for (double& a : amplifications) a = one_scale;
        load_between(largest, 0, one_scale);
        g_look_amplification = one_scale;
        return;
    }
    load_state(0);
    g_look_amplification = amplifications[0];
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    say_state();
}

void begin_states() {
    if (!history) return;
    load_between(0, 0, amplifications[0]);
    g_Multipie = 1;
    say_state();
}

bool history_playing() { return history; }

bool states_playing() { return playing; }

void advance_states(double passtime_before, double passtime_after) {
    if (history) {
        const double pass = std::fabs(conf.cycle());
        const double position = std::fmin(std::fabs(passtime_after) / pass, 1.0) *
                                static_cast<double>(played.labels.size() - 1);
        const size_t s = static_cast<size_t>(position);
        load_between(s, position - static_cast<double>(s), amplifications[0]);
        position_now = position;
        ++generation;
        const size_t nearest = static_cast<size_t>(std::lround(position));
        if (nearest != current) {
            current = nearest;
            say_state();
        }
        return;
    }
    if (!playing || !(passtime_after < passtime_before)) return;
    current = (current + 1) % played.labels.size();
    position_now = static_cast<double>(current);
    load_state(current);
    g_look_amplification = amplifications[current];
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    ++generation;
    say_state();
}

const StatesFile& played_states() { return played; }

double state_amplification(size_t s) { return amplifications[s]; }

const char* state_title() { return playing ? played.labels[current].title.c_str() : ""; }

unsigned state_generation() { return generation; }

double state_position() { return position_now; }
