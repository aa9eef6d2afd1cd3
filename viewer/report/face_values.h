// The values a results import writes beside its pair: one quantity at every corner of every
// face, with its name, unit and range, and which sides of each face are element edges.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FaceValues {
    std::string quantity, unit;
    bool fixed = false;          // a range fixed by the importer's --colour-range
    double low = 0, high = 0;    // that range
    std::vector<float> corners;  // four per face, in face order
    std::vector<float> edges;    // per face: bit k set where the side from corner k to k + 1 is an element edge
};

// Reads the file at path, which must hold `faces` faces. Returns false with the reason (a
// sentence naming the line), never printing.
bool read_face_values(const char* path, int32_t faces, FaceValues* out, std::string* error);
