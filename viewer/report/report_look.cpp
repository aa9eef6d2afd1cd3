// The report look in the window: frames drawn offscreen with shaders, shown, and read back.
#include "report_look.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera.h"
#include "colour_scale.h"
#include "conffile.h"
#include "face_values.h"
#include "framing.h"
#include "layout.h"
#include "look_prepare.h"
#include "model_draw.h"
#include "overlay.h"
#include "state.h"
#include "states.h"
#include "targets.h"

// One light background, the same on every frame.
static const float kBackground[3] = {0.96f, 0.96f, 0.96f};
// Corners are uploaded relative to the point the view turns about when all offsets are 0.
static const double kUploadOrigin[3] = {0, 0, kEyeAhead};

static FrameTargets targets;
static ModelDrawing model;
static Overlay overlay;
static bool edges = true;
static double largest_true = 0;
static int window_width = 0, window_height = 0;
static ReportLayout layout;
static FaceValues values;  // of the colour_by key; scale is null without it
static ColourScale value_scale;
static const ColourScale* scale = nullptr;
static std::vector<float> between;  // a history's values between two states
static double history_largest = 0;  // a history's largest true displacement over all its states

// Column-major 4x4 products, as GL keeps its matrices.
static void multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

static void turn_matrix(const double t[3][3], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c * 4 + r] = r < 3 && c < 3 ? t[r][c] : (r == c ? 1 : 0);
}

// The plain look's transformation: the base camera with its scale, the turns, and the move by
// minus the eye point, here on corners relative to the upload origin.
static double phase_degrees();

