// The frames the viewer shows and captures are those of the literal form, every face through
// Draw into the window: on a model whose faces overlap, share edges, stand edge-on, are
// triangles, are cut by the view volume and are lit unevenly, also with the light among them.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "gl_window.h"
#include "plain_split.h"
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

// A wavy grid (shared edges), a crossing sheet (overlaps), walls along the view (edge-on),
// triangles, a bow-tie whose halves face opposite ways, and one face wound the other way round,
// already centred as the model preparation leaves it (mean corner near z = 1.2).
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
    faces.push_back(face({{-0.6, -0.6, 1.3}, {0.6, 0.6, 1.3}, {0.6, -0.6, 1.3}, {-0.6, 0.6, 1.3}}));
    faces.push_back(face({{0.2, -0.7, 1.6}, {0.2, 0.5, 1.6}, {0.9, 0.5, 1.5}, {0.9, -0.7, 1.5}}));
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

std::vector<unsigned char> read_frame() {
    std::vector<unsigned char> buf(static_cast<size_t>(g_window_width) * g_window_height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, g_window_width, g_window_height, GL_RGB, GL_UNSIGNED_BYTE, buf.data());
    return buf;
}

// The reference: every face through Draw, into the window's back buffer.
std::vector<unsigned char> literal_frame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    render_frame(true);
    return read_frame();
}

// What a capture reads once the clock has asked for the frame last shown.
std::vector<unsigned char> captured_frame() {
    frame_for_capture();
    return read_frame();
}

size_t differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

struct View {
    float ax, ay, az, ox, oy, oz;
    double m;
    float zoom;
};

void set_view(const View& v) {
    theta_x = v.ax;
    theta_y = v.ay;
    theta_z = v.az;
    g_idou_x = v.ox;
    g_idou_y = v.oy;
    g_idou_z = v.oz;
    g_Multipie = v.m;
}

class Drawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!open_test_window("draw_test")) return;
        g_bairitu = 1;
        initGL();
        build_model();
        g_FaceN = static_cast<int32_t>(faces.size());
        g_faces = faces.data();
        g_DeltaFaces = deltas.data();
        opened = true;
    }
    void SetUp() override {
        if (!opened) GTEST_SKIP() << "Xvfb could not start";
    }
    static bool opened;
};
bool Drawing::opened = false;

// Runs first: the first frame's clear colour is still in force.
TEST_F(Drawing, CaptureBeforeTheFirstPassHoldsTheFrameThatPassShows) {
    ASSERT_TRUE(frames_offscreen());
    set_view({30, 20, 10, 0, 0, -3.8f, 0.5, 1});
    std::vector<unsigned char> before = captured_frame();
    EXPECT_EQ(before[0], 0);
    EXPECT_EQ(before[2], 51) << "the first frame's dark blue";
    displayCallback();
    EXPECT_EQ(differing_bytes(captured_frame(), before), 0u);
}

// Zoomed out, the model stays in sight when it swings about the turning point 3.8 in front
// of it; with the camera moved onto the model, the light stands among its faces.
const View kViews[] = {
    {0, 0, 0, 0, 0, 0, 0, 1},          {30, 20, 10, 0, 0, 0, 0.5, 1},
    {-60, 0, 0, 0, 0, 0, -1, 0.3f},    {80, 10, 0, 0.1f, -0.2f, 0, 0.87, 0.3f},
    {90, 0, 0, 0, 0, 0, 1, 0.3f},      {0, 90, 0, 0, 0, 0, -0.5, 0.3f},
    {10, -170, 5, 0, 0, -0.4f, 1, 0.6f}, {-20, 45, 30, 0, 0, -3.5f, 0.3, 2.5},
    {30, 20, 10, 0, 0, -3.8f, -1, 1},  {75, 10, 0, 0, 0, -3.8f, 0.87, 1},
    {-20, 45, 30, 0, 0, -3.8f, 0.3, 2.5}, {-55, 0, 0, 0, 0, -3.8f, 0.6, 1},
    {90, 0, 0, 0, 0, -3.8f, 0.2, 1},   {0, 90, 0, 0, 0, -3.8f, -0.7, 1},
    // Walls a hair off edge-on: single-precision rounding decides which way they face.
    {0, 1e-5f, 0, 0, 0, 0, 0, 1},      {0, -3e-6f, 0, 0, 0, 0, 0, 1},
    {0, 2e-5f, 0, 0, 0, -3.8f, 0, 1},
    // The light 0.8 in front of the grid: its faces' outlines lit neither fully nor not.
    {0, 0, 0, 0, 0, -3, 0, 1},         {20, -15, 0, 0, 0, -3, 0.5, 1},
    // The camera in the model, so that the near plane cuts faces; then the far plane.
    {0, 0, 0, 0, 0, -7.3f, 0.3, 1},    {0, 0, 30, 0.2f, 0, -7.35f, -0.6, 1},
    {0, 0, 0, 0, 0, 92.7f, 0, 1},
};

