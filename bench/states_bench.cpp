// Frame time of a history played in the report look against one report frame of a single state:
// the same plate, its displacement scaled over STATES states written to a states file, each frame
// of the history interpolated between two neighbours and uploaded, as the clock and the look do.
#include <epoxy/gl.h>
// After epoxy, which stands in for GL/gl.h.
#include <GL/glut.h>

#include <cmath>
#include <cstdint>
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
    // One process of the table bench-states.sh heads: a single state, or the history held in
    // memory or streamed from its file.
    if (argc < 8) {
        std::fprintf(stderr, "usage: quilmar_bench_states FACES STATES WIDTH HEIGHT FRAMES single|held|streamed FILE\n");
        return 2;
    }
    const int count = std::atoi(argv[1]), states = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]), frames = std::atoi(argv[5]);
    const std::string mode = argv[6];
    const char* history = argv[7];
    build_plate(count, &faces, &deltas);
    // The file is written once for every run of the table; the first run writes it.
    if (mode != "single" && std::fopen(history, "rb") == nullptr && !write_history(history, states)) return 1;
    const char* settings = "quilmar_bench_states.conf";
    FILE* f = std::fopen(settings, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "cycle 10\nlook report\ntitle \"Bench plate\"\n");
    if (mode != "single") std::fprintf(f, "states %s\n", history);
    std::fclose(f);
    conf.readfile(settings);
    std::remove(settings);
    g_FaceN = count;
    g_faces = faces.data();
    g_DeltaFaces = deltas.data();

    open_window(argv, "quilmar_bench_states", DrawArgs{count, frames, width, height});
    g_bairitu = 1;
    initGL();
    if (mode != "single") {
        set_states_budget(mode == "held" ? INT64_MAX : 0);
        start_states();
        begin_states();
    }
    report_look().start(g_window_width, g_window_height);
    int tick = 0;
    double passtime = 0;
    const double ms = time_steps(frames, [&] {
        if (mode == "single") {
            g_Multipie = std::sin(2 * kPi * ++tick / 12.0);
        } else {
            const double before = passtime;
            passtime = std::fmod(passtime + 1 / 12.0, phase_period());
            advance_states(before, passtime);
        }
        render_report_frame();
        glFinish();
    });
    std::printf("%s %dx%d %.3f %zu\n", mode.c_str(), g_window_width, g_window_height, ms,
                2 * faces.size() * sizeof(FACE_CORNER));
    return 0;
}
