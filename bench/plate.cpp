// The drawing benchmarks' plate, views, timing, arguments and window.
#include "plate.h"

#include <GL/glut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void build_plate(int count, std::vector<FACE_CORNER>* faces, std::vector<FACE_CORNER>* deltas) {
    // The smallest column count whose square reaches count, with rows rounded up. For 10 faces
    // that is 4 columns and 3 rows, the last row holding 2 faces.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    auto wave = [](double x, double y) { return 1.2 + 0.25 * std::sin(3 * x) * std::cos(2 * y); };
    faces->resize(static_cast<size_t>(count));
    deltas->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int c = i % columns, r = i / columns;
        // Corners go round the cell, not row by row, so corners 0 1 2 and 0 2 3 split a face into
        // two triangles and successive corners are its sides.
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
            // Zero along the edges and the middle line v = 0.5, with peaks of 0.2 at u = 0.5, v =
            // 0.25 and -0.2 at v = 0.75.
            d.z[k] = 0.2 * std::sin(kPi * u) * std::sin(2 * kPi * v);
        }
    }
}

// The camera offset -3.8 turns the view about the plate's middle, where the light then stands;
// -2.8 keeps the light a unit in front of the plate.
const BenchView kBenchViews[] = {
    {"turned 55, light among the faces", -55, 0, 0, -3.8f, 0.6, 1, true},
    {"front, light in front", 0, 0, 0, 0, 0.5, 1, false},
    {"turned 55, light in front", -55, 0, 0, -2.8f, 0.6, 1, false},
    {"turned 30 20 10, light among the faces", 30, 20, 10, -3.8f, -1, 1, true},
};
// Follows the table when a view is added or removed.
const int kBenchViewCount = sizeof kBenchViews / sizeof kBenchViews[0];
// Must not exceed the number of rows in the table, since callers index it up to this bound.
const int kBenchHeavyViews = 2;

double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's order is kept. An even count gives the upper of the two
// middle values: 1 2 3 4 yields 3. An empty list yields 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double time_steps(int passes, const std::function<void()>& step) {
    std::vector<double> times;
    // 5 passes run step 6 times and drop the first timing; a single pass runs once and is itself
    // timed.
    const int warm = passes > 1 ? 1 : 0;
    for (int p = 0; p < warm + passes; ++p) {
        const double t0 = now_ms();
        step();
        if (p >= warm) times.push_back(now_ms() - t0);
    }
    return median(times);
}

bool read_draw_args(int argc, char** argv, DrawArgs* args) {
    if (argc < 5) return false;
    *args = {std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    // atoi returns 0 for text that is not a number, so this test rejects such arguments too.
    return args->faces > 0 && args->passes > 0 && args->width > 0 && args->height > 0;
}

void open_window(char** argv, const char* title, const DrawArgs& args) {
    // GLUT is told of one argument, the program name, so it does not try to interpret the
    // benchmark's own arguments.
    int one = 1;
    glutInit(&one, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(args.width, args.height);
    glutCreateWindow(title);
}
