// The plain look: fixed GL state, projection on resize, and the drawing of every frame, drawn
// once into the window and kept in the offscreen framebuffer for captures.
#include "scene.h"

#include <GL/glu.h>

#include <cstdio>

#include "camera.h"
#include "conffile.h"
#include "framebuffer.h"
#include "look_prepare.h"
#include "look_window.h"
#include "plain_split.h"
#include "state.h"

static float kOutline[4] = {0, 1, 0, 1};
static float kFill[4] = {0, 0, 0, 1};
static const float kLightColour[4] = {1, 1, 1, 1};
static const float kLightPosition[4] = {0, 0, 0, 1};
static const float kFirstClear[4] = {0, 0, 0.2f, 1};
// GL's defaults, never changed here: the scene's ambient light and the material's ambient.
static const double kGlobalAmbient = 0.2;
static const double kMaterialAmbient = 0.2;
// Keeps a face whose cosine to the light lies this close to a bound from counting as lit alike.
static const double kEvenLightMargin = 0.01;

// An outline's green is the ambient grey plus the diffuse term, clamped at 1; it is the same at
// every corner when the diffuse term saturates it everywhere or is nothing everywhere.
static EvenLight even_light(const double view[16]) {
    EvenLight e;
    for (int r = 0; r < 3; ++r)
        e.eye[r] = view[r] * kLightPosition[0] + view[4 + r] * kLightPosition[1] + view[8 + r] * kLightPosition[2] +
                   view[12 + r] * kLightPosition[3];
    const double grey = kGlobalAmbient * kMaterialAmbient + kLightColour[1] * kMaterialAmbient;
    e.saturated_from = (1 - grey) / (kLightColour[1] * kOutline[1]) + kEvenLightMargin;
    e.unlit_to = -kEvenLightMargin;
    return e;
}

// Everything a display pass depends on, so that the same picture can be drawn again: the base
// matrix carries the scale and the zooms.
struct ShownFrame {
    FrameView view;
    float clear[4];
    float modelview[16];
};

// Set with the light, whose position initGL fixes.
static EvenLight light;
static float current_clear[4];
static ShownFrame shown;
static bool any_shown = false;
// Each frame shown is copied here when the window's format could be matched. Frames are not
// drawn here: llvmpipe stores window buffers top row first and framebuffer objects bottom row
// first, and the interpolation across the flipped rows moves a few outline pixels.
static Framebuffer offscreen;
static bool offscreen_holds_shown = false;
static bool keeps_shown = true;

static void set_clear(const float* c) {
    glClearColor(c[0], c[1], c[2], c[3]);
    for (int i = 0; i < 4; ++i) current_clear[i] = c[i];
}

static void set_projection(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    plain_projection(width, height);
}

static void size_offscreen(int width, int height) {
    if (!keeps_shown) return;
    if (offscreen.ready() && offscreen.width() == width && offscreen.height() == height) return;
    offscreen_holds_shown = false;
    if (offscreen.create_like_window(width, height)) return;
    static bool told = false;
    if (!told)
        std::fprintf(stderr, "quilmar: no offscreen framebuffer of the window's format; frames are drawn "
                             "into the window and drawn again for every capture\n");
    told = true;
}

void set_up_scene() {
    // The window's size is known only now: a -geometry option may have chosen it.
    if (conf.look().scale_automatic) g_bairitu = automatic_scale(g_window_width, g_window_height);
    set_projection(g_window_width, g_window_height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, kEyeDistance, 0, 0, 0, 0, 1, 0);
    double view[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    light = even_light(view);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kLightColour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, kLightColour);
    glLightfv(GL_LIGHT0, GL_AMBIENT, kLightColour);
    glLightfv(GL_LIGHT0, GL_POSITION, kLightPosition);
    set_clear(kFirstClear);
    glShadeModel(GL_FLAT);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    const float s = static_cast<float>(g_bairitu);
    glScalef(s, s, s);
    set_view_scale(s);
    size_offscreen(g_window_width, g_window_height);
}

static ShownFrame current_view() {
    ShownFrame v;
    v.view = current_frame_view();
    for (int i = 0; i < 4; ++i) v.clear[i] = current_clear[i];
    glGetFloatv(GL_MODELVIEW_MATRIX, v.modelview);
    return v;
}

static FaceWays draw_faces_literal() {
    for (int i = 0; i < g_FaceN; ++i) {
        Draw(i, kOutline, GL_LINE);
        Draw(i, kFill, GL_FILL);
    }
    return {0, 0, g_FaceN, 0};
}

// One frame as the display pass draws it, on the base matrix in force, into the framebuffer
// bound; clears with the colour in force and leaves black behind for the next frame. The
// literal form draws with the factor in g_Multipie, so only the current view may take it.
static FaceWays draw_frame(const ShownFrame& shown_frame, bool literal = false) {
    const FrameView& v = shown_frame.view;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    set_clear(kFill);
    glRotatef(v.theta[2], 0, 0, 1);
    glRotatef(v.theta[1], 0, 1, 0);
    glRotatef(v.theta[0], 1, 0, 0);
    gluLookAt(v.idou[0], v.idou[1], static_cast<double>(v.idou[2]) + kEyeAhead, v.idou[0], v.idou[1],
              v.idou[2], 0, 1, 0);
    const FaceWays ways = literal ? draw_faces_literal()
                                  : draw_faces_split({g_faces, g_DeltaFaces, g_FaceN, v.multipie}, light, kOutline, kFill);
    glPopMatrix();
    return ways;
}


void Draw(int face, float* colour, GLenum mode) {
    const FACE_CORNER& p = g_faces[face];
    const FACE_CORNER& d = g_DeltaFaces[face];
    const double m = g_Multipie;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    glBegin(GL_POLYGON);
    for (int c = 0; c < 4; ++c) glVertex3d(p.x[c] - d.x[c] * m, p.y[c] - d.y[c] * m, p.z[c] - d.z[c] * m);
    glEnd();
}

// Draws the frame last shown into the window's back buffer (see frame_for_capture).
static void redraw_shown_frame() {
    const ShownFrame now = current_view();
    const ShownFrame& v = any_shown ? shown : now;
    glLoadMatrixf(v.modelview);
    set_clear(v.clear);
    draw_frame(v);
    glLoadMatrixf(now.modelview);
    set_clear(now.clear);
}

void frame_for_capture() {
    if (offscreen_holds_shown) return;
    redraw_shown_frame();
    if (!offscreen.ready()) return;
    offscreen.take_from_window();
    offscreen_holds_shown = any_shown;
}

void keep_shown_frames(bool on) { keeps_shown = on; }

bool frames_offscreen() { return offscreen.ready(); }

FaceWays render_frame(bool literal) { return draw_frame(current_view(), literal); }

namespace {

class PlainLook : public LookRenderer {
public:
    // set_up_scene made everything the plain look draws with.
    void start(int, int) override {}

    void display() override {
        shown = current_view();
        any_shown = true;
        draw_frame(shown);
        offscreen_holds_shown = keeps_shown && offscreen.ready();
        if (offscreen_holds_shown) offscreen.take_from_window();
    }

    // The model-view matrix is left alone, so zooming survives a resize.
    bool reshape(int width, int height) override {
        glViewport(0, 0, width, height);
        set_projection(width, height);
        glMatrixMode(GL_MODELVIEW);
        size_offscreen(width, height);
        return false;
    }

    bool key(unsigned char) override { return false; }

    void frame_for_capture() override { ::frame_for_capture(); }
};

}  // namespace

LookRenderer& plain_look() {
    static PlainLook look;
    return look;
}
