// Frame time of a history played in the report look against one report frame of a single state:
// the same plate, its displacement scaled over STATES states written to a states file, each frame
// of the history interpolated between two neighbours and uploaded, as the clock and the look do.
#include <epoxy/gl.h>
// After epoxy, which stands in for GL/gl.h.
#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conffile.h"
#include "plate.h"
#include "report_look.h"
#include "scene.h"
#include "state.h"
#include "states.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
std::vector<FACE_CORNER> faces, deltas;

// A history of the plate's bending, growing and shrinking: state s is sin(pi s / (states - 1)).
bool write_history(const char* path, int states) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "quilmar states 1\nfaces %zu\nstates %d\n", faces.size(), states);
    for (int s = 0; s < states; ++s) std::fprintf(out, "state time %d bench, time %d\n", s, s);
    std::fputs("data float32le\n", out);
    std::vector<float> moves(faces.size() * 12);
    for (int s = 0; s < states; ++s) {
        const double f = std::sin(kPi * s / (states - 1)) + 0.01;
        for (size_t i = 0; i < faces.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                moves[i * 12 + c * 3] = float(deltas[i].x[c] * f);
                moves[i * 12 + c * 3 + 1] = float(deltas[i].y[c] * f);
                moves[i * 12 + c * 3 + 2] = float(deltas[i].z[c] * f);
            }
        std::fwrite(moves.data(), sizeof(float), moves.size(), out);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // One row of the table bench-states.sh heads.
    if (argc < 6) {
        std::fprintf(stderr, "usage: quilmar_bench_states FACES STATES WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    const int count = std::atoi(argv[1]), states = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]), frames = std::atoi(argv[5]);
    build_plate(count, &faces, &deltas);
    const char* history = "quilmar_bench_states.states";
    const char* settings = "quilmar_bench_states.conf";
    if (!write_history(history, states)) return 1;
    FILE* f = std::fopen(settings, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "cycle 10\nlook report\ntitle \"Bench plate\"\nstates %s\n", history);
    std::fclose(f);
    conf.readfile(settings);
    std::remove(settings);
    g_FaceN = count;
    g_faces = faces.data();
    g_DeltaFaces = deltas.data();

    open_window(argv, "quilmar_bench_states", DrawArgs{count, frames, width, height});
    g_bairitu = 1;
    initGL();
    report_look().start(g_window_width, g_window_height);
    // The single state first, before the states file takes over the displacements.
    int tick = 0;
    const double single_ms = time_steps(frames, [&] {
        g_Multipie = std::sin(2 * kPi * ++tick / 12.0);
        render_report_frame();
        glFinish();
    });
    start_states();
    begin_states();
    std::remove(history);
    double passtime = 0;
    const double history_ms = time_steps(frames, [&] {
        const double before = passtime;
        passtime = std::fmod(passtime + 1 / 12.0, conf.cycle());
        advance_states(before, passtime);
        render_report_frame();
        glFinish();
    });
    std::printf("| %d | %d | %dx%d | %.2f | %.2f | %.2f |\n", count, states, g_window_width, g_window_height,
                single_ms, history_ms, history_ms / single_ms);
    return 0;
}
