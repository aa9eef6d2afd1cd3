// Shared by the drawing benchmarks: a clock, the median, and the wavy test plate as the face
// arrays of the viewer's state.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "state.h"

namespace bench {

constexpr double kPi = 3.14159265358979323846;

inline double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A wavy plate of count four-corner faces from -1 to 1 in x and y around z = centre_z, swinging
// in its first bending mode; g_faces and g_DeltaFaces point into the two arrays.
inline void build_plate(int count, double centre_z, std::vector<FACE_CORNER>* faces,
                        std::vector<FACE_CORNER>* deltas) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    auto wave = [centre_z](double x, double y) { return centre_z + 0.25 * std::sin(3 * x) * std::cos(2 * y); };
    faces->resize(static_cast<size_t>(count));
    deltas->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        const int grid[4][2] = {{c, r}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
        FACE_CORNER& f = (*faces)[static_cast<size_t>(i)];
        FACE_CORNER& d = (*deltas)[static_cast<size_t>(i)];
        f.n = d.n = 4;
        for (int k = 0; k < 4; ++k) {
            const double u = double(grid[k][0]) / columns, v = double(grid[k][1]) / rows;
            f.x[k] = -1 + 2 * u;
            f.y[k] = -1 + 2 * v;
            f.z[k] = wave(f.x[k], f.y[k]);
            d.x[k] = 0.02 * std::sin(kPi * v);
            d.y[k] = 0.01 * std::sin(2 * kPi * u);
            d.z[k] = 0.2 * std::sin(kPi * u) * std::sin(2 * kPi * v);
        }
    }
    g_FaceN = count;
    g_faces = faces->data();
    g_DeltaFaces = deltas->data();
}

}  // namespace bench