// Every view against the literal form, as shown and captured; returns the ways the faces went.
FaceWays check_every_view(const char* how) {
    int view_number = 0;
    FaceWays total = {0, 0, 0, 0};
    for (const View& v : kViews) {
        set_view(v);
        glPushMatrix();
        glScalef(v.zoom, v.zoom, v.zoom);
        std::vector<unsigned char> literal = literal_frame();
        const FaceWays ways = render_frame(false);  // the count; displayCallback draws again
        displayCallback();
        std::vector<unsigned char> captured = captured_frame();
        glPopMatrix();
        size_t lit = 0;
        for (unsigned char b : literal) lit += b != 0;
        EXPECT_EQ(differing_bytes(literal, captured), 0u) << how << ", view " << view_number;
        EXPECT_GT(lit, literal.size() / 50) << how << ", view " << view_number << " shows almost nothing";
        total.batched += ways.batched;
        total.line_loop += ways.line_loop;
        total.literal += ways.literal;
        total.none += ways.none;
        ++view_number;
    }
    return total;
}

TEST_F(Drawing, EveryViewIsShownAndCapturedWithTheLiteralPixels) {
    set_frame_split(1, 0);
    const FaceWays total = check_every_view("in one run");
    // The views reach every way a face can go, most faces the fast one.
    EXPECT_GT(total.batched + total.line_loop, total.literal);
    EXPECT_GT(total.batched, 0);
    EXPECT_GT(total.literal, 0);
    EXPECT_GT(total.line_loop, 0);
    EXPECT_GT(total.none, 0);
}

// Runs drawn by helper contexts and joined by depth: uneven runs, and runs whose faces overlap
// those of the others at equal depth along shared edges.
TEST_F(Drawing, FramesDrawnInRunsAtOnceKeepTheLiteralPixels) {
    const struct {
        int runs;
        const char* how;
    } cases[] = {{2, "in two runs"}, {3, "in three runs"}, {4, "in four runs"}};
    for (const auto& c : cases) {
        set_frame_split(c.runs, 1);
        const FaceWays total = check_every_view(c.how);
        EXPECT_EQ(last_frame_runs(), c.runs) << c.how << ": no helper context drew";
        EXPECT_EQ(total.batched + total.line_loop + total.literal + total.none, g_FaceN * static_cast<int32_t>(std::size(kViews))) << c.how;
    }
    set_frame_split(1, 0);
}

TEST_F(Drawing, CaptureHoldsTheFrameShownNotTheViewChangedSince) {
    set_view({30, 20, 10, 0, 0, 0, 0.5, 1});
    std::vector<unsigned char> literal = literal_frame();
    displayCallback();
    set_view({-40, 10, 0, 0, 0, 0, -0.5, 1});
    glPushMatrix();
    glScalef(1.5f, 1.5f, 1.5f);  // a zoom key
    EXPECT_EQ(differing_bytes(captured_frame(), literal), 0u);
    glPopMatrix();
}

}  // namespace
