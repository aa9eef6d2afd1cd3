// Drawing and capture benchmark in a real GLUT window: one display pass of the literal form
// (every face through Draw with its polygon-mode switches) against the product's drawing, with
// their pixels compared, and a frame's read-back and BMP write at a given window size.
#include <GL/glut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_plate.h"
#include "bitmap.h"
#include "scene.h"
#include "state.h"

namespace {

using bench::kPi;
using bench::median;
using bench::now_ms;
constexpr double kTickMs = 83;

std::vector<FACE_CORNER> faces, deltas;

void open_window(int argc, char** argv, int width, int height) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    if (width > 0) glutInitWindowSize(width, height);
    glutCreateWindow("quilmar_bench_draw");
    g_bairitu = 1;
    initGL();
    glViewport(0, 0, g_window_width, g_window_height);
}

std::vector<unsigned char> read_frame() {
    std::vector<unsigned char> buf(static_cast<size_t>(g_window_width) * g_window_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, buf.data());
    return buf;
}

struct View {
    const char* name;
    float ax, ay, az, oz;
    double m;
    float zoom;
};

// The turned views move the camera so that they turn about the plate's centre.
const View kViews[] = {
    {"front", 0, 0, 0, 0, 0.5, 1},
    {"turned", 30, 20, 10, -3.8f, -1, 1},
    {"steep, near edge-on", 75, 10, 0, -3.8f, 0.87, 1},
    {"close, clipped", -20, 45, 30, -3.8f, 0.3, 2.5},
};

// The median of a display pass (drawing until the last pixel is done) and the frame it drew.
double time_pass(bool literal, int passes, std::vector<unsigned char>* frame) {
    std::vector<double> times;
    for (int p = 0; p <= passes; ++p) {
        double t0 = now_ms();
        render_frame(literal);
        glFinish();
        double t1 = now_ms();
        if (p > 0) times.push_back(t1 - t0);  // one pass to warm up
    }
    *frame = read_frame();
    return median(times);
}

int draw(int count, int passes) {
    bench::build_plate(count, 1.2, &faces, &deltas);
    render_frame(false);  // the first frame clears with the first clear colour
    double literal_sum = 0, product_sum = 0;
    for (const View& v : kViews) {
        theta_x = v.ax;
        theta_y = v.ay;
        theta_z = v.az;
        g_idou_x = g_idou_y = 0;
        g_idou_z = v.oz;
        g_Multipie = v.m;
        glPushMatrix();
        glScalef(v.zoom, v.zoom, v.zoom);
        std::vector<unsigned char> literal_frame, product_frame;
        double literal = time_pass(true, passes, &literal_frame);
        double product = time_pass(false, passes, &product_frame);
        glPopMatrix();
        size_t differing = 0;
        for (size_t i = 0; i < literal_frame.size(); ++i) differing += literal_frame[i] != product_frame[i];
        literal_sum += literal;
        product_sum += product;
        std::printf("| %d | %s | %.1f | %.1f | %.2f | %zu |\n", count, v.name, literal, product, literal / product,
                    differing);
    }
    const double views = sizeof kViews / sizeof kViews[0];
    const double literal = literal_sum / views, product = product_sum / views;
    std::printf("| %d | **mean** | **%.1f** | **%.1f** | %.2f | faces within %.0f ms: %.0f before, **%.0f** after |\n",
                count, literal, product, literal / product, kTickMs, count * kTickMs / literal,
                count * kTickMs / product);
    return 0;
}

int capture(int reps) {
    bench::build_plate(10000, 1.2, &faces, &deltas);
    g_Multipie = 0.5;
    render_frame(false);
    glFinish();
    const std::string path = "quilmar_bench_capture.bmp";
    std::vector<double> reads, writes, totals;
    const size_t bytes = static_cast<size_t>(g_window_width) * g_window_height * 3;
    for (int r = 0; r < reps + 1; ++r) {
        double t0 = now_ms();
        auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
        if (!pixels) return 1;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        double t1 = now_ms();
        bool ok = write_bitmap(path.c_str(), pixels, g_window_width, g_window_height);
        double t2 = now_ms();
        std::free(pixels);
        if (!ok) return 1;
        if (r == 0) continue;  // the first one finds the file missing and the buffers cold
        reads.push_back(t1 - t0);
        writes.push_back(t2 - t1);
        totals.push_back(t2 - t0);
    }
    std::remove(path.c_str());
    std::printf("| %d × %d | %.2f | %.2f | **%.2f** | %.0f %% |\n", g_window_width, g_window_height, median(reads),
                median(writes), median(totals), 100 * median(totals) / kTickMs);
    return 0;
}

int usage() {
    std::fputs("usage: quilmar_bench_draw --header draw|capture | draw FACES [PASSES] | capture WIDTH HEIGHT [REPS]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--header") == 0) {
        if (std::strcmp(argv[2], "draw") == 0) {
            std::puts("| faces | view | literal form (ms) | product (ms) | speed-up | differing bytes |");
            std::puts("|---:|:---|---:|---:|---:|---:|");
        } else {
            std::puts("| window | glReadPixels (ms) | write_bitmap (ms) | frame total (ms) | of one tick |");
            std::puts("|:---|---:|---:|---:|---:|");
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "draw") == 0) {
        int count = std::atoi(argv[2]);
        int passes = argc > 3 ? std::atoi(argv[3]) : 7;
        if (count < 1 || passes < 1) return usage();
        open_window(1, argv, 0, 0);
        std::fprintf(stderr, "renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        return draw(count, passes);
    }
    if (argc >= 4 && std::strcmp(argv[1], "capture") == 0) {
        int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
        int reps = argc > 4 ? std::atoi(argv[4]) : 15;
        if (width < 1 || height < 1 || reps < 1) return usage();
        open_window(1, argv, width, height);
        return capture(reps);
    }
    return usage();
}
