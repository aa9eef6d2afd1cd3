// The window's callbacks: GLUT's side of the chosen look.
#include <GL/glut.h>

#include "conffile.h"
#include "look.h"
#include "memory_limit.h"
#include "scene.h"
#include "state.h"

void request_window_size() {
    const LookSettings& look = conf.look();
    if (look.window_width > 0) glutInitWindowSize(look.window_width, look.window_height);
}

void initGL() {
    g_window_width = glutGet(GLUT_WINDOW_WIDTH);
    g_window_height = glutGet(GLUT_WINDOW_HEIGHT);
    set_up_scene();
}

void reshapeCallback(int width, int height) {
    if (chosen_look().reshape(width, height)) glutPostRedisplay();
}

void displayCallback() {
    chosen_look().display();
    // Buffers the driver could not get leave the frame unfinished; that is memory run out.
    if (glGetError() == GL_OUT_OF_MEMORY) stop_out_of_memory("a frame was drawn");
    glutSwapBuffers();
}
