// The shared camera: the base scale the zooms change, and the turn and view box.
#include "camera.h"

#include <algorithm>
#include <cmath>

#include "state.h"

// Keeps the camera state and does the arithmetic that turns it into a view. A frame's view is a
// snapshot of the turn, offset and deformation globals plus the scale held here, which
// set_view_scale replaces and zoom_view multiplies, so setting it drops earlier zooms. The turn
// and the view box depend on their arguments alone.
static float view_scale = 1;

FrameView current_frame_view() {
    return {{theta_x, theta_y, theta_z}, {g_idou_x, g_idou_y, g_idou_z}, view_scale, g_Multipie};
}

void set_view_scale(float scale) { view_scale = scale; }

void zoom_view(float factor) { view_scale *= factor; }

void view_turn(const double angles[3], double r[3][3]) {
    const double k = M_PI / 180;
    const double cx = std::cos(angles[0] * k), sx = std::sin(angles[0] * k);
    const double cy = std::cos(angles[1] * k), sy = std::sin(angles[1] * k);
    const double cz = std::cos(angles[2] * k), sz = std::sin(angles[2] * k);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    // x turns first: with angles {90, 0, 90} the model's y axis ends on z, while z first would
    // send it to -x.
    double ryx[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ryx[i][j] = ry[i][0] * rx[0][j] + ry[i][1] * rx[1][j] + ry[i][2] * rx[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = rz[i][0] * ryx[0][j] + rz[i][1] * ryx[1][j] + rz[i][2] * ryx[2][j];
}

void view_half_extents(int width, int height, double* half_width, double* half_height) {
    // A size of 0 or less counts as 1, which keeps both divisions defined; 600 x 300 gives 2.4 and
    // 1.2.
    const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    *half_width = kViewHalf * std::max(1.0, w / h);
    *half_height = kViewHalf * std::max(1.0, h / w);
}
