// The drawing without polygon-mode switches gives the same pixels as the literal form through
// Draw, on a model whose faces overlap, share edges, stand edge-on and are lit unevenly, also
// with the light among the faces.
#include <GL/glut.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "gl_window.h"
#include "harness.h"
#include "scene.h"
#include "state.h"

namespace {

FACE_CORNER face(std::vector<std::array<double, 3>> corners) {
    FACE_CORNER f = {};
    f.n = static_cast<int32_t>(corners.size());
    for (int c = 0; c < 4; ++c) {
        const auto& p = corners[static_cast<size_t>(c < f.n ? c : f.n - 1)];
        f.x[c] = p[0];
        f.y[c] = p[1];
        f.z[c] = p[2];
    }
    return f;
}

// A wavy grid (shared edges), a crossing sheet (overlaps), walls along the view (edge-on) and
// triangles, already centred as the model preparation leaves it (mean corner near z = 1.2).
std::vector<FACE_CORNER> faces, deltas;
void build_model() {
    const int n = 30;
    auto wave = [](double x, double y) { return 1.2 + 0.3 * std::sin(3 * x) * std::cos(2 * y); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double x0 = -1 + 2.0 * i / n, x1 = -1 + 2.0 * (i + 1) / n;
            double y0 = -1 + 2.0 * j / n, y1 = -1 + 2.0 * (j + 1) / n;
            faces.push_back(face({{x0, y0, wave(x0, y0)}, {x1, y0, wave(x1, y0)},
                                  {x1, y1, wave(x1, y1)}, {x0, y1, wave(x0, y1)}}));
        }
    }
    for (int i = 0; i < 10; ++i) {
        double y = -0.9 + 0.18 * i;
        faces.push_back(face({{-0.8, y, 0.9}, {0.8, y, 1.5}, {0.8, y + 0.15, 1.5}, {-0.8, y + 0.15, 0.9}}));
        faces.push_back(face({{0.1 * i - 0.5, -0.8, 0.7}, {0.1 * i - 0.5, 0.8, 0.7},
                              {0.1 * i - 0.5, 0.8, 1.7}, {0.1 * i - 0.5, -0.8, 1.7}}));
        faces.push_back(face({{-0.2, 0.1 * i - 0.5, 1.0}, {0.3, 0.1 * i - 0.4, 1.4}, {0.0, 0.1 * i - 0.2, 2.0}}));
    }
    // Large faces right at the light, which sits 3.8 in front of the turning point.
    faces.push_back(face({{-3, -3, 4.9}, {3, -3, 4.9}, {3, 3, 5.1}, {-3, 3, 5.1}}));
    for (const FACE_CORNER& f : faces) {
        FACE_CORNER d = f;
        for (int c = 0; c < 4; ++c) {
            d.x[c] = 0.05 * std::sin(f.y[c] * 4);
            d.y[c] = 0.04 * std::cos(f.x[c] * 3);
            d.z[c] = 0.2 * std::sin(f.x[c] * 2 + f.y[c]);
        }
        deltas.push_back(d);
    }
}

std::vector<unsigned char> pixels(bool literal) {
    render_frame(literal);
    std::vector<unsigned char> buf(static_cast<size_t>(g_window_width) * g_window_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, buf.data());
    return buf;
}

TEST(Drawing, LineLoopOutlinesGiveTheLiteralPixels) {
    if (!open_test_window("draw_test")) GTEST_SKIP() << "Xvfb could not start";
    g_bairitu = 1;
    initGL();
    build_model();
    g_FaceN = static_cast<int32_t>(faces.size());
    g_faces = faces.data();
    g_DeltaFaces = deltas.data();
    pixels(false);  // the first frame clears with the first clear colour

    const struct {
        float ax, ay, az, ox, oy, oz;
        double m;
        float zoom;
    } views[] = {
        {0, 0, 0, 0, 0, 0, 0, 1},       {30, 20, 10, 0, 0, 0, 0.5, 1},
        {-60, 0, 0, 0, 0, 0, -1, 1.5},  {80, 10, 0, 0.1f, -0.2f, 0, 0.87, 1},
        {90, 0, 0, 0, 0, 0, 1, 1},      {0, 90, 0, 0, 0, 0, -0.5, 1},
        {-20, 45, 30, 0, 0, 0.3f, 0.3, 2.5}, {10, -170, 5, 0, 0, -0.4f, 1, 0.6f},
        // The camera moved onto the model, so that the light stands among its faces.
        {30, 20, 10, 0, 0, -3.8f, -1, 1},   {75, 10, 0, 0, 0, -3.8f, 0.87, 1},
        {-20, 45, 30, 0, 0, -3.8f, 0.3, 2.5},
    };
    int view_number = 0;
    for (const auto& v : views) {
        theta_x = v.ax;
        theta_y = v.ay;
        theta_z = v.az;
        g_idou_x = v.ox;
        g_idou_y = v.oy;
        g_idou_z = v.oz;
        g_Multipie = v.m;
        glPushMatrix();
        glScalef(v.zoom, v.zoom, v.zoom);
        std::vector<unsigned char> literal = pixels(true);
        std::vector<unsigned char> fast = pixels(false);
        glPopMatrix();
        size_t differing = 0, lit = 0;
        for (size_t i = 0; i < literal.size(); ++i) {
            differing += literal[i] != fast[i];
            lit += literal[i] != 0;
        }
        EXPECT_EQ(differing, 0u) << "view " << view_number;
        EXPECT_GT(lit, literal.size() / 50) << "view " << view_number << " shows almost nothing";
        ++view_number;
    }
}

}  // namespace
