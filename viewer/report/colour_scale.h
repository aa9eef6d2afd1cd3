// The scale a quantity is coloured on: its ends, whether it takes both signs, what lies beyond a
// fixed range, and round values for the colour bar.
#pragma once
#include <cstddef>
#include <vector>

#include "face_values.h"

struct ColourScale {
    double low = 0, high = 0;   // the bar's ends: the field's extremes or the fixed range
    bool diverging = false;     // both signs: a map centred on zero
    bool clamped_low = false, clamped_high = false;  // values beyond a fixed range
    std::vector<double> ticks;  // round values strictly between the ends, zero among them where diverging
};

// The scale of the values' corners, of every state (and their fixed range, where there is one).
ColourScale colour_scale(const FaceValues& values);
// The same of count corner values from first (one state's), with the values' fixed range.
ColourScale colour_scale(const FaceValues& values, const float* first, size_t count);

// Where value v lies on the map, 0 at the low end to 1 at the high end, clamped: linear from
// end to end, or where diverging linear on each side of zero, which takes the middle (0.5).
double scale_level(const ColourScale& scale, double v);

// Multiples of 1, 2 or 5 times a power of ten strictly between low and high, about `about` of them.
std::vector<double> round_ticks(double low, double high, int about);
