// The window key in either look: the window's size and a view box with the frame's proportions.
#include "look_window.h"

#include <GL/gl.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "camera.h"
#include "conffile.h"
#include "look_prepare.h"

// GLUT's size of a window that asks for none.
static const int kDefaultSide = 300;

// The size in a geometry text "[=]WIDTHxHEIGHT[+X+Y]"; false when it gives none.
static bool geometry_size(const char* text, int* width, int* height) {
    if (*text == '=') ++text;
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* h_text = end + 1;
    const long h = std::strtol(h_text, &end, 10);
    if (end == h_text || w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

void start_window_size(int argc, char** argv, int* width, int* height) {
    const LookSettings& look = conf.look();
    *width = look.window_width > 0 ? look.window_width : kDefaultSide;
    *height = look.window_width > 0 ? look.window_height : kDefaultSide;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-geometry") == 0) geometry_size(argv[i + 1], width, height);
    }
}

void plain_projection(int width, int height) {
    double half_width, half_height;
    plain_view_box(width, height, &half_width, &half_height);
    glOrtho(-half_width, half_width, -half_height, half_height, kNear, kFar);
}
