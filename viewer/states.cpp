// The states file and its playing: one state per swing, each with its own amplification.
#include "states.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "conffile.h"
#include "framing.h"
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

float little_endian_float(const unsigned char* b) {
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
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
unsigned generation = 0;
bool playing = false;

// The true displacements of state s into g_DeltaFaces.
void load_state(size_t s) {
    const float* moves = played.moves.data() + static_cast<size_t>(g_FaceN) * 12 * s;
    for (int32_t i = 0; i < g_FaceN; ++i, moves += 12) {
        FACE_CORNER& d = g_DeltaFaces[i];
        for (int c = 0; c < 4; ++c) {
            d.x[c] = moves[c * 3];
            d.y[c] = moves[c * 3 + 1];
            d.z[c] = moves[c * 3 + 2];
        }
    }
}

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
    // Every state is drawn at its own scale, as the first one was prepared.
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
    load_state(0);
    g_look_amplification = amplifications[0];
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    playing = true;
    say_state();
}

bool states_playing() { return playing; }

void advance_states(double passtime_before, double passtime_after) {
    if (!playing || !(passtime_after < passtime_before)) return;
    current = (current + 1) % played.labels.size();
    load_state(current);
    g_look_amplification = amplifications[current];
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    ++generation;
    say_state();
}

const char* state_title() { return playing ? played.labels[current].title.c_str() : ""; }

unsigned state_generation() { return generation; }
