// The drawing benchmarks' model and views, shared by the viewer's bench and the floor program:
// a swinging wavy plate and the views it is seen in, with timing helpers.
#pragma once
#include <functional>
#include <vector>

#include "face_corner.h"

// A wavy plate of count four-corner faces across the view, placed as the model preparation
// leaves a model (mean corner near z = 1.2), swinging in its first bending mode. The arrays are
// resized to count.
void build_plate(int count, std::vector<FACE_CORNER>* faces, std::vector<FACE_CORNER>* deltas);

// A view as the viewer's state holds it: turns (degrees), camera offset, factor and zoom.
struct BenchView {
    const char* name;
    float ax, ay, az, oz;
    double m;
    float zoom;
    bool light_among_faces;
};

// The views of the benchmark; the first `heavy` of them serve the largest model.
extern const BenchView kBenchViews[];
extern const int kBenchViewCount;
extern const int kBenchHeavyViews;

double now_ms();
double median(std::vector<double> v);
// The median time in ms of passes runs of step (which must wait for its last pixel), after one
// more to warm up when there is more than one.
double time_steps(int passes, const std::function<void()>& step);

// The arguments both drawing programs take: FACES PASSES WIDTH HEIGHT, all positive.
struct DrawArgs {
    int faces, passes, width, height;
};
// Reads them from argv[1..4]; false when they are missing or not positive.
bool read_draw_args(int argc, char** argv, DrawArgs* args);
// Opens the GLUT window of the given size, as the viewer opens its own, and makes it current.
void open_window(char** argv, const char* title, const DrawArgs& args);
