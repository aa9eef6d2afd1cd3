// The colour map of the report look: 256 entries of R, G, B, cold (0) to hot (255).
#pragma once

extern const unsigned char kColourMap[256][3];

// The map of a quantity that takes both signs: blue through a light grey to red, each half
// linear, so that zero (the middle) is the grey kDivergingMiddle.
void diverging_map(unsigned char out[256][3]);
constexpr unsigned char kDivergingMiddle[3] = {221, 221, 221};
