// The in-process test window: GLUT set up as the viewer sets it up, on the harness's Xvfb.
#include "gl_window.h"

#include <GL/glut.h>

#include <cstdlib>

#include "harness.h"

bool open_test_window(const char* title) {
    const std::string& display = XServer::instance().display();
    if (display.empty()) return false;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    static bool initialised = false;
    if (!initialised) {
        int argc = 1;
        char name[] = "quilmar_test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        initialised = true;
    }
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(title);
    return true;
}
