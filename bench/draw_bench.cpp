// Drawing benchmark in a real GLUT window: per view, one display pass of the literal form (every
// face through Draw with its polygon-mode switches, then the swap), one display pass of the
// viewer (displayCallback) and one capturing tick (the frame read from the offscreen copy and
// written as a BMP file, then the display pass), with the captured frame compared to the literal.
#include <epoxy/gl.h>
#include <GL/glut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "heap.h"
#include "plate.h"
#include "scene.h"
#include "state.h"

namespace {

std::vector<FACE_CORNER> faces, deltas;

// The frame in the framebuffer being read: the window's, or the offscreen copy.
std::vector<unsigned char> read_frame() {
    std::vector<unsigned char> buf(static_cast<size_t>(g_window_width) * g_window_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, buf.data());
    return buf;
}

void literal_pass() {
    render_frame(true);
    glutSwapBuffers();
    glFinish();
}

void display_pass() {
    displayCallback();
    glFinish();
}

// What a capturing tick draws and writes: the shown frame read and saved, then the next pass.
void capturing_tick() {
    frame_for_capture();
    const size_t bytes = static_cast<size_t>(g_window_width) * g_window_height * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (pixels == nullptr) std::exit(1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const bool written = write_bitmap("quilmar_bench_capture.bmp", pixels, g_window_width, g_window_height);
    std::free(pixels);
    if (!written) std::exit(1);
    display_pass();
}

int draw(int count, int passes, int literal_passes) {
    build_plate(count, &faces, &deltas);
    g_FaceN = count;
    g_faces = faces.data();
    g_DeltaFaces = deltas.data();
    displayCallback();  // the first frame clears with the first clear colour
    const int views = count >= 1000000 ? kBenchHeavyViews : kBenchViewCount;
    for (int i = 0; i < views; ++i) {
        const BenchView& v = kBenchViews[i];
        theta_x = v.ax;
        theta_y = v.ay;
        theta_z = v.az;
        g_idou_x = g_idou_y = 0;
        g_idou_z = v.oz;
        g_Multipie = v.m;
        glPushMatrix();
        glScalef(v.zoom, v.zoom, v.zoom);
        // No literal passes: only the viewer's timings, for profiling them alone.
        const double literal = literal_passes > 0 ? time_steps(literal_passes, literal_pass) : 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (literal_passes > 0) render_frame(true);
        const std::vector<unsigned char> literal_frame = read_frame();
        const FaceWays ways = render_frame(false);
        const double pass = time_steps(passes, display_pass);
        const double tick = time_steps(passes, capturing_tick);
        frame_for_capture();
        const std::vector<unsigned char> captured = read_frame();
        glPopMatrix();
        size_t differing = 0;
        for (size_t b = 0; b < literal_frame.size(); ++b) differing += literal_frame[b] != captured[b];
        const double drawn = count - ways.none;
        std::printf("%d %.2f %.2f %.2f %.0f %.0f %.0f %zu\n", i, literal, pass, tick,
                    100 * ways.batched / drawn, 100 * ways.line_loop / drawn, 100 * ways.literal / drawn,
                    differing);
    }
    std::remove("quilmar_bench_capture.bmp");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_heap();  // as the viewer does
    if (argc == 2 && std::strcmp(argv[1], "--views") == 0) {
        for (int i = 0; i < kBenchViewCount; ++i) std::printf("%d %s\n", i, kBenchViews[i].name);
        return 0;
    }
    DrawArgs args;
    if (!read_draw_args(argc, argv, &args)) {
        std::fputs("usage: quilmar_bench_draw --views | FACES PASSES WIDTH HEIGHT [LITERAL_PASSES]\n"
                   "(LITERAL_PASSES 0: no literal form, its frame not compared)\n"
                   "prints one line per view: view index, literal pass, display pass and capturing\n"
                   "tick in ms, shares of drawn faces batched, as line loops and literal in %,\n"
                   "bytes of the captured frame that differ from the literal frame\n",
                   stderr);
        return 2;
    }
    open_window(argv, "quilmar_bench_draw", args);
    g_bairitu = 1;
    initGL();
    reshapeCallback(args.width, args.height);
    if (!frames_offscreen()) std::fputs("no offscreen framebuffer: captures draw again\n", stderr);
        // The literal form is slow enough at a million faces that one pass of it is all a run affords.
    const int literal_passes = argc > 5 ? std::max(0, std::atoi(argv[5])) : args.passes;
    return draw(args.faces, args.passes, literal_passes);
}
