// Writes OUT.glb of a 3 x 2 grid with STATES morph targets (state s tilts the grid up to s + 1) and
// keys that show them in turn, for the validator: the writer's several-state form on its own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glb_writer.h"
#include "surface_mesh.h"

// Builds the grid's faces, derives one displaced copy per state, merges them with index_surface
// and writes the result of write_glb to the named file. The exit status is 2 for a wrong argument
// count, 1 when building or writing fails and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int states = std::atoi(argv[2]);
    std::vector<FACE_CORNER> faces;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            FACE_CORNER f{};
            f.n = 4;
            const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
            for (int c = 0; c < 4; ++c) {
                f.x[c] = i + du[c];
                f.y[c] = j + dv[c];
            }
            faces.push_back(f);
        }
    std::vector<std::vector<FACE_CORNER>> moves(static_cast<size_t>(states), faces);
    std::vector<const FACE_CORNER*> state_ptrs;
    for (int s = 0; s < states; ++s) {
        for (FACE_CORNER& f : moves[s])
            for (int c = 0; c < 4; ++c) {
                // The height uses x, so it must be set before x is cleared. State 0 gives 0.25 at
                // x = 0 and 1 at x = 3. What remains is a displacement, not a position.
                f.z[c] = (s + 1) * (f.x[c] + 1) / 4.0;
                f.x[c] = f.y[c] = 0;
            }
        state_ptrs.push_back(moves[s].data());
    }
    const double origin[3] = {0, 0, 0};
    IndexedSurface surface = index_surface(faces.data(), state_ptrs, static_cast<int32_t>(faces.size()), origin, 1.0);
    std::vector<float> values(surface.vertex_count(), 0.5f);
    static const unsigned char palette[2][3] = {{0, 0, 0}, {255, 255, 255}};
    GltfModel model;
    model.surface = &surface;
    model.levels = &values;
    model.palette = palette;
    model.palette_size = 2;
    // One key more than there are states: key 0 is the rest shape and key k shows state k - 1
    // alone. Two states give the weights 0 0, 1 0, 0 1.
    for (int k = 0; k <= states; ++k) {
        model.times.push_back(static_cast<float>(k));
        for (int s = 0; s < states; ++s) model.weights.push_back(s + 1 == k ? 1.0f : 0.0f);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!write_glb(model, &bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    // Buffered bytes may fail to reach the disk until the file is closed, so fclose counts towards
    // success too.
    return f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0 ? 0 : 1;
}
