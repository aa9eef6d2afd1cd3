// The binary glTF 2.0 writer: a mesh with morph targets, their animation and the model's facts,
// from arrays to the bytes of one .glb file. Pure: no file, no output, no exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "surface_mesh.h"

// What the file tells about itself, in the scene's extras.
struct GltfFacts {
    std::string title;          // may be empty
    std::string quantity;       // what the colours show, e.g. "displacement"
    std::string unit;           // its unit, may be empty
    double range[2] = {0, 0};   // the quantity's values at the two ends of the colour map
    double amplification = 1;   // the factor the morph targets carry over the true values
    std::vector<double> amplifications;  // per state where each has its own; else empty
    std::string motion;         // "swing", "static", "modes" (one swing per state in turn) or "history"
    bool diverging = false;     // the map is centred on zero: the range takes both signs
    double cycle = 0;           // seconds of one period of the animation
};

struct GltfModel {
    const IndexedSurface* surface = nullptr;
    double origin[3] = {0, 0, 0};              // added back by the node: the positions are relative
    const std::vector<float>* levels = nullptr; // per vertex, its place on the palette from 0 to 1; may be null
    const unsigned char (*palette)[3] = nullptr;
    int palette_size = 0;
    std::vector<float> times;    // animation key times in seconds, increasing from 0; empty: none
    std::vector<float> weights;  // per key time, one weight per state
    std::vector<std::string> state_names;  // one per state, or empty for "state 1", "state 2", ...
    GltfFacts facts;
    std::string generator;
};

// Writes the .glb of model into *out. Returns false with *error set when the model cannot be
// written as glTF: a position, move or weight that is not finite, a weight count that does not
// fit the times and states, times not increasing, or more than the format's 4 GiB.
bool write_glb(const GltfModel& model, std::vector<uint8_t>* out, std::string* error);
