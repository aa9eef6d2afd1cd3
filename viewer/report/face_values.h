// The values a results import writes beside its pair: one quantity at every corner of every
// face, with its name, unit and range, and which sides of each face are element edges.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FaceValues {
    std::string quantity, unit;
    bool fixed = false;          // a range fixed by the importer's --colour-range
    double low = 0, high = 0;    // that range
    size_t states = 1;           // sets of values, one per state of a states file
    std::vector<float> corners;  // four per face, in face order, state after state
    std::vector<float> edges;    // per face: bit k set where the side from corner k to k + 1 is an element edge
};

// Reads the file at path, which must hold `faces` faces: one set of values, or after a
// `states S` line S sets in binary. Returns false with the reason (a
// sentence naming the line), never printing.
bool read_face_values(const char* path, int32_t faces, FaceValues* out, std::string* error);

// Fits values to the states played (0: none, the pair alone): with none, the first set alone
// stays (the pair holds the first state); one set colours every state; otherwise there must be
// a set per state. False with the reason, naming both files.
bool fit_values_to_states(FaceValues* values, size_t played, const char* values_path, const char* states_path,
                          std::string* error);
