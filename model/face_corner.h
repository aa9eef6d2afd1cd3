// One face of the model: its corner count and the coordinates of up to four corners.
#pragma once
#include <cstdint>

struct FACE_CORNER {
    int32_t n;     // 4 or 3
    double x[4];
    double y[4];
    double z[4];
};
