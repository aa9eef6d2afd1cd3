// The window's scene: fixed GL state, projection on resize, and the drawing of every frame.
#include "scene.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include <cmath>

#include "look_window.h"
#include "state.h"

static float kOutline[4] = {0, 1, 0, 1};
static float kFill[4] = {0, 0, 0, 1};
static const float kLightColour[4] = {1, 1, 1, 1};
static const float kLightPosition[4] = {0, 0, 0, 1};
static const float kFirstClear[4] = {0, 0, 0.2f, 1};

// Everything a display pass depends on, so a capture can draw the same picture again.
struct FrameView {
    double multipie;
    float theta[3];
    float idou[3];
    float clear[4];
    float modelview[16];
};

// The point light in eye coordinates, fixed when initGL sets it.
static double light_eye[3];
static float current_clear[4];
static FrameView shown;
static bool any_shown = false;

static void set_clear(const float* c) {
    glClearColor(c[0], c[1], c[2], c[3]);
    for (int i = 0; i < 4; ++i) current_clear[i] = c[i];
}

static void set_projection(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    plain_projection(width, height);
}

void initGL() {
    g_window_width = glutGet(GLUT_WINDOW_WIDTH);
    g_window_height = glutGet(GLUT_WINDOW_HEIGHT);
    set_projection(g_window_width, g_window_height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 3.5, 0, 0, 0, 0, 1, 0);
    double view[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, view);
    for (int r = 0; r < 3; ++r) light_eye[r] = view[12 + r];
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
}

void reshapeCallback(int width, int height) {
    glViewport(0, 0, width, height);
    set_projection(width, height);
    glMatrixMode(GL_MODELVIEW);
}

static FrameView current_view() {
    FrameView v;
    v.multipie = g_Multipie;
    v.theta[0] = theta_x;
    v.theta[1] = theta_y;
    v.theta[2] = theta_z;
    v.idou[0] = g_idou_x;
    v.idou[1] = g_idou_y;
    v.idou[2] = g_idou_z;
    for (int i = 0; i < 4; ++i) v.clear[i] = current_clear[i];
    glGetFloatv(GL_MODELVIEW_MATRIX, v.modelview);
    return v;
}

// What a frame's faces are drawn under: the matrices, and the default normal in eye
// coordinates, which lighting uses unnormalised.
struct FrameTransform {
    double modelview[16];
    double projection[16];
    double normal[3];
};

static FrameTransform frame_transform() {
    FrameTransform t;
    glGetDoublev(GL_MODELVIEW_MATRIX, t.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, t.projection);
    const double* a = t.modelview;      // first column
    const double* b = t.modelview + 4;  // second column
    const double* c = t.modelview + 8;  // third column
    const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double det = axb[0] * c[0] + axb[1] * c[1] + axb[2] * c[2];
    for (int k = 0; k < 3; ++k) t.normal[k] = det != 0 ? axb[k] / det : 0;
    return t;
}

// How a face can be drawn. A line loop gives the fragments of a GL_LINE outline but colours each
// segment by its own end, where the outline takes its first corner's colour for every edge; so
// it serves only where all four corners are lit alike (the green saturated, or no diffuse light
// at all) and the view volume does not clip the face. Faces wholly beyond one plane give no
// fragments either way. Margins keep rounding from misplacing a face near a boundary.
enum class Way { line_loop, none, literal };

