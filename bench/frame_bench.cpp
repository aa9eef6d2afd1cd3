// The peer of the offscreen frame mode: the same settings, model preparation, scene and look in the
// same surfaceless EGL context, each frame drawn as the frame mode draws it and read back into
// memory by the frame mode's own read, and nothing more (no line, no file). The frame mode's own
// time per frame is measured on the viewer itself.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conffile.h"
#include "frame_image.h"
#include "frame_run.h"
#include "look.h"
#include "look_prepare.h"
#include "look_window.h"
#include "offscreen_context.h"
#include "plate.h"
#include "scene.h"
#include "startup.h"
#include "state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quilmar_bench_frame SETTINGS FRAMES\n");
        return 2;
    }
    const int frames = std::atoi(argv[2]);
    const StartSettings settings = take_settings(argv[1]);
    int width, height;
    start_window_size(1, argv, &width, &height);
    std::string reason;
    if (frames <= 0 || !make_offscreen_context(width, height, &reason)) {
        std::fprintf(stderr, "quilmar_bench_frame: %s\n", reason.c_str());
        return 1;
    }
    prepare_model(settings.before, settings.after, settings.deltap);
    prepare_look();
    LookRenderer& look = start_offscreen_look(width, height);
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    const char* reason_text = nullptr;
    std::vector<double> times;
    for (int p = 0; p <= frames; ++p) {
        g_Multipie = std::sin(6.283185308 * p / 24);
        const double t0 = now_ms();
        look.draw_unshown();
        look.frame_for_capture();
        if (!read_frame_image(width, height, &bytes, &length, &reason_text)) {
            std::fprintf(stderr, "quilmar_bench_frame: %s\n", reason_text);
            return 1;
        }
        // The first frame warms the caches up.
        if (p > 0) times.push_back(now_ms() - t0);
    }
    std::printf("%.3f\n", median(times));
    return 0;
}