// With the turntable on, the settings' view turned about the screen's vertical through the
// point the view turns about, once a cycle; the triad turns with it.
static void turntable_turn(double turn[3][3]) {
    if (!conf.look().turntable) return;
    const double k = M_PI / 180, c = std::cos(phase_degrees() * k), s = std::sin(phase_degrees() * k);
    const double spin[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    double out[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = spin[i][0] * turn[0][j] + spin[i][1] * turn[1][j] + spin[i][2] * turn[2][j];
    std::memcpy(turn, out, sizeof out);
}

static ModelView current_view(double turn[3][3]) {
    ModelView v;
    const FrameView frame = current_frame_view();
    const double s = frame.scale;
    const double base[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, -kEyeDistance, 1};
    double rotation[16], shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, both[16], all[16];
    const double angles[3] = {frame.theta[0], frame.theta[1], frame.theta[2]};
    view_turn(angles, turn);
    turntable_turn(turn);
    turn_matrix(turn, rotation);
    shift[12] = kUploadOrigin[0] - frame.idou[0];
    shift[13] = kUploadOrigin[1] - frame.idou[1];
    shift[14] = kUploadOrigin[2] - (static_cast<double>(frame.idou[2]) + kEyeAhead);
    multiply(base, rotation, both);
    multiply(both, shift, all);
    for (int i = 0; i < 16; ++i) v.modelview[i] = static_cast<float>(all[i]);
    double half_width, half_height;
    view_half_extents(layout.model_width, layout.model_height, &half_width, &half_height);
    // Depth as far as the plain look's far plane, in front of the eye and behind it.
    const double near = -kFar, far = kFar;
    const float p[16] = {static_cast<float>(1 / half_width), 0, 0, 0, 0, static_cast<float>(1 / half_height), 0, 0,
                         0, 0, static_cast<float>(-2 / (far - near)), 0,
                         0, 0, static_cast<float>(-(far + near) / (far - near)), 1};
    std::memcpy(v.projection, p, sizeof p);
    v.factor = static_cast<float>(frame.multipie);
    v.width = layout.model_width;
    v.height = layout.model_height;
    v.edges = edges;
    return v;
}

static double phase_degrees() {
    const double turns = g_passtime / phase_period();
    double degrees = std::fmod(360 * turns, 360.0);
    if (degrees < 0) degrees += 360;
    return degrees;
}

static double true_largest() {
    const double amplification = std::fabs(g_look_amplification);
    return amplification > 0 ? largest_displacement(g_DeltaFaces, g_FaceN).value / amplification : 0;
}

// The bar drawn alone stands for every state at once (a sheet's one bar): its ends, and what lies
// beyond a fixed range, are those of all the states' values.
static bool bar_of_all_states() { return conf.look().colour_bar == ColourBar::alone; }

// The values that go with the displacements now: a mode's own on its own scale (or the fixed
// range), a history's interpolated between its neighbouring states as the shape is, on the
// scale of all its states so that colours compare across time.
static void follow_values() {
    if (scale == nullptr || values.states < 2) return;
    const size_t per_state = static_cast<size_t>(g_FaceN) * 4;
    const double position = state_position();
    const size_t s = std::min(static_cast<size_t>(position), values.states - 1);
    const float* a = values.corners.data() + per_state * s;
    if (!history_playing()) {
        if (!bar_of_all_states()) value_scale = colour_scale(values, a, per_state);
        model.replace_values(a, g_FaceN);
        return;
    }
    const float* b = values.corners.data() + per_state * std::min(s + 1, values.states - 1);
    const float frac = static_cast<float>(position - static_cast<double>(s));
    between.resize(per_state);
    for (size_t k = 0; k < per_state; ++k) between[k] = (1 - frac) * a[k] + frac * b[k];
    model.replace_values(between.data(), g_FaceN);
}

// Another state of a states file: its displacements, its largest, its values and its title.
static void follow_state() {
    static unsigned shown = 0;
    if (state_generation() == shown) return;
    shown = state_generation();
    model.replace_moves(g_DeltaFaces, g_FaceN);
    largest_true = history_playing() ? history_largest : true_largest();
    follow_values();
}

static void draw_report_frame() {
    follow_state();
    targets.begin_frame();
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    OverlayContent content;
    const ModelView view = current_view(content.turn);
    glViewport(layout.model_x, layout.model_y, layout.model_width, layout.model_height);
    const ColourBar bar = conf.look().colour_bar;
    if (conf.look().ghost && bar != ColourBar::alone) model.draw_ghost(view);
    if (bar != ColourBar::alone) model.draw(view);
    content.bar = bar != ColourBar::off;
    content.rest = bar != ColourBar::alone;
    content.title = states_playing() ? state_title() : conf.look().title;
    content.scale = scale;
    if (scale != nullptr) content.heading = values.unit.empty() ? values.quantity : values.quantity + " [" + values.unit + "]";
    content.largest = largest_true;
    content.amplification = g_look_amplification;
    content.phase_degrees = phase_degrees();
    targets.smooth(layout.model_x, layout.model_y, layout.model_width, layout.model_height, kBackground);
    overlay.draw(content);
}

void render_report_frame() { draw_report_frame(); }

static void stop(const std::string& reason) {
    std::fprintf(stderr, "quilmar: the report look cannot start: %s\n", reason.c_str());
    std::exit(1);
}

namespace {

class ReportLook : public LookRenderer {
public:
    void start(int width, int height) override {
        std::string error;
        window_width = width;
        window_height = height;
        layout = report_layout(width, height, conf.look().title[0] != '\0');
        if (!targets.create(width, height, &error)) stop(error);
        if (conf.look().colour_by[0] != '\0') {
            if (!read_face_values(conf.look().colour_by, g_FaceN, &values, &error)) stop(error);
            if (!fit_values_to_states(&values, played_states().labels.size(), conf.look().colour_by,
                                      conf.look().states, &error))
                stop(error);
            // A mode's scale is its own; a history's, and a single set's, are over all values.
            value_scale = values.states > 1 && !history_playing() && !bar_of_all_states()
                              ? colour_scale(values, values.corners.data(), static_cast<size_t>(g_FaceN) * 4)
                              : colour_scale(values);
            scale = &value_scale;
        }
        if (!model.create(g_faces, g_DeltaFaces, g_FaceN, kUploadOrigin, &error, scale ? &values : nullptr, scale))
            stop(error);
        if (history_playing()) {
            history_largest = states_largest_move();
            model.hold_displacement_scale(history_largest * std::fabs(g_look_amplification));
        }
        if (!overlay.create(width, height, layout.model_width, model.colour_map(), &error)) stop(error);
        edges = conf.look().edges;
        largest_true = history_playing() ? history_largest : true_largest();
        // The first capture comes before the first display pass and reads this frame.
        draw_report_frame();
    }

    void display() override {
        draw_report_frame();
        targets.shown().show(window_width, window_height, kBackground);
    }

    // Captures read the shown target, so showing it (a blit, and the blitter's shaders to build
    // on first use) is left out.
    void draw_unshown() override { draw_report_frame(); }

    // The frame keeps its size; the window shows it scaled to fit.
    bool reshape(int width, int height) override {
        window_width = width;
        window_height = height;
        return true;
    }

    bool key(unsigned char key) override {
        if (key != kEdgesKey) return false;
        edges = !edges;
        return true;
    }

    void frame_for_capture() override { targets.shown().bind_for_reading(); }
};

}  // namespace

LookRenderer& report_look() {
    static ReportLook look;
    return look;
}
