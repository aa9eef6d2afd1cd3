// The reader of the face values file.
#include "face_values.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "little_endian.h"

namespace {

// Reads one quantity's values from a header of five text lines, followed either by one text line
// per face or by a binary block holding several states. read_face_values checks the header and
// chooses the form; read_states carries on from the same stream position for the binary one. Each
// failure passes through one callback that writes the reason and gives false, and the output may
// be partly filled by then. fit_values_to_states works on values already read.
struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

// One line without its end; false at the end of the file or on a line too long for any value.
bool next_line(FILE* in, std::string* line) {
    line->clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (line->size() > 4096) return false;
        line->push_back(static_cast<char>(c));
    }
    // A last line without a line break still counts, while nothing after the final break means the
    // end.
    return c != EOF || !line->empty();
}

bool keyed(const std::string& line, const char* key, std::string* rest) {
    const size_t n = std::strlen(key);
    // The key must be followed by a space or the line's end: `states 3` leaves `3`, a bare `unit`
    // leaves an empty text, and `statesman` is no match for `states`.
    if (line.compare(0, n, key) != 0 || (line.size() > n && line[n] != ' ')) return false;
    *rest = line.size() > n ? line.substr(n + 1) : "";
    return true;
}

// Moves *p past the number only on success, so calls in a row read numbers separated by blanks.
// strtod also accepts infinity and NaN; both fail the comparison with FLT_MAX, which is negated
// because any comparison with NaN is false.
bool finite_number(const char** p, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(*p, &end);
    // Beyond a float's range the value could not be drawn.
    if (end == *p || errno == ERANGE || !(std::fabs(*value) <= FLT_MAX)) return false;
    *p = end;
    return true;
}

// Checked before the count multiplies the size of the corner array.
constexpr long kMostStates = 100000;

// The sets of several states after their `states S` line: a `data float32le` line, a byte of
// edges per face, then four floats per face per state.
template <typename Fail>
bool read_states(FILE* in, size_t faces, const std::string& count, FaceValues* out, Fail fail) {
    char* end = nullptr;
    errno = 0;
    const long states = std::strtol(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0' || errno != 0 || states < 1 || states > kMostStates)
        return fail("the number of states is no whole number from 1 to " + std::to_string(kMostStates));
    std::string line;
    if (!next_line(in, &line) || line != "data float32le") return fail("expected `data float32le` on the next line");
    std::vector<unsigned char> bytes(faces);
    if (std::fread(bytes.data(), 1, faces, in) != faces) return fail("the file ends within the element edges");
    out->edges.assign(faces, 0.0f);
    for (size_t i = 0; i < faces; ++i) {
        // Four sides take bits 0 to 3, so 15 marks them all; 5 marks the sides starting at corners
        // 0 and 2.
        if (bytes[i] > 15) return fail("the edges of face " + std::to_string(i + 1) + " are not a number from 0 to 15");
        out->edges[i] = bytes[i];
    }
    out->states = static_cast<size_t>(states);
    out->corners.assign(faces * 4 * out->states, 0.0f);
    // The buffer is used again for one state at a time: four corners of four bytes for each face.
    bytes.resize(faces * 16);
    for (size_t s = 0; s < out->states; ++s) {
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            return fail("the file ends within the values of state " + std::to_string(s + 1));
        // Corner c of face i in state s lies at s * faces * 4 + i * 4 + c, all counted from 0.
        // With 10 faces the third state starts at 80.
        float* values = out->corners.data() + s * faces * 4;
        for (size_t k = 0; k < faces * 4; ++k) {
            values[k] = little_endian_float(&bytes[k * 4]);
            if (!std::isfinite(values[k]))
                return fail("state " + std::to_string(s + 1) + " holds a value that is not a finite number at face " +
                            std::to_string(k / 4 + 1));
        }
    }
    if (std::fgetc(in) != EOF) return fail("more bytes than the values of its " + std::to_string(states) + " states");
    // fgetc gives EOF for a read error as well as for the end, so the stream's error flag has to
    // tell them apart.
    if (std::ferror(in)) return fail(std::string("cannot read it: ") + std::strerror(errno));
    return true;
}

}  // namespace

