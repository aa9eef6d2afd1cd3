// The .glb writer on a square grid of four-corner faces (the shape of most shell models): the
// time of merging corners and of writing, against the floor of copying the corner arrays once,
// and the file's bytes per face without and with its morph target.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glb_writer.h"
#include "surface_mesh.h"

namespace {

// A steady clock does not follow changes of the system time, so the difference of two readings
// cannot be negative.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes side * side faces, each with its own copy of its corners. A grid point gets identical
// doubles in each face that touches it, as all divide the same integers: with side 2 the 16
// corners hold 9 distinct positions, and the middle one occurs four times.
void grid(int side, std::vector<FACE_CORNER>* faces, std::vector<FACE_CORNER>* moves) {
    faces->resize(static_cast<size_t>(side) * side);
    moves->resize(faces->size());
    const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            FACE_CORNER& f = (*faces)[static_cast<size_t>(i) * side + j];
            FACE_CORNER& m = (*moves)[static_cast<size_t>(i) * side + j];
            f.n = m.n = 4;
            for (int c = 0; c < 4; ++c) {
                const double u = double(i + du[c]) / side, v = double(j + dv[c]) / side;
                f.x[c] = 24 * u - 12;
                f.y[c] = 12 * v - 6;
                // A parabolic arch along u: 0 at both ends, 1.5 at u = 0.5.
                f.z[c] = 1.5 * (1 - (2 * u - 1) * (2 * u - 1));
                m.x[c] = m.y[c] = 0;
                // The move peaks at 0.25 in size, the figure main divides by for the levels and
                // sets as the upper range.
                m.z[c] = -0.25 * std::sin(3.14159265 * u) * std::sin(6.2831853 * v);
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    const int faces_wanted = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* out_path = argc > 2 ? argv[2] : nullptr;
    // Rounds to the nearest square grid: 100000 wanted gives side 316 and 99856 faces. The report
    // therefore uses count, taken from the array, and not the requested number.
    const int side = static_cast<int>(std::lround(std::sqrt(double(faces_wanted))));
    std::vector<FACE_CORNER> faces, moves;
    grid(side, &faces, &moves);
    const int32_t count = static_cast<int32_t>(faces.size());

    const double t0 = now_ms();
    std::vector<FACE_CORNER> copy(faces);  // the floor: touching every corner once
    const double t1 = now_ms();
    const double origin[3] = {0, 0, 0};
    IndexedSurface surface = index_surface(faces.data(), {moves.data()}, count, origin, -1.0);
    const double t2 = now_ms();
    // One level per merged vertex, so it can only be sized after index_surface. A z move of 0.125
    // either way gives level 0.5.
    std::vector<float> levels(surface.vertex_count());
    for (size_t v = 0; v < levels.size(); ++v) levels[v] = std::fabs(surface.moves[0][v * 3 + 2]) / 0.25f;
    static unsigned char palette[256][3];
    for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = static_cast<unsigned char>(i);
    GltfModel model;
    model.surface = &surface;
    model.levels = &levels;
    model.palette = palette;
    model.palette_size = 256;
    model.facts.range[1] = 0.25;
    // 121 keys from time 0 to 1 through one full sine: weight 1 at k = 30, -1 at k = 90 and about
    // 0 at k = 120, so the swing ends where it began.
    for (int k = 0; k <= 120; ++k) {
        model.times.push_back(static_cast<float>(k / 120.0));
        model.weights.push_back(static_cast<float>(std::sin(6.283185308 * k / 120.0)));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!write_glb(model, &bytes, &error)) {
        std::fprintf(stderr, "gltf_bench: %s\n", error.c_str());
        return 1;
    }
    // The time since t2 covers filling the levels, the palette and the keys as well as write_glb.
    const double t3 = now_ms();
    // The morph target: a float move and a float normal turn per vertex.
    const double target_bytes = 24.0 * surface.vertex_count();
    std::printf("faces %d vertices %zu triangles %zu edges %zu\n", count, surface.vertex_count(),
                surface.triangles.size() / 3, surface.edges.size() / 2);
    std::printf("floor copy %.1f ms, merge %.1f ms, write %.1f ms, total %.1f ms\n", t1 - t0, t2 - t1, t3 - t2,
                t3 - t1);
    std::printf("file %zu bytes: %.2f bytes per face, %.2f without the morph target\n", bytes.size(),
                double(bytes.size()) / count, (double(bytes.size()) - target_bytes) / count);
    // copy has as many entries as faces, so this is not taken when count is above 0; it is the one
    // use of copy after its timing.
    if (copy.empty() && count > 0) return 1;
    if (out_path) {
        FILE* f = std::fopen(out_path, "wb");
        // fclose flushes what is still buffered, so a full disk may show up only there; its result
        // counts as much as that of fwrite.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) return 1;
    }
    return 0;
}
