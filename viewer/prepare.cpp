// Model preparation, the story: the model's faces from its DXF file, centred and shifted; the
// displacement of every corner from the delta steps, amplified. The delta steps run ahead on
// threads where they may (delta_ahead.h) while the model is loaded.
#include <cstdint>

#include "delta_steps.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "start_checks.h"
#include "startup.h"
#include "state.h"
#include "working_files.h"

static void load_model(const char* before, DeltaAhead* ahead);
static void close_triangles(FACE_CORNER* faces, int32_t count);
static void centre_offsets(const double* centre);
static void shift_model();
static void amplify_deltas(double deltap);

void prepare_model(const char* before, const char* after, double deltap) {
    refuse_non_files(before, after);
    start_pair_check(before, after);
    DeltaAhead* ahead = start_delta_ahead(before, after);  // null: the steps run one after another
    load_model(before, ahead);
    run_delta_steps(before, after, ahead);
    close_triangles(g_DeltaFaces, g_FaceN);
    check_displacements(before, after, g_faces, g_DeltaFaces, g_FaceN, deltap);
    amplify_deltas(deltap);
    report_start(before, after);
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

// A shift of 0 on an axis centres the model there; on z the mean corner goes 1.2 in front.
static void centre_offsets(const double* centre) {
    if (g_idou_x == 0) g_idou_x = static_cast<float>(centre[0]);
    if (g_idou_y == 0) g_idou_y = static_cast<float>(centre[1]);
    if (g_idou_z == 0) g_idou_z = static_cast<float>(centre[2] - 1.2);
}

// Takes the shift off every corner; from then on g_idou_* is the camera offset, starting at 0.
static void shift_model() {
    const double dx = g_idou_x, dy = g_idou_y, dz = g_idou_z;
    for (int32_t i = 0; i < g_FaceN; ++i) {
        for (int c = 0; c < 4; ++c) {
            g_faces[i].x[c] -= dx;
            g_faces[i].y[c] -= dy;
            g_faces[i].z[c] -= dz;
        }
    }
    g_idou_x = g_idou_y = g_idou_z = 0;
}

static void amplify_deltas(double deltap) {
    for (int32_t i = 0; i < g_FaceN; ++i) {
        for (int c = 0; c < 4; ++c) {
            g_DeltaFaces[i].x[c] *= deltap;
            g_DeltaFaces[i].y[c] *= deltap;
            g_DeltaFaces[i].z[c] *= deltap;
        }
    }
}
