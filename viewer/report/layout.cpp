// Where the report look puts things on a frame.
#include "layout.h"

#include <algorithm>
#include <cmath>

static int clamp_size(double size, int low, int high) {
    return std::min(high, std::max(low, static_cast<int>(std::lround(size))));
}

ReportLayout report_layout(int width, int height, bool titled) {
    ReportLayout l;
    l.label_pixels = clamp_size(height / 36.0, 9, 40);
    l.title_pixels = clamp_size(height / 24.0, 11, 60);
    // The colour bar with its values, the label and the triad take about eight and a half label
    // heights beside the model.
    const int panel = std::min(width / 3, static_cast<int>(8.5 * l.label_pixels));
    const int band = titled ? std::min(height / 4, static_cast<int>(1.8 * l.title_pixels)) : 0;
    l.model_x = 0;
    l.model_y = 0;
    l.model_width = std::max(1, width - panel);
    l.model_height = std::max(1, height - band);
    return l;
}
