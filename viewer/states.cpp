// The states file and its playing: one state per swing, each with its own amplification, or a
// history's pass; held in memory or read from the file frame by frame.
#include "states.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// Reads a states file's text head and binary displacements, checks them all once, and then keeps
// g_DeltaFaces filled with the shape to draw. A budget has to be set before start_states;
// begin_states follows it, and advance_states then runs after each clock tick. It picks the state
// or the place between two, state_displacements fetches the floats from memory or the file, and
// load_mode or load_between writes them negated and amplified. All of this shares the variables of
// the unnamed namespace, so one file is played at a time.
constexpr long kMaxStates = 100000;
// The line feed and the closing zero count too, so the longest head line has 2046 characters.
constexpr size_t kHeadLine = 2048;

// One head line without its line feed; false at the end of the file or for a line too long.
bool head_line(FILE* in, std::string* line) {
    char buffer[kHeadLine];
    if (std::fgets(buffer, sizeof buffer, in) == nullptr) return false;
    const size_t length = std::strlen(buffer);
    // A zero byte at the start of a line gives length 0, which must be caught before length - 1 is
    // used as an index. A last line without its line feed is refused as well.
    if (length == 0 || buffer[length - 1] != '\n') return false;
    line->assign(buffer, length - 1);
    return true;
}

// "key N" with N a whole number from 1 to most.
bool counted(const std::string& line, const char* key, long most, long* value) {
    const size_t k = std::strlen(key);
    // The size check demands at least one character after the space, so strtol has something to
    // read.
    if (line.compare(0, k, key) != 0 || line.size() <= k + 1 || line[k] != ' ') return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(line.c_str() + k + 1, &end, 10);
    // errno, cleared above, tells a number too large for long; the test of *end refuses anything
    // after the digits, as in "faces 12x".
    if (errno != 0 || *end != '\0' || n < 1 || n > most) return false;
    *value = n;
    return true;
}

// Splits at the first two spaces after "state ". In "state mode 12.5 Mode 1 of 3" they stand at 10
// and 15, which gives the kind mode, the value 12.5 and the title "Mode 1 of 3". A title may hold
// spaces or be empty, but the space before it must be there.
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
    // Two spaces in a row give an empty value, which strtod would turn into 0 with *end at the
    // closing zero; hence the separate test. The word nan passes, for states without a value.
    if (value.empty() || *end != '\0') return false;
    label->title = line.substr(value_end + 1);
    return true;
}

// Turns the little-endian float32 bytes that fill moves into floats in place; returns the index
// of the first value that is not a finite number, count when all are.
size_t take_floats(float* moves, size_t count) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(moves);
    size_t bad = count;
    for (size_t i = 0; i < count; ++i) {
        // Each float is written over the same four bytes it was read from, so no later value is
        // disturbed.
        moves[i] = little_endian_float(bytes + i * 4);
        // Only the first bad index is kept, but the loop goes on so that every value is converted.
        if (bad == count && !std::isfinite(moves[i])) bad = i;
    }
    return bad;
}

// A face has 12 values, three for each of four corners: value 25 lies in face 25 / 12 + 1 = 3.
// States are counted from 1 here too.
std::string not_finite(const std::vector<StateLabel>& labels, size_t state, size_t value) {
    return "state " + std::to_string(state + 1) + " (" + labels[state].title +
           ") holds a displacement that is not a finite number at face " + std::to_string(value / 12 + 1);
}

}  // namespace

// The lines are taken in a fixed order, and success leaves in at the first byte of the
// displacements, where read_state_moves and data_offset pick up. After a failure *labels may be
// partly filled.
bool read_states_head(FILE* in, int32_t faces, std::vector<StateLabel>* labels, std::string* error) {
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
    // counted accepts no 0, so a model without faces never matches a states file.
    if (face_count != faces) {
        *error = "holds states of " + std::to_string(face_count) + " faces, but the model has " +
                 std::to_string(faces) + "; it belongs to another model";
        return false;
    }
    if (!head_line(in, &line) || !counted(line, "states", kMaxStates, &count)) {
        *error = "line 3 is no \"states S\" (S from 1 to " + std::to_string(kMaxStates) + ")";
        return false;
    }
    // kMaxStates has bounded count by now, so a wrong number in the file cannot ask for an endless
    // list.
    labels->assign(static_cast<size_t>(count), StateLabel{});
    for (long s = 0; s < count; ++s) {
        if (!head_line(in, &line) || !label_of(line, &(*labels)[static_cast<size_t>(s)])) {
            *error = "line " + std::to_string(4 + s) + " is no \"state KIND VALUE TITLE\" of state " +
                     std::to_string(s + 1);
            return false;
        }
    }
    if (!head_line(in, &line) || line != "data float32le") {
        *error = "line " + std::to_string(4 + count) + " is no \"data float32le\"";
        return false;
    }
    return true;
}

