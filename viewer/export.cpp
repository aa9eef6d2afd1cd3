// The model as the viewer would swing it, handed to a file writer: the same preparation, the
// same amplification, the motion sampled through the clock's own factor.
#include "export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "colour_map.h"
#include "conffile.h"
#include "glb_writer.h"
#include "look_prepare.h"
#include "middlefile.h"
#include "model_check.h"
#include "page.h"
#include "quilmar_version.h"
#include "startup.h"
#include "state.h"
#include "surface_mesh.h"
#include "ticks.h"
#include "working_files.h"

namespace {

// Keys per period: the linear interpolation of a sine between them stays within 0.04 % of its
// amplitude.
constexpr int kMotionKeys = 120;

std::string as_is(const std::vector<uint8_t>& glb) { return std::string(glb.begin(), glb.end()); }

struct ExportFormat {
    const char* suffix;
    std::string (*text)(const std::vector<uint8_t>& glb);
};

// Every format starts from the .glb; one row per format.
const ExportFormat kExportFormats[] = {
    {".glb", as_is},
    {".html", motion_page},
};

const ExportFormat* format_of(const char* out) {
    const size_t length = std::strlen(out);
    for (const ExportFormat& format : kExportFormats) {
        const size_t n = std::strlen(format.suffix);
        if (length > n && strcasecmp(out + length - n, format.suffix) == 0) return &format;
    }
    return nullptr;
}

// The corner the preparation moved first, as the model file gives it: the shift to add back.
bool model_shift(double shift[3]) {
    shift[0] = shift[1] = shift[2] = 0;
    if (g_FaceN <= 0) return true;
    FACE_CORNER first{};
    double centre[3];
    if (!read_datfile(1, &first, kModelMiddle, centre)) return false;
    shift[0] = first.x[0] - g_faces[0].x[0];
    shift[1] = first.y[0] - g_faces[0].y[0];
    shift[2] = first.z[0] - g_faces[0].z[0];
    return true;
}

void box_centre(double centre[3]) {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int32_t i = 0; i < g_FaceN; ++i) {
        const FACE_CORNER& f = g_faces[i];
        for (int c = 0; c < (f.n == 3 ? 3 : 4); ++c) {
            const double p[3] = {f.x[c], f.y[c], f.z[c]};
            for (int k = 0; k < 3; ++k) {
                if ((i == 0 && c == 0) || p[k] < lo[k]) lo[k] = p[k];
                if ((i == 0 && c == 0) || p[k] > hi[k]) hi[k] = p[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k) centre[k] = (lo[k] + hi[k]) / 2;
}

bool write_whole(const char* out, const std::string& text, std::string* error) {
    // Written beside and renamed, so that a failed write never leaves half a file under out.
    const std::string part = std::string(out) + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        *error = std::strerror(written ? errno : write_errno);
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), out) != 0) {
        *error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

int export_model(const char* out, const char* settings_path) {
    const ExportFormat* format = format_of(out);
    if (format == nullptr) {
        std::fprintf(stderr, "quilmar: --export writes a .glb or an .html file, not %s\n", out);
        return 1;
    }
    const StartSettings settings = take_settings(settings_path);
    prepare_model(settings.before, settings.after, settings.deltap);

    double shift[3], centre[3];
    if (!model_shift(shift)) return 1;
    box_centre(centre);
    IndexedSurface surface = index_surface(g_faces, {g_DeltaFaces}, g_FaceN, centre, -1.0);

    // The colours as the report look gives them: the true size of each corner's displacement,
    // from none to the largest.
    const double amplification = g_look_amplification;
    const double largest = largest_displacement(g_DeltaFaces, g_FaceN).value;
    std::vector<float> sizes(surface.vertex_count());
    for (size_t v = 0; v < sizes.size(); ++v) {
        const float* m = &surface.moves[0][v * 3];
        const double length = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] + double(m[2]) * m[2]);
        sizes[v] = amplification > 0 ? static_cast<float>(length / amplification) : 0.0f;
    }

    GltfModel model;
    model.surface = &surface;
    for (int k = 0; k < 3; ++k) model.origin[k] = centre[k] + shift[k];
    model.scalar = &sizes;
    model.palette = kColourMap;
    model.palette_size = 256;
    const double cycle = conf.cycle();
    const double period = std::fabs(cycle);
    for (int k = 0; k <= kMotionKeys; ++k) {
        const double t = period * k / kMotionKeys;
        model.times.push_back(static_cast<float>(t));
        model.weights.push_back(static_cast<float>(motion_factor((kFullTurn / cycle) * t)));
    }
    GltfFacts& facts = model.facts;
    facts.title = conf.look().title;
    facts.quantity = "displacement";
    facts.range[1] = amplification > 0 ? largest / amplification : 0;
    facts.amplification = amplification;
    facts.motion = conf.look().motion == Motion::static_ ? "static" : "swing";
    facts.cycle = period;
    model.generator = "quilmar " QUILMAR_VERSION;

    std::vector<uint8_t> glb;
    std::string error;
    if (!write_glb(model, &glb, &error)) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s\n", out, error.c_str());
        return 1;
    }
    if (!write_whole(out, format->text(glb), &error)) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s\n", out, error.c_str());
        return 1;
    }
    std::fprintf(stderr, "quilmar: wrote %s: %d faces, %zu vertices, amplification %g\n", out, g_FaceN,
                 surface.vertex_count(), amplification);
    return 0;
}
