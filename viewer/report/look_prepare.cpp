// The look keys' part of the start-up and of the clock, without GL.
#include "look_prepare.h"

#include <cmath>

#include "camera.h"
#include "conffile.h"
#include "framing.h"
#include "layout.h"
#include "state.h"
#include "ticks.h"

// Frames the model for the look keys. prepare_look moves g_faces so that the middle of the
// motion's box lies at the turning point, and automatic_scale then finds the scale at which that
// motion fits the frame. Both take in every state once frame_states_by has set a visitor, so it
// has to be set before either runs.
double g_look_amplification = 1;

// The point the drawing turns about when all offsets are 0.
static const double kTurningPoint[3] = {0, 0, kEyeAhead};

static StatesVisitor states_visitor = nullptr;

void frame_states_by(StatesVisitor visitor) { states_visitor = visitor; }

static Box motion_box() {
    if (states_visitor == nullptr) return swept_box(g_faces, g_DeltaFaces, g_FaceN, conf.look().motion);
    Box box;
    // g_DeltaFaces holds one state at a time, so a single box widened at each visit ends up
    // enclosing them all.
    states_visitor([&box](double low) { widen_swept_box(&box, g_faces, g_DeltaFaces, g_FaceN, low); });
    return box;
}

static void centre_model() {
    const Box box = motion_box();
    // The box centre goes to the turning point; positiond values shift from there.
    const char* axes[3] = {"x", "y", "z"};
    double by[3];
    // move_faces subtracts by: a box from 2 to 6 in x with positiond 1 gives by = 4 - 0 + 1 = 5,
    // and its middle ends at -1.
    for (int k = 0; k < 3; ++k) by[k] = (box.lo[k] + box.hi[k]) / 2 - kTurningPoint[k] + conf.positiond(axes[k]);
    move_faces(g_faces, g_FaceN, by);
}

double automatic_scale(int width, int height) {
    const LookSettings& look = conf.look();
    if (look.look == Look::report) {
        const ReportLayout area = report_layout(width, height, look.title[0] != '\0');
        width = area.model_width;
        height = area.model_height;
    }
    double half_width, half_height;
    view_half_extents(width, height, &half_width, &half_height);
    const double angles[3] = {conf.angle("x"), conf.angle("y"), conf.angle("z")};
    const bool turntable = look.look == Look::report && look.turntable;
    if (states_visitor != nullptr) {
        // The model stands where prepare_look put it from then on: one walk through the states.
        static double reach[3];
        // The reach depends on neither width nor height, so a later call for another frame size
        // only repeats reach_scale. The angles and turntable of the first call stay in it.
        static bool walked = false;
        if (!walked) {
            const Box box = motion_box();
            double centre[3];
            for (int k = 0; k < 3; ++k) centre[k] = (box.lo[k] + box.hi[k]) / 2;
            states_visitor([&](double low) {
                widen_reach(reach, g_faces, g_DeltaFaces, g_FaceN, low, centre, angles, turntable);
            });
            walked = true;
        }
        return reach_scale(reach, half_width, half_height);
    }
    const Box box = motion_box();
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (box.lo[k] + box.hi[k]) / 2;
    return fitting_scale(g_faces, g_DeltaFaces, g_FaceN, look.motion, centre, angles, half_width, half_height,
                         turntable);
}

void prepare_look() {
    if (conf.look().scale_automatic) centre_model();
}

void plain_view_box(int width, int height, double* half_width, double* half_height) {
    *half_width = *half_height = kViewHalf;
    if (conf.look().window_width > 0) view_half_extents(width, height, half_width, half_height);
}

void look_view_box(int width, int height, double* half_width, double* half_height) {
    const LookSettings& look = conf.look();
    if (look.look != Look::report) return plain_view_box(width, height, half_width, half_height);
    // This has to be the area automatic_scale fits the model to, or its scale would suit another
    // view box.
    const ReportLayout area = report_layout(width, height, look.title[0] != '\0');
    view_half_extents(area.model_width, area.model_height, half_width, half_height);
}

double motion_factor(double angle) { return swing_factor(angle, conf.look().motion == Motion::static_); }
