// The window key in either look: the window's size and a view box with the frame's proportions.
#include "look_window.h"

#include <GL/glut.h>

#include "conffile.h"
#include "framing.h"

void request_window_size() {
    const LookSettings& look = conf.look();
    if (look.window_width > 0) glutInitWindowSize(look.window_width, look.window_height);
}

void plain_projection(int width, int height) {
    double half_width = 1.2, half_height = 1.2;
    if (conf.look().window_width > 0) view_half_extents(width, height, &half_width, &half_height);
    glOrtho(-half_width, half_width, -half_height, half_height, 0.01, 100);
}
