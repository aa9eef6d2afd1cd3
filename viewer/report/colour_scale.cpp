// The colour scale of a quantity and its round tick values.
#include "colour_scale.h"

#include <algorithm>
#include <cmath>

// Takes a scale's ends from the corner values or from the fixed range, then places round ticks
// between them. scale_level turns a value into a position from those same ends and the sign flag,
// so it needs a scale that colour_scale has filled.
ColourScale colour_scale(const FaceValues& values) {
    return colour_scale(values, values.corners.data(), values.corners.size());
}

ColourScale colour_scale(const FaceValues& values, const float* first, size_t count) {
    ColourScale s;
    if (count > 0) {
        const auto range = std::minmax_element(first, first + count);
        s.low = *range.first;
        s.high = *range.second;
    }
    if (values.fixed) {
        s.clamped_low = count > 0 && s.low < values.low;
        s.clamped_high = count > 0 && s.high > values.high;
        s.low = values.low;
        s.high = values.high;
    }
    s.diverging = s.low < 0 && s.high > 0;
    s.ticks = round_ticks(s.low, s.high, 5);
    return s;
}

double scale_level(const ColourScale& s, double v) {
    if (!(s.high > s.low)) return 0.5;
    double level;
    if (s.diverging) {
        // With ends -2 and 8, -1 gives 0.25 and 4 gives 0.75, so the two halves may differ in
        // slope.
        level = v < 0 ? 0.5 * (1 - v / s.low) : 0.5 + 0.5 * v / s.high;
    } else {
        level = (v - s.low) / (s.high - s.low);
    }
    return std::clamp(level, 0.0, 1.0);
}

std::vector<double> round_ticks(double low, double high, int about) {
    std::vector<double> ticks;
    if (!(high > low) || about < 1) return ticks;
    // From 0 to 12 with about 5, rough is 2.4 and power 1, so the step becomes 5 and the ticks are
    // 5 and 10.
    const double rough = (high - low) / about;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    for (double k = std::floor(low / step) + 1; k * step < high; ++k) {
        // A multiple that rounding puts on the end is the end.
        if (k * step - low > 1e-9 * step) ticks.push_back(std::fabs(k) < 0.5 ? 0.0 : k * step);
    }
    return ticks;
}