static Way way_to_draw(const double v[4][3], const FrameTransform& t) {
    unsigned all_beyond = 0x3f;
    bool inside = true;
    int saturated = 0, unlit = 0;
    for (int c = 0; c < 4; ++c) {
        double eye[3], clip[4];
        for (int r = 0; r < 3; ++r)
            eye[r] = t.modelview[r] * v[c][0] + t.modelview[4 + r] * v[c][1] + t.modelview[8 + r] * v[c][2] +
                     t.modelview[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = t.projection[r] * eye[0] + t.projection[4 + r] * eye[1] + t.projection[8 + r] * eye[2] +
                      t.projection[12 + r];
        const double w = clip[3];
        unsigned beyond = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (clip[axis] > 1.01 * w) beyond |= 1u << (2 * axis);
            if (clip[axis] < -1.01 * w) beyond |= 2u << (2 * axis);
            if (!(clip[axis] <= 0.99 * w && clip[axis] >= -0.99 * w)) inside = false;
        }
        if (!(w > 0)) inside = false, beyond = 0;
        all_beyond &= beyond;

        const double l[3] = {light_eye[0] - eye[0], light_eye[1] - eye[1], light_eye[2] - eye[2]};
        const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        const double ndotl = (t.normal[0] * l[0] + t.normal[1] * l[1] + t.normal[2] * l[2]) / len;
        // The outline's green is the ambient 0.24 plus the diffuse term, clamped at 1.
        saturated += ndotl >= 0.77;
        unlit += ndotl <= -0.01;
    }
    if (all_beyond != 0) return Way::none;
    return inside && (saturated == 4 || unlit == 4) ? Way::line_loop : Way::literal;
}

static void vertices(GLenum primitive, const double v[4][3]) {
    glBegin(primitive);
    for (int c = 0; c < 4; ++c) glVertex3dv(v[c]);
    glEnd();
}

// Outlines as line loops with the polygon mode left at fill, where that gives the same pixels:
// the mode switch of every face costs most of a frame on software GL.
static void draw_faces() {
    const FrameTransform t = frame_transform();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const double m = g_Multipie;
    for (int i = 0; i < g_FaceN; ++i) {
        const FACE_CORNER& p = g_faces[i];
        const FACE_CORNER& d = g_DeltaFaces[i];
        double v[4][3];
        for (int c = 0; c < 4; ++c) {
            v[c][0] = p.x[c] - d.x[c] * m;
            v[c][1] = p.y[c] - d.y[c] * m;
            v[c][2] = p.z[c] - d.z[c] * m;
        }
        switch (way_to_draw(v, t)) {
        case Way::line_loop:
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kOutline);
            vertices(GL_LINE_LOOP, v);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kFill);
            vertices(GL_POLYGON, v);
            break;
        case Way::none: break;
        case Way::literal:
            Draw(i, kOutline, GL_LINE);
            Draw(i, kFill, GL_FILL);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        }
    }
}

static void draw_faces_literal() {
    for (int i = 0; i < g_FaceN; ++i) {
        Draw(i, kOutline, GL_LINE);
        Draw(i, kFill, GL_FILL);
    }
}

// One frame as the display pass draws it, on the base matrix in force; clears with the colour
// in force and leaves black behind for the next frame.
static void draw_frame(const FrameView& v, bool literal = false) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    set_clear(kFill);
    glRotatef(v.theta[2], 0, 0, 1);
    glRotatef(v.theta[1], 0, 1, 0);
    glRotatef(v.theta[0], 1, 0, 0);
    gluLookAt(v.idou[0], v.idou[1], static_cast<double>(v.idou[2]) + 5, v.idou[0], v.idou[1],
              v.idou[2], 0, 1, 0);
    const double keep = g_Multipie;
    g_Multipie = v.multipie;
    if (literal) {
        draw_faces_literal();
    } else {
        draw_faces();
    }
    g_Multipie = keep;
    glPopMatrix();
}

void displayCallback() {
    shown = current_view();
    any_shown = true;
    draw_frame(shown);
    glutSwapBuffers();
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

void redraw_shown_frame() {
    const FrameView now = current_view();
    const FrameView& v = any_shown ? shown : now;
    glLoadMatrixf(v.modelview);
    set_clear(v.clear);
    draw_frame(v);
    glLoadMatrixf(now.modelview);
    set_clear(now.clear);
}

void render_frame(bool literal) { draw_frame(current_view(), literal); }