bool read_state_moves(FILE* in, int32_t faces, const std::vector<StateLabel>& labels, size_t state, float* moves,
                      std::string* error) {
    const size_t count = static_cast<size_t>(faces) * 12;
    // fread counts whole floats, so a file cut in the middle of one is refused too.
    if (std::fread(moves, 4, count, in) != count) {
        *error = "ends within the displacements of state " + std::to_string(state + 1) + " (" + labels[state].title +
                 ")";
        return false;
    }
    const size_t bad = take_floats(moves, count);
    if (bad == count) return true;
    *error = not_finite(labels, state, bad);
    return false;
}

bool states_file_ends(FILE* in, size_t states, std::string* error) {
    // Even one extra byte, such as a line feed after the last float, is refused.
    if (std::fgetc(in) == EOF) return true;
    *error = "holds more than the displacements of its " + std::to_string(states) + " states";
    return false;
}

namespace {

// The labels stay for the whole run; moves stays empty while the file is streamed.
StatesFile played;
std::vector<double> amplifications;
double largest_move = 0;  // of any corner in any state
// The mode being swung, or for a history the state nearest to position.
size_t current = 0;
unsigned generation = 0;
bool playing = false;
bool history = false;  // time or increments: played through in order, not swung one by one
double position = 0;   // where a history's shape stands: state index and fraction to the next
// Negative leaves the choice to default_budget; 0 makes every file stream.
int64_t budget = -1;

// Streaming: the file kept open, where its displacements begin, and the last two states read.
FILE* stream = nullptr;
std::string stream_path;
int64_t data_offset = 0;
// SIZE_MAX matches no state, so a slot not yet read is never taken for a filled one. used is a
// stamp from uses: the smaller one was asked for longer ago.
struct Slot {
    size_t state = SIZE_MAX;
    std::vector<float> moves;
    unsigned long used = 0;
};
// load_between needs a state and its successor at the same time, so fewer than two slots would not
// do.
Slot slots[2];
unsigned long uses = 0;

size_t per_state() { return static_cast<size_t>(g_FaceN) * 12; }

// A figure from /proc in kB, or -1 where there is none.
int64_t meminfo_bytes(const char* path, const char* key) {
    FILE* in = std::fopen(path, "r");
    if (in == nullptr) return -1;
    char line[256];
    int64_t bytes = -1;
    const size_t k = std::strlen(key);
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (std::strncmp(line, key, k) == 0) {
            // The files give kB: "MemAvailable: 2048 kB" returns 2097152 bytes.
            bytes = std::strtoll(line + k, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(in);
    return bytes;
}

// A quarter of the memory the system has available, and of the room an address-space limit
// leaves this process: the held states then leave room for everything else.
int64_t default_budget() {
    int64_t room = meminfo_bytes("/proc/meminfo", "MemAvailable:");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const int64_t used = meminfo_bytes("/proc/self/status", "VmSize:");
        // Where the process size cannot be read, the -1 counts as 0 used.
        const int64_t left = static_cast<int64_t>(limit.rlim_cur) - std::max<int64_t>(used, 0);
        // A room of -1 means no figure for the system, so the limit decides alone; otherwise the
        // smaller one holds. With 8 GiB available and a 4 GiB limit of which 1 GiB is used, room
        // is 3 GiB and the budget 768 MiB.
        room = room < 0 ? left : std::min(room, left);
    }
    if (room < 0) return int64_t{1} << 30;
    return std::max<int64_t>(room / 4, 0);
}

// Does not return, so read_slot either fills its slot completely or ends the process.
[[noreturn]] void stop_streaming(size_t s, const std::string& why) {
    std::fprintf(stderr, "quilmar: %s: state %zu (%s) can no longer be read as it was at the start: %s\n",
                 stream_path.c_str(), s + 1, played.labels[s].title.c_str(), why.c_str());
    std::exit(1);
}

// State s from the file into slot, checked as at the start (the file may have changed since).
void read_slot(Slot* slot, size_t s) {
    const size_t count = per_state();
    const size_t bytes = count * 4;
    char* to = reinterpret_cast<char*>(slot->moves.data());
    // Each state takes the same number of bytes, so its place is a product: with 10 faces a state
    // is 480 bytes, and the state of index 3 starts 1440 after data_offset.
    const int64_t at = data_offset + static_cast<int64_t>(bytes) * static_cast<int64_t>(s);
    for (size_t done = 0; done < bytes;) {
        // pread may deliver less than asked, so the loop goes on from done. It takes its own
        // offset and does not depend on where the stream stands.
        const ssize_t got = pread(fileno(stream), to + done, bytes - done, static_cast<off_t>(at + done));
        // A signal broke off the read before any byte came; it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) stop_streaming(s, std::strerror(errno));
        if (got == 0) stop_streaming(s, "the file is shorter now");
        done += static_cast<size_t>(got);
    }
    const size_t bad = take_floats(slot->moves.data(), count);
    if (bad != count) stop_streaming(s, not_finite(played.labels, s, bad));
    // Set last, once the floats are converted and checked, so that the slot carries the number of
    // what it really holds.
    slot->state = s;
}

}  // namespace

// Streaming, a state already in a slot is returned with a fresh stamp; otherwise the slot with the
// older stamp is overwritten. As a history moves on from states 3 and 4 to 4 and 5, state 4 is
// found and restamped, so state 5 replaces state 3 and only one read is needed.
const float* state_displacements(size_t s) {
    if (stream == nullptr) return played.moves.data() + per_state() * s;
    Slot* slot = &slots[0];
    for (Slot& candidate : slots) {
        if (candidate.state == s) {
            candidate.used = ++uses;
            return candidate.moves.data();
        }
        if (candidate.used < slot->used) slot = &candidate;
    }
    // The second slot gets its memory at its first use. read_slot writes through data() and needs
    // the full size beforehand.
    if (slot->moves.empty()) slot->moves.resize(per_state());
    read_slot(slot, s);
    slot->used = ++uses;
    return slot->moves.data();
}

void set_states_budget(int64_t bytes) { budget = bytes; }

namespace {

// The true displacements of state s into g_DeltaFaces, which hold before minus after (the delta
// file's sense, drawn as corner minus factor times delta), so the file's moves go in negated.
void load_moves(const float* moves) {
    for (int32_t i = 0; i < g_FaceN; ++i, moves += 12) {
        FACE_CORNER& d = g_DeltaFaces[i];
        for (int c = 0; c < 4; ++c) {
            d.x[c] = -moves[c * 3];
            d.y[c] = -moves[c * 3 + 1];
            d.z[c] = -moves[c * 3 + 2];
        }
    }
}

// Mode s as it is drawn: its displacements at its own amplification.
void load_mode(size_t s) {
    // load_moves overwrites g_DeltaFaces with unscaled values first, so loading a mode again does
    // not amplify it twice.
    load_moves(state_displacements(s));
    scale_deltas(g_DeltaFaces, g_FaceN, amplifications[s]);
}

// The history's shape at where (a state index and the fraction to the next), amplified.
void load_between(double where) {
    const size_t last = played.labels.size() - 1;
    // At the very end of a history s is capped at the last state, next is the same one and frac is
    // 0. With five states, 2.25 gives s = 2 and next = 3, mixed as 0.75 and 0.25.
    const size_t s = std::min(static_cast<size_t>(where), last);
    const double frac = where - static_cast<double>(s);
    const size_t next = s < last ? s + 1 : last;
    // start_states gives every state of a history the same amplification, so the first serves for
    // both neighbours.
    const double amplification = amplifications[0];
    const float* a = state_displacements(s);
    // Fetching b must leave a valid, since both are read in the loop; the two slots and their
    // stamps see to that.
    const float* b = state_displacements(next);
    for (int32_t i = 0; i < g_FaceN; ++i, a += 12, b += 12) {
        FACE_CORNER& d = g_DeltaFaces[i];
        for (int c = 0; c < 4; ++c) {
            // The minus sign turns the file's after less before into the sense of g_DeltaFaces, as
            // load_moves does.
            d.x[c] = -((1 - frac) * a[c * 3] + frac * b[c * 3]) * amplification;
            d.y[c] = -((1 - frac) * a[c * 3 + 1] + frac * b[c * 3 + 1]) * amplification;
            d.z[c] = -((1 - frac) * a[c * 3 + 2] + frac * b[c * 3 + 2]) * amplification;
        }
    }
}

// label_of lets only four kinds through, so whatever is not a history is mode or buckling, and
// those two may share a file.
bool is_history(const StateLabel& label) { return label.kind == "time" || label.kind == "increment"; }

void say_state() {
    std::fprintf(stderr, "quilmar: state %zu of %zu: %s\n", current + 1, played.labels.size(),
                 played.labels[current].title.c_str());
}

[[noreturn]] void refuse_file(const char* path, const std::string& why) {
    std::fprintf(stderr, "quilmar: %s: %s\n", path, why.c_str());
    std::exit(1);
}

}  // namespace

// Needs g_FaceN, g_faces and g_DeltaFaces ready, and overwrites the displacements that
// g_DeltaFaces held. Without a path it returns at once, and playing and history stay false.
void start_states() {
    const char* path = conf.look().states;
    if (path[0] == '\0') return;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "quilmar: %s: cannot open the states file: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    std::string error;
    if (!read_states_head(in, g_FaceN, &played.labels, &error)) refuse_file(path, error);
    const size_t count = played.labels.size();
    history = is_history(played.labels[0]);
    for (size_t s = 1; s < count; ++s) {
        if (is_history(played.labels[s]) != history) {
            std::fprintf(stderr, "quilmar: %s: state %zu (%s) is %s, but state 1 (%s) is %s; a file holds modes or a "
                         "history, not both\n", path, s + 1, played.labels[s].title.c_str(),
                         played.labels[s].kind.c_str(), played.labels[0].title.c_str(), played.labels[0].kind.c_str());
            std::exit(1);
        }
    }
    // For 100000 faces and 50 states this is 100000 * 12 * 4 * 50 = 240000000 bytes, about 229
    // MiB.
    const int64_t bytes = static_cast<int64_t>(per_state() * 4 * count);
    const int64_t allowed = budget >= 0 ? budget : default_budget();
    const bool held = bytes <= allowed;
    // Has to be taken between the head and the first displacements, as the reads below move the
    // position on.
    data_offset = ftello(in);
    if (held) {
        played.moves.resize(per_state() * count);
    } else {
        slots[0].moves.resize(per_state());
    }
    // Every state is read once here, checked, and given its amplification: every mode is drawn at
    // its own scale, as the first one was prepared; a history at one scale.
    const bool automatic = conf.look().deltap_automatic;
    amplifications.resize(count);
    double largest_square = 0;
    for (size_t s = 0; s < count; ++s) {
        // Held states go to their final place; for streaming, slot 0 serves as the one buffer that
        // each state overwrites in turn.
        float* moves = held ? played.moves.data() + per_state() * s : slots[0].moves.data();
        if (!read_state_moves(in, g_FaceN, played.labels, s, moves, &error)) refuse_file(path, error);
        for (size_t k = 0; k < per_state(); k += 3) {
            const double x = moves[k], y = moves[k + 1], z = moves[k + 2];
            // Squares are compared in double and a single root is taken after the loop; the square
            // of a float cannot overflow there.
            largest_square = std::max(largest_square, x * x + y * y + z * z);
        }
        if (!automatic) {
            amplifications[s] = conf.deltap();
            continue;
        }
        // automatic_deltap is given g_DeltaFaces, so the state has to stand there unamplified;
        // hence load_moves and not load_mode.
        load_moves(moves);
        amplifications[s] = automatic_deltap(g_faces, g_DeltaFaces, g_FaceN);
    }
    largest_move = std::sqrt(largest_square);
    if (!states_file_ends(in, count, &error)) refuse_file(path, error);
    if (held) {
        std::fclose(in);
    } else {
        // From here on state_displacements reads from the file; until now the checking loop had
        // the stream to itself.
        stream = in;
        stream_path = path;
        // The loop left the last state in slot 0, already converted and checked, so it need not be
        // read again.
        slots[0].state = count - 1;
        std::fprintf(stderr, "quilmar: %s: the %zu states take %.1f MiB, more than the %.1f MiB they may take in "
                     "memory; each frame reads the states it needs from the file\n",
                     path, count, bytes / 1048576.0, allowed / 1048576.0);
    }
    playing = true;
    frame_states_by(each_drawn_state);
    if (history) {
        // Index of the smallest amplification. With 50, 20 and 80 the whole history is drawn at
        // 20, so no state goes beyond its own scale and the states stay comparable.
        size_t largest = 0;
        for (size_t s = 1; s < count; ++s)
            if (amplifications[s] < amplifications[largest]) largest = s;
        const double one_scale = amplifications[largest];
        for (double& a : amplifications) a = one_scale;
        g_look_amplification = one_scale;
        position = 0;
        load_between(position);
        return;
    }
    if (conf.look().state_seconds > 0)
        std::fprintf(stderr, "quilmar: %s: state_seconds paces a history; these modes swing one cycle each\n", path);
    // The checking loop may have left another state in g_DeltaFaces, so the first one is loaded
    // anew.
    load_mode(0);
    g_look_amplification = amplifications[0];
    say_state();
}

// Modes need nothing here, as start_states has loaded and announced the first one; a history gets
// its first label here.
void begin_states() {
    if (!history) return;
    position = 0;
    load_between(position);
    // A history moves by new displacements in g_DeltaFaces rather than by the factor, so it starts
    // at the full 1.
    g_Multipie = 1;
    say_state();
}

bool history_playing() { return history; }

bool states_playing() { return playing; }

double phase_period() {
    const double seconds = conf.look().state_seconds;
    // Written as a negation so that a NaN also falls back to cycle.
    if (!history || !(seconds > 0)) return conf.cycle();
    // Five states at 2 seconds each have four steps, so the pass lasts 8 seconds. A single state
    // counts as one step, which keeps the period from being 0.
    return seconds * static_cast<double>(std::max<size_t>(played.labels.size() - 1, 1));
}

void advance_states(double passtime_before, double passtime_after) {
    if (history) {
        const double pass = std::fabs(phase_period());
        // With five states, 3 seconds into a pass of 8 give 3 / 8 * 4 = 1.5, midway between the
        // second and third. The cap at 1 keeps position on the last state, and absolute values let
        // a negative cycle work.
        position = std::fmin(std::fabs(passtime_after) / pass, 1.0) * static_cast<double>(played.labels.size() - 1);
        load_between(position);
        // Counted at every tick, as the shape changes even while the nearest state and its label
        // do not.
        ++generation;
        // lround takes halves away from 0, so at 1.5 the label already moves on to index 2.
        const size_t nearest = static_cast<size_t>(std::lround(position));
        if (nearest != current) {
            current = nearest;
            say_state();
        }
        return;
    }
    // A clock time lower than before marks the wrap of the swing; as long as it stands still or
    // grows, the mode stays.
    if (!playing || !(passtime_after < passtime_before)) return;
    // After the last mode the first one follows; a file with one mode loads it again and still
    // raises generation.
    current = (current + 1) % played.labels.size();
    load_mode(current);
    g_look_amplification = amplifications[current];
    ++generation;
    say_state();
}

// Uses g_DeltaFaces as its workspace, so visit must take what it needs before it returns. Without
// a states file there are no labels, and neither the loop nor the reload touches anything.
void each_drawn_state(const std::function<void(double low)>& visit) {
    const double mode_low = conf.look().motion == Motion::static_ ? 0.0 : -1.0;
    for (size_t s = 0; s < played.labels.size(); ++s) {
        if (history) {
            // A whole index makes the fraction 0, so the state comes out unmixed.
            load_between(static_cast<double>(s));
        } else {
            load_mode(s);
        }
        visit(history ? 1.0 : mode_low);
    }
    // The earlier shape is rebuilt from position or current instead of being copied aside, so
    // those two must not change during the visits.
    if (history) {
        load_between(position);
    } else if (playing) {
        load_mode(current);
    }
}

const StatesFile& played_states() { return played; }

// s is not checked and must be below the number of states.
double state_amplification(size_t s) { return amplifications[s]; }

double states_largest_move() { return largest_move; }

// The text belongs to the labels, which nothing changes after start_states.
const char* state_title() { return playing ? played.labels[current].title.c_str() : ""; }

unsigned state_generation() { return generation; }

double state_position() { return history ? position : static_cast<double>(current); }
