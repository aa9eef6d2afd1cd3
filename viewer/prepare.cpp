// Model preparation, the story: the model's faces from its DXF file, centred and shifted; the
// displacement of every corner from the delta steps, amplified. A plain pair is read in one walk
// for all the working files (pair_read.h); otherwise the delta steps run ahead on threads where
// they may (delta_ahead.h) while the model is loaded.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "camera.h"
#include "conffile.h"
#include "delta_steps.h"
#include "dxf2dat.h"
#include "framing.h"
#include "look_prepare.h"
#include "middlefile.h"
#include "pair_read.h"
#include "start_checks.h"
#include "startup.h"
#include "state.h"
#include "working_files.h"

static bool read_pair_at_once(const char* before, const char* after, double* centre);
static void load_model(const char* before, DeltaAhead* ahead);
static void place_model(const char* before, const double* centre);
static void close_triangles(FACE_CORNER* faces, int32_t count);
static void centre_offsets(const double* centre);
static void shift_model();

void prepare_model(const char* before, const char* after, double deltap) {
    refuse_non_files(before, after);
    double centre[3] = {0, 0, 0};
    if (read_pair_at_once(before, after, centre)) {
        place_model(before, centre);
    } else {
        start_pair_check(before, after);
        DeltaAhead* ahead = start_delta_ahead(before, after);  // null: the steps run one after another
        load_model(before, ahead);
        run_delta_steps(before, after, ahead);
    }
    close_triangles(g_DeltaFaces, g_FaceN);
    // The factor is settled before the check so that the check sees what the drawing will.
    g_look_amplification =
        conf.look().deltap_automatic ? automatic_deltap(g_faces, g_DeltaFaces, g_FaceN) : deltap;
    check_displacements(before, after, g_faces, g_DeltaFaces, g_FaceN, g_look_amplification);
    scale_deltas(g_DeltaFaces, g_FaceN, g_look_amplification);
    report_start(before, after, deltap);
}

static bool no_limit(int resource) {
    struct rlimit limit;
    return getrlimit(resource, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

static bool room_here(off_t model_size) {
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool room = folder >= 0 && room_for_working_files(folder, model_size);
    if (folder >= 0) close(folder);
    return room;
}

static bool closed_well(FILE* f) {
    if (!f) return false;
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

// A plain pair is read in one walk that writes all three working files at once. Where a step
// could stop halfway (a file size or address space limit, a full disk, an offset the settings
// make infinite) the steps run instead, so that each stops where it would; they also run again
// from the start on a pair the walk does not take, writing every file anew.
static bool read_pair_at_once(const char* before, const char* after, double* centre) {
    off_t size = 0;
    if (!inputs_apart_from_working_files(before, after, &size) || !no_limit(RLIMIT_FSIZE) || !no_limit(RLIMIT_AS) ||
        !room_here(size) || !std::isfinite(g_idou_x) || !std::isfinite(g_idou_y) || !std::isfinite(g_idou_z))
        return false;
    // A delta file the walk made is taken away again when the steps take over, as a step that
    // stops before it never makes it.
    struct stat st;
    const bool had_delta = lstat(kDeltaDxf, &st) == 0, had_delta_middle = lstat(kDeltaMiddle, &st) == 0;
    FILE* b = open_model_input(before);
    FILE* a = b ? open_model_input(after) : nullptr;
    FILE* middle = a ? std::fopen(kModelMiddle, "w") : nullptr;
    FILE* delta = middle ? std::fopen(kDeltaDxf, "w") : nullptr;
    FILE* delta_middle = delta ? std::fopen(kDeltaMiddle, "w") : nullptr;
    PairRecords read;
    bool ok = delta_middle && read_plain_pair(b, a, middle, delta, delta_middle, plain_faces_at_most(size), &read);
    for (FILE* in : {b, a})
        if (in) std::fclose(in);
    for (FILE* out : {middle, delta, delta_middle})
        if (!closed_well(out)) ok = false;
    if (!ok) {
        std::free(read.faces);
        std::free(read.deltas);
        if (delta && !had_delta) unlink(kDeltaDxf);
        if (delta_middle && !had_delta_middle) unlink(kDeltaMiddle);
        return false;
    }
    g_FaceN = g_linescnt = read.count;
    g_faces = read.faces;
    g_DeltaFaces = read.deltas;
    for (int k = 0; k < 3; ++k) centre[k] = read.model.centre[k];
    return true;
}

static void load_model(const char* before, DeltaAhead* ahead) {
    g_FaceN = dxf2dat(before, kModelMiddle);
    if (ahead) ahead->faces_known(g_FaceN);
    g_faces = allocate_faces(g_FaceN);
    double centre[3] = {0, 0, 0};
    read_datfile(g_FaceN, g_faces, kModelMiddle, centre);
    place_model(before, centre);
}

// The model's faces as read, closed, checked, centred and shifted.
static void place_model(const char* before, const double* centre) {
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
