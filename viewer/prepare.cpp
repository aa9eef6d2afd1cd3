// Model preparation: the model's faces, centred, and the displacement of every corner.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "startup.h"
#include "state.h"

static const char* const kModelMiddle = "quilmar_middlefile.dat";
static const char* const kDeltaDxf = "delta.dxf";
static const char* const kDeltaMiddle = "delta.dat";

// Zeroed records, so faces a short or unreadable middle file leaves unfilled stay defined.
static FACE_CORNER* allocate_faces(int32_t count) {
    size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    auto* faces = static_cast<FACE_CORNER*>(std::calloc(n, sizeof(FACE_CORNER)));
    if (faces == nullptr) {
        std::printf("not enough memory for %d faces\n", count);
        std::exit(1);
    }
    return faces;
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

static void centre_offsets(const double* centre) {
    if (g_idou_x == 0) g_idou_x = static_cast<float>(centre[0]);
    if (g_idou_y == 0) g_idou_y = static_cast<float>(centre[1]);
    if (g_idou_z == 0) g_idou_z = static_cast<float>(centre[2] - 1.2);
}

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

void prepare_model(const char* before, const char* after, double deltap) {
    g_FaceN = dxf2dat(before, kModelMiddle);
    g_faces = allocate_faces(g_FaceN);
    double centre[3] = {0, 0, 0};
    read_datfile(g_FaceN, g_faces, kModelMiddle, centre);
    close_triangles(g_faces, g_FaceN);
    centre_offsets(centre);
    shift_model();

    makedelta(before, after, kDeltaDxf);
    dxf2dat(kDeltaDxf, kDeltaMiddle);
    g_DeltaFaces = allocate_faces(g_FaceN);
    double unused_centre[3] = {0, 0, 0};
    read_datfile(g_FaceN, g_DeltaFaces, kDeltaMiddle, unused_centre);
    close_triangles(g_DeltaFaces, g_FaceN);
    amplify_deltas(deltap);
}
