// The drawing floor: a minimal vertex-buffer program that draws the benchmark's faces filled
// and outlined from one buffer, under the viewer's light, view and window, one display pass
// (positions computed and uploaded, clear, fill, outline, swap) timed per view.
#include <epoxy/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plate.h"

namespace {

// Filled once by set_up and only read afterwards. The two index buffers stay as uploaded, while
// the store behind positions is replaced in each pass.
std::vector<FACE_CORNER> faces, deltas;
GLuint positions = 0, triangles = 0, lines = 0;

// Creates GL objects and sets the light and camera that pass builds on, so it needs a current
// context and must run once, before the first pass.
void set_up(int count) {
    build_plate(count, &faces, &deltas);
    std::vector<GLuint> tri, line;
    tri.reserve(static_cast<size_t>(count) * 6);
    line.reserve(static_cast<size_t>(count) * 8);
    for (GLuint f = 0; f < static_cast<GLuint>(count); ++f) {
        const GLuint b = 4 * f;
        for (GLuint k : {0u, 1u, 2u, 0u, 2u, 3u}) tri.push_back(b + k);
        for (GLuint k : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u}) line.push_back(b + k);
    }
    glGenBuffers(1, &positions);
    glGenBuffers(1, &triangles);
    glGenBuffers(1, &lines);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangles);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(tri.size() * 4), tri.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lines);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(line.size() * 4), line.data(), GL_STATIC_DRAW);

    const float outline_light[4] = {1, 1, 1, 1}, light_at[4] = {0, 0, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.2, 1.2, -1.2, 1.2, 0.01, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 3.5, 0, 0, 0, 0, 1, 0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, outline_light);
    glLightfv(GL_LIGHT0, GL_AMBIENT, outline_light);
    // GL transforms a light position by the modelview matrix current at this call. After the
    // gluLookAt above, the origin becomes (0, 0, -3.5) in eye coordinates and stays there,
    // whatever pass later does to the matrix.
    glLightfv(GL_LIGHT0, GL_POSITION, light_at);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
}

// One display pass of the view: the deformed corners into the buffer, then fill and outline.
void pass(const BenchView& v, std::vector<float>* xyz) {
    const float fill[4] = {0, 0, 0, 1}, outline[4] = {0, 1, 0, 1};
    // xyz must already hold 12 floats per face, four corners of three coordinates, because the
    // loop writes through a bare pointer.
    float* out = xyz->data();
    for (size_t i = 0; i < faces.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            *out++ = static_cast<float>(faces[i].x[c] - deltas[i].x[c] * v.m);
            *out++ = static_cast<float>(faces[i].y[c] - deltas[i].y[c] * v.m);
            *out++ = static_cast<float>(faces[i].z[c] - deltas[i].z[c] * v.m);
        }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Saves the camera from set_up. Without the matching pop, zoom and turns would pile up from
    // pass to pass.
    glPushMatrix();
    glScalef(v.zoom, v.zoom, v.zoom);
    glRotatef(v.az, 0, 0, 1);
    glRotatef(v.ay, 0, 1, 0);
    glRotatef(v.ax, 1, 0, 0);
    // Multiplied last, so applied to the corners first: it shifts them by -(oz + 5) in z before
    // the turns. With oz = -3.8 the shift is -1.2, which brings a plate around z = 1.2 to the
    // origin, and it turns about its own middle.
    gluLookAt(0, 0, static_cast<double>(v.oz) + 5, 0, 0, v.oz, 0, 1, 0);
    glBindBuffer(GL_ARRAY_BUFFER, positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(xyz->size() * 4), xyz->data(), GL_STREAM_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    // With a buffer bound to GL_ARRAY_BUFFER the null pointer means byte offset 0 in it, so
    // positions has to be bound before this call.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    const GLsizei count = static_cast<GLsizei>(faces.size());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, fill);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, triangles);
    glDrawElements(GL_TRIANGLES, 6 * count, GL_UNSIGNED_INT, nullptr);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, outline);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lines);
    glDrawElements(GL_LINES, 8 * count, GL_UNSIGNED_INT, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glutSwapBuffers();
    // Waits until the drawing is done; otherwise the timer would stop while commands were still
    // queued.
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    DrawArgs args;
    if (!read_draw_args(argc, argv, &args)) {
        std::fputs("usage: quilmar_bench_floor FACES PASSES WIDTH HEIGHT\n"
                   "prints one line per view: view index, median display pass in ms\n",
                   stderr);
        return 2;
    }
    open_window(argv, "quilmar_bench_floor", args);
    glViewport(0, 0, args.width, args.height);
    set_up(args.faces);
    // Allocated once, outside the timed steps, and overwritten by each pass.
    std::vector<float> xyz(static_cast<size_t>(args.faces) * 12);
    // 999999 faces are still timed in the full set of views; from 1000000 on only the first
    // kBenchHeavyViews are run.
    const int views = args.faces >= 1000000 ? kBenchHeavyViews : kBenchViewCount;
    for (int i = 0; i < views; ++i)
        std::printf("%d %.2f\n", i, time_steps(args.passes, [&] { pass(kBenchViews[i], &xyz); }));
    return 0;
}
