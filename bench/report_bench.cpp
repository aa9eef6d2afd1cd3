// Frame time of the report look against its floor: a minimal program that draws the same faces
// filled and outlined from one vertex buffer, with one trivial shader, into an offscreen frame of
// the same size. Both run in one process, one GLUT window, alternately. With --colour-by the
// report look colours by a companion file of corner values instead of the displacement.
#include <epoxy/gl.h>
// After epoxy, which stands in for GL/gl.h.
#include <GL/glut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conffile.h"
#include "gl_program.h"
#include "plate.h"
#include "report_look.h"
#include "scene.h"
#include "state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Filled by build_plate in main, then read by Floor::create and write_values and, through g_faces
// and g_DeltaFaces, by the viewer's code. They must not be resized once those pointers are set.
std::vector<FACE_CORNER> faces, deltas;

// The displacement is applied here, so a new factor moves the whole plate without uploading any
// vertex again.
const char* const kFloorVertex = R"(#version 330
layout(location = 0) in vec3 corner;
layout(location = 1) in vec3 delta;
uniform mat4 transform;
uniform float factor;
void main() { gl_Position = transform * vec4(corner - delta * factor, 1.0); }
)";
const char* const kFloorFragment = R"(#version 330
uniform vec4 colour;
out vec4 result;
void main() { result = colour; }
)";

// The floor: corners and displacements in one buffer, two triangles and four lines per face.
struct Floor {
    // All zero until create succeeds; draw relies on that and must not be called before.
    GLuint program = 0, vertex_array = 0, framebuffer = 0;
    GLsizei fill_indices = 0, line_indices = 0;
    GLuint fill_buffer = 0, line_buffer = 0;
    int width = 0, height = 0;

    // Needs a current GL context and filled faces and deltas. Returns false when the shaders do
    // not build or the framebuffer is incomplete.
    bool create(int w, int h) {
        width = w;
        height = h;
        std::string error;
        program = build_program(kFloorVertex, nullptr, kFloorFragment, &error);
        // The comma expression prints the error and then returns false.
        if (program == 0) return std::fprintf(stderr, "%s\n", error.c_str()), false;
        std::vector<float> vertices;
        std::vector<GLuint> fill, lines;
        for (size_t i = 0; i < faces.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                // Six floats per vertex, the corner and then its displacement. Taking 1.2 off z
                // centres the plate around 0, since the transform in draw only scales and has no
                // camera to do it.
                const float v[6] = {float(faces[i].x[c]), float(faces[i].y[c]), float(faces[i].z[c] - 1.2),
                                    float(deltas[i].x[c]), float(deltas[i].y[c]), float(deltas[i].z[c])};
                vertices.insert(vertices.end(), v, v + 6);
            }
            const GLuint b = static_cast<GLuint>(i * 4);
            const GLuint f[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            const GLuint l[8] = {b, b + 1, b + 1, b + 2, b + 2, b + 3, b + 3, b};
            fill.insert(fill.end(), f, f + 6);
            lines.insert(lines.end(), l, l + 8);
        }
        glGenVertexArrays(1, &vertex_array);
        glBindVertexArray(vertex_array);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        // Both attribute calls record the buffer bound to GL_ARRAY_BUFFER at that moment. The
        // stride is 24 bytes, with the corner at offset 0 and the displacement at offset 12.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // The element buffer binding is part of the vertex array's state. Unbinding first keeps
        // the two uploads below out of it, and draw binds the index buffer it needs for each call.
        glBindVertexArray(0);
        glGenBuffers(1, &fill_buffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fill_buffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(fill.size() * sizeof(GLuint)), fill.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &line_buffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, line_buffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(GLuint)), lines.data(), GL_STATIC_DRAW);
        // Counts of indices, not of faces: six per face for the fill and eight for the lines, as
        // glDrawElements expects.
        fill_indices = GLsizei(fill.size());
        line_indices = GLsizei(lines.size());

        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLuint colour = 0, depth = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        // Without a depth attachment the depth test would pass for every fragment, and hidden
        // faces would be drawn over nearer ones.
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Puts the window's framebuffer back whether or not the offscreen one is complete.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    // Sets its own target, viewport, clear colour and depth test on each call, so it does not
    // depend on what was drawn before.
    void draw(float factor) const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program);
        // Scales x and y so that 1.2 reaches the frame's edge; the plate, from -1 to 1, fills
        // about 83% of it. The negative z factor gives points with larger z a smaller depth, so
        // they count as nearer. The matrix is diagonal, so row or column order makes no
        // difference.
        const float s = 1.0f / 1.2f;
        const float transform[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
        // glUniform calls act on the program in use, so glUseProgram has to come first.
        glUniformMatrix4fv(glGetUniformLocation(program, "transform"), 1, GL_FALSE, transform);
        glUniform1f(glGetUniformLocation(program, "factor"), factor);
        glBindVertexArray(vertex_array);
        const float fill_colour[4] = {0.5f, 0.6f, 0.7f, 1}, line_colour[4] = {0.1f, 0.1f, 0.1f, 1};
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the filled triangles slightly back in depth. The outlines share their vertices
        // and would otherwise compete with the fill at equal depth and come out broken.
        glPolygonOffset(1, 1);
        glUniform4fv(glGetUniformLocation(program, "colour"), 1, fill_colour);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fill_buffer);
        glDrawElements(GL_TRIANGLES, fill_indices, GL_UNSIGNED_INT, nullptr);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glUniform4fv(glGetUniformLocation(program, "colour"), 1, line_colour);
        // Replaces the fill's index buffer in the bound vertex array; the vertex attributes stay
        // as they are.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, line_buffer);
        glDrawElements(GL_LINES, line_indices, GL_UNSIGNED_INT, nullptr);
        // Unbinds the vertex array, so that later element buffer bindings elsewhere cannot change
        // it.
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// The median of frames, each until its last pixel is done, with one frame to warm up.
template <typename Frame>
double time_frames(int frames, Frame frame) {
    std::vector<double> times;
    // Runs frames + 1 times: 12 frames give 13 calls, and p = 0 is not recorded. The index goes to
    // the callback, which derives the swing from it.
    for (int p = 0; p <= frames; ++p) {
        const double t0 = now_ms();
        frame(p);
        // Without this wait only the issuing of commands would be measured, not the drawing.
        glFinish();
        if (p > 0) times.push_back(now_ms() - t0);
    }
    return median(times);
}

