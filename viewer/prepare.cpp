// Model preparation, the story: the model's faces from its DXF file, centred and shifted; the
// displacement of every corner from the delta steps, amplified. The delta steps run ahead on
// threads where they may (delta_ahead.h) while the model is loaded.
#include <cstdint>

#include "camera.h"
#include "conffile.h"
#include "delta_steps.h"
#include "dxf2dat.h"
#include "framing.h"
#include "look_prepare.h"
#include "middlefile.h"
#include "start_checks.h"
#include "startup.h"
#include "state.h"
#include "working_files.h"

static void load_model(const char* before, DeltaAhead* ahead);
static void close_triangles(FACE_CORNER* faces, int32_t count);
static void centre_offsets(const double* centre);
static void shift_model();

void prepare_model(const char* before, const char* after, double deltap) {
    refuse_non_files(before, after);
    start_pair_check(before, after);
    DeltaAhead* ahead = start_delta_ahead(before, after);  // null: the steps run one after another
    load_model(before, ahead);
    run_delta_steps(before, after, ahead);
    close_triangles(g_DeltaFaces, g_FaceN);
    // The factor is settled before the check so that the check sees what the drawing will.
    g_look_amplification =
        conf.look().deltap_automatic ? automatic_deltap(g_faces, g_DeltaFaces, g_FaceN) : deltap;
    check_displacements(before, after, g_faces, g_DeltaFaces, g_FaceN, g_look_amplification);
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    report_start(before, after, deltap);
}

static void load_model(const char* before, DeltaAhead* ahead) {
    g_FaceN = dxf2dat(before, kModelMiddle);
    if (ahead) ahead->faces_known(g_FaceN);
    g_faces = allocate_faces(g_FaceN);
    double centre[3] = {0, 0, 0};
    read_datfile(g_FaceN, g_faces, kModelMiddle, centre);
    close_triangles(g_faces, g_FaceN);
    check_model(before, g_faces, g_FaceN, centre);
    centre_offsets(centre);
    const float offsets[3] = {g_idou_x, g_idou_y, g_idou_z};
    check_offsets(before, g_faces, g_FaceN, offsets);
    shift_model();
}

// The drawing always sends four vertices; a triangle's fourth repeats its third.
static void close_triangles(FACE_CORNER* faces, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        FACE_CORNER& f = faces[i];
        if (f.n != 3) continue;
        f.x[3] = f.x[2];
        f.y[3] = f.y[2];
        f.z[3] = f.z[2];
    }
}

// A shift of 0 on an axis centres the model there; on z the mean corner goes kCentreDepth in front.
static void centre_offsets(const double* centre) {
    if (g_idou_x == 0) g_idou_x = static_cast<float>(centre[0]);
    if (g_idou_y == 0) g_idou_y = static_cast<float>(centre[1]);
    if (g_idou_z == 0) g_idou_z = static_cast<float>(centre[2] - kCentreDepth);
}

// Takes the shift off every corner; from then on g_idou_* is the camera offset, starting at 0.
static void shift_model() {
    const double by[3] = {g_idou_x, g_idou_y, g_idou_z};
    move_faces(g_faces, g_FaceN, by);
    g_idou_x = g_idou_y = g_idou_z = 0;
}
