// The window's scene: fixed GL state, projection on resize, and the drawing of every frame.
#include "scene.h"

#include <GL/glu.h>
#include <GL/glut.h>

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

static float current_clear[4];
static FrameView shown;
static bool any_shown = false;

static void set_clear(const float* c) {
    glClearColor(c[0], c[1], c[2], c[3]);
    for (int i = 0; i < 4; ++i) current_clear[i] = c[i];
}

static void set_projection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.2, 1.2, -1.2, 1.2, 0.01, 100);
}

void initGL() {
    g_window_width = glutGet(GLUT_WINDOW_WIDTH);
    g_window_height = glutGet(GLUT_WINDOW_HEIGHT);
    set_projection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 3.5, 0, 0, 0, 0, 1, 0);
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
    set_projection();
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

// Where a face lies in the view volume, from its corners in clip coordinates, with margins so
// that rounding never misplaces a face near a boundary.
enum class Placement { inside, outside, clipped };

static Placement place(const double v[4][3], const double* mvp) {
    unsigned all_beyond = 0x3f;
    bool inside = true;
    for (int c = 0; c < 4; ++c) {
        double clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = mvp[r] * v[c][0] + mvp[4 + r] * v[c][1] + mvp[8 + r] * v[c][2] + mvp[12 + r];
        const double w = clip[3];
        unsigned beyond = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (clip[axis] > 1.01 * w) beyond |= 1u << (2 * axis);
            if (clip[axis] < -1.01 * w) beyond |= 2u << (2 * axis);
            if (!(clip[axis] <= 0.99 * w && clip[axis] >= -0.99 * w)) inside = false;
        }
        if (!(w > 0)) inside = false, beyond = 0;
        all_beyond &= beyond;
    }
    if (inside) return Placement::inside;
    return all_beyond != 0 ? Placement::outside : Placement::clipped;
}

static void vertices(GLenum primitive, const double v[4][3]) {
    glBegin(primitive);
    for (int c = 0; c < 4; ++c) glVertex3dv(v[c]);
    glEnd();
}

// Outlines as line loops with the polygon mode left at fill give the fragments of GL_LINE
// outlines without the mode switch that costs most of a frame on software GL. Faces the view
// volume clips are drawn through Draw, since clipping treats a polygon's outline differently
// from a line loop; faces wholly outside one plane give no fragments either way.
static void draw_faces() {
    double projection[16], modelview[16], mvp[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelview[col * 4 + k];
            mvp[col * 4 + row] = sum;
        }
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
        switch (place(v, mvp)) {
        case Placement::inside:
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kOutline);
            vertices(GL_LINE_LOOP, v);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kFill);
            vertices(GL_POLYGON, v);
            break;
        case Placement::outside: break;
        case Placement::clipped:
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