// A companion of one value per corner, a signed quantity across the plate (the diverging map),
// every side an element edge, as the frame without it draws them.
bool write_values(const char* path) {
    // Overwrites an existing file at path; false when it cannot be opened.
    FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    // The face count in the header matches the rows below, one for each entry of faces in the same
    // order.
    std::fprintf(f, "quilmar values 1\nquantity stress SXX\nunit MPa\nrange automatic\nfaces %zu\n", faces.size());
    // The value x - y runs from -2 at corner (-1, 1) to 2 at corner (1, -1), so both signs occur
    // across the plate.
    for (const FACE_CORNER& face : faces)
        std::fprintf(f, "%.6g %.6g %.6g %.6g 15\n", face.x[0] - face.y[0], face.x[1] - face.y[1],
                     face.x[2] - face.y[2], face.x[3] - face.y[3]);
    // Buffered text may reach the disk only on closing, so a failure here also makes the result
    // false.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Prints just the table head and needs no window, so the rows of several runs can be gathered
    // under one head.
    if (argc == 2 && std::string(argv[1]) == "--header") {
        std::printf("| faces | frame | llvmpipe threads | floor ms | report ms | report / floor |\n");
        std::printf("|---:|---|---:|---:|---:|---:|\n");
        return 0;
    }
    // Accepts four arguments, or five when the last is exactly --colour-by.
    if (argc < 5 || (argc == 6 && std::string(argv[5]) != "--colour-by") || argc > 6) {
        std::fprintf(stderr, "usage: quilmar_bench_report FACES WIDTH HEIGHT FRAMES [--colour-by]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const bool colour_by = argc == 6;
    // Has to precede write_values, which takes its rows from faces.
    build_plate(count, &faces, &deltas);
    const char* settings = "quilmar_bench_report.conf";
    const char* values = "quilmar_bench_report.values";
    FILE* f = std::fopen(settings, "w");
    if (f == nullptr) return 1;
    std::fputs("cycle 1\nlook report\ntitle \"Bench plate, mode 1\"\n", f);
    if (colour_by) std::fprintf(f, "colour_by %s\n", values);
    // Closing flushes the text; readfile below opens the file by name and could otherwise find it
    // incomplete.
    std::fclose(f);
    if (colour_by && !write_values(values)) return 1;
    conf.readfile(settings);
    // The settings file goes as soon as it has been read, while the values file stays until the
    // report look has started.
    std::remove(settings);
    g_FaceN = count;
    // The viewer's globals point straight into the vectors, without a copy.
    g_faces = faces.data();
    g_DeltaFaces = deltas.data();

    glutInitWindowSize(width, height);
    // The benchmark's own arguments have been read by now, so GLUT may take its options out of
    // argc and argv.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("quilmar_bench_report");
    g_bairitu = 1;
    // Needs the context that glutCreateWindow has just made current.
    initGL();
    report_look().start(g_window_width, g_window_height);
    if (colour_by) std::remove(values);
    Floor floor;
    // Takes the same size as the report look, so both sides fill the same number of pixels.
    if (!floor.create(g_window_width, g_window_height)) return 1;

    // One swing every 12 frames: 0 at p = 0, 1 at p = 3 and -1 at p = 9. Both loops use it, so
    // frame p shows the same deformation on either side.
    auto factor = [](int p) { return std::sin(2 * kPi * p / 12.0); };
    // All floor frames are timed first, then all the report frames, each series with its own
    // warm-up frame.
    const double floor_ms = time_frames(frames, [&](int p) { floor.draw(float(factor(p))); });
    const double report_ms = time_frames(frames, [&](int p) {
        // render_report_frame takes no arguments, so the factor is set in the global before the
        // call.
        g_Multipie = factor(p);
        render_report_frame();
    });
    // The thread count variable of Mesa's llvmpipe; it is only reported here, as "default" when
    // unset.
    const char* threads = std::getenv("LP_NUM_THREADS");
    // One table row in the column order of the --header output; the last figure is how many times
    // the floor's median the report look takes.
    std::printf("| %d | %dx%d | %s | %.2f | %.2f | %.2f |\n", count, g_window_width, g_window_height,
                threads ? threads : "default", floor_ms, report_ms, report_ms / floor_ms);
    return 0;
}
