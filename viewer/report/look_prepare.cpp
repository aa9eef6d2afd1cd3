// The look keys' part of the start-up and of the clock, without GL.
#include "look_prepare.h"

#include <cmath>

#include "conffile.h"
#include "framing.h"
#include "layout.h"
#include "state.h"

double g_look_amplification = 1;

// The point the drawing turns about when all offsets are 0.
static const double kTurningPoint[3] = {0, 0, 5};

static void frame_model(const LookSettings& look) {
    const Box box = swept_box(g_faces, g_DeltaFaces, g_FaceN, look.motion);
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (box.lo[k] + box.hi[k]) / 2;
    double half_width, half_height;
    int width = look.window_width > 0 ? look.window_width : 300;
    int height = look.window_height > 0 ? look.window_height : 300;
    if (look.look == Look::report) {
        const ReportLayout area = report_layout(width, height, !look.title.empty());
        width = area.model_width;
        height = area.model_height;
    }
    view_half_extents(width, height, &half_width, &half_height);
    const double angles[3] = {conf.angle("x"), conf.angle("y"), conf.angle("z")};
    g_bairitu = fitting_scale(g_faces, g_DeltaFaces, g_FaceN, look.motion, centre, angles, half_width,
                              half_height);
    // The box centre goes to the turning point; positiond values shift from there.
    const char* axes[3] = {"x", "y", "z"};
    double by[3];
    for (int k = 0; k < 3; ++k) by[k] = centre[k] - kTurningPoint[k] + conf.positiond(axes[k]);
    move_faces(g_faces, g_FaceN, by);
}

void prepare_look(double deltap) {
    const LookSettings& look = conf.look();
    g_look_amplification = deltap;
    if (look.deltap_automatic) {
        g_look_amplification = automatic_deltap(g_faces, g_DeltaFaces, g_FaceN);
        scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    }
    if (look.scale_automatic) frame_model(look);
}

double motion_factor(double angle) {
    if (conf.look().motion == Motion::static_) return (1 - std::cos(angle)) / 2;
    return std::sin(angle);
}