bool read_face_values(const char* path, int32_t faces, FaceValues* out, std::string* error) {
    std::unique_ptr<FILE, Closer> in(std::fopen(path, "rb"));
    if (!in) {
        *error = std::string(path) + ": cannot open it: " + std::strerror(errno);
        return false;
    }
    // The lambda below holds this by reference, so a message names the line reached when it is
    // made. In the binary form it stays at 6, the `states` line.
    long number = 0;
    std::string line, rest;
    auto fail = [&](const std::string& what) {
        *error = std::string(path) + " line " + std::to_string(number) + ": " + what;
        return false;
    };
    const char* const keys[] = {"quilmar values 1", "quantity", "unit", "range", "faces"};
    std::string values[5];
    for (int k = 0; k < 5; ++k) {
        ++number;
        if (!next_line(in.get(), &line)) return fail(std::string("expected `") + keys[k] + "`");
        if (k == 0 ? line != keys[0] : !keyed(line, keys[k], &values[k]))
            return fail(std::string("expected `") + keys[k] + "`, not a file of face values?");
    }
    out->quantity = values[1];
    out->unit = values[2];
    out->fixed = values[3] != "automatic";
    // The whole header has been read here and the count stands at 5, so a bad range sets it back
    // to 4, its own line.
    if (out->fixed) {
        const char* p = values[3].c_str();
        if (!finite_number(&p, &out->low) || !finite_number(&p, &out->high) || *p != '\0' ||
            !(out->low < out->high))
            return number = 4, fail("the range is neither `automatic` nor two numbers, the lower first");
    }
    // Compared as text, so `012` does not match 12 faces.
    if (values[4] != std::to_string(faces))
        return fail("it holds " + values[4] + " faces, the model " + std::to_string(faces) +
                    ": it belongs to another model");
    const size_t n = faces > 0 ? static_cast<size_t>(faces) : 0;
    // The line after the header is either a `states` line or already the first face. The position
    // is kept so that a face's line can be read again.
    const long at = std::ftell(in.get());
    ++number;
    if (next_line(in.get(), &line) && keyed(line, "states", &rest)) return read_states(in.get(), n, rest, out, fail);
    std::fseek(in.get(), at, SEEK_SET);
    --number;
    out->states = 1;
    out->corners.assign(n * 4, 0.0f);
    out->edges.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        ++number;
        if (!next_line(in.get(), &line)) return fail("the file ends before its last face");
        const char* p = line.c_str();
        for (int c = 0; c < 4; ++c) {
            double value;
            if (!finite_number(&p, &value)) return fail("expected four finite numbers and the edges");
            out->corners[i * 4 + c] = static_cast<float>(value);
        }
        char* end = nullptr;
        const long bits = std::strtol(p, &end, 10);
        // p stands after the fourth number, and nothing may follow the edges: `3.5` is refused
        // because strtol stops at the point.
        if (end == p || bits < 0 || bits > 15 || *end != '\0') return fail("the edges are not a number from 0 to 15");
        out->edges[i] = static_cast<float>(bits);
    }
    ++number;
    // Even an empty extra line is refused, since next_line succeeds on a bare line break.
    if (next_line(in.get(), &line)) return fail("more lines than faces");
    if (std::ferror(in.get())) return fail(std::string("cannot read it: ") + std::strerror(errno));
    return true;
}

bool fit_values_to_states(FaceValues* values, size_t played, const char* values_path, const char* states_path,
                          std::string* error) {
    if (values->states < 2 || played == values->states) return true;
    if (played == 0) {
        // States lie one after another, so cutting the array keeps the first: 3 states of 10 faces
        // shrink from 120 values to 40. The edges are per face and stay as they are.
        values->corners.resize(values->corners.size() / values->states);
        values->states = 1;
        return true;
    }
    *error = std::string(values_path) + " holds the values of " + std::to_string(values->states) + " states, but " +
             states_path + " holds " + std::to_string(played) + " states; import both with the same states";
    return false;
}
