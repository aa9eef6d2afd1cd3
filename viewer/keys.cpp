// Keyboard and mouse: turn the view, move the camera, zoom, redraw, quit.
#include "keys.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "camera.h"
#include "look.h"
#include "state.h"

static const float kZoomIn = 1.05f;
static const float kZoomOut = 0.952381f;
static const int kDragPixelsPerStep = 5;

static void move(float& offset, double by) {
    offset = static_cast<float>(static_cast<double>(offset) + by);
    std::printf("positiond : %lf %lf %lf\n", static_cast<double>(g_idou_x),
                static_cast<double>(g_idou_y), static_cast<double>(g_idou_z));
    glutPostRedisplay();
}

static void turn(float& angle, double by) {
    angle = static_cast<float>(std::fmod(static_cast<double>(angle) + by, 360.0));
    std::printf("angle : %lf %lf %lf\n", static_cast<double>(theta_x),
                static_cast<double>(theta_y), static_cast<double>(theta_z));
    glutPostRedisplay();
}

// Zoom multiplies the base matrix, and the shared camera's scale with it for the looks that
// draw without that matrix; it shows at the clock's next redisplay.
static void zoom(float factor) {
    glScalef(factor, factor, factor);
    zoom_view(factor);
}

void keyboardCallback(unsigned char key, int, int) {
    if (chosen_look().key(key)) {
        glutPostRedisplay();
        return;
    }
    switch (key) {
    case 's': move(g_idou_x, 0.1); break;
    case 'g': move(g_idou_x, -0.1); break;
    case 'f': move(g_idou_y, 0.1); break;
    case 'd': move(g_idou_y, -0.1); break;
    case 'e': move(g_idou_z, 0.1); break;
    case 'w': move(g_idou_z, -0.1); break;
    case 'l': turn(theta_x, 2.5); break;
    case 'h': turn(theta_x, -2.5); break;
    case 'j': turn(theta_y, 2.5); break;
    case 'k': turn(theta_y, -2.5); break;
    case 'i': turn(theta_z, 2.5); break;
    case 'o': turn(theta_z, -2.5); break;
    case 'p': zoom(kZoomIn); break;
    case 'n': zoom(kZoomOut); break;
    case 'R': glutPostRedisplay(); break;
    case 'q': std::exit(0);
    default: break;
    }
}

// Drag state: the last pointer position and the motion not yet turned into whole steps.
static bool dragging = false;
static int last_x = 0, last_y = 0;
static int pending_x = 0, pending_y = 0;

void mouseCallback(int button, int state, int x, int y) {
    switch (button) {
    case GLUT_LEFT_BUTTON:
        dragging = state == GLUT_DOWN;
        last_x = x;
        last_y = y;
        pending_x = pending_y = 0;
        break;
    case 3:  // wheel up, as freeglut reports it
        if (state == GLUT_DOWN) zoom(kZoomIn);
        break;
    case 4:  // wheel down
        if (state == GLUT_DOWN) zoom(kZoomOut);
        break;
    default: break;
    }
}

void motionCallback(int x, int y) {
    if (!dragging) return;
    pending_x += x - last_x;
    pending_y += y - last_y;
    last_x = x;
    last_y = y;
    for (; pending_x >= kDragPixelsPerStep; pending_x -= kDragPixelsPerStep) turn(theta_y, 2.5);
    for (; pending_x <= -kDragPixelsPerStep; pending_x += kDragPixelsPerStep) turn(theta_y, -2.5);
    for (; pending_y >= kDragPixelsPerStep; pending_y -= kDragPixelsPerStep) turn(theta_x, 2.5);
    for (; pending_y <= -kDragPixelsPerStep; pending_y += kDragPixelsPerStep) turn(theta_x, -2.5);
}
