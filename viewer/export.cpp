// The model as the viewer would swing it, handed to a file writer: the same preparation, the
// same amplification, the motion sampled through the clock's own factor.
#include "export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "colour_map.h"
#include "colour_scale.h"
#include "face_values.h"
#include "framing.h"
#include "conffile.h"
#include "glb_writer.h"
#include "look_prepare.h"
#include "middlefile.h"
#include "model_check.h"
#include "page.h"
#include "quilmar_version.h"
#include "startup.h"
#include "states.h"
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

// The displacements of every state, each at the amplification the viewer gives it (one for a
// history), in the pair's form (before less after); without a states file, the pair's.
std::vector<std::vector<FACE_CORNER>> state_moves() {
    std::vector<std::vector<FACE_CORNER>> out;
    const StatesFile& states = played_states();
    const size_t n = static_cast<size_t>(g_FaceN);
    if (states.labels.empty()) {
        out.emplace_back(g_DeltaFaces, g_DeltaFaces + n);
        return out;
    }
    for (size_t s = 0; s < states.labels.size(); ++s) {
        std::vector<FACE_CORNER> d(g_DeltaFaces, g_DeltaFaces + n);
        const float* m = state_displacements(s);
        for (size_t i = 0; i < n; ++i, m += 12)
            for (int c = 0; c < 4; ++c) {
                d[i].x[c] = -m[c * 3];
                d[i].y[c] = -m[c * 3 + 1];
                d[i].z[c] = -m[c * 3 + 2];
            }
        scale_deltas(d.data(), g_FaceN, state_amplification(s));
        out.push_back(std::move(d));
    }
    return out;
}

// The weights over time: one swing per state in turn, as the clock moves on to the next state
// when the swing wraps; a history passes through its states once a cycle, each key one state.
void add_motion(GltfModel* model, size_t states, bool history, double cycle) {
    const double period = std::fabs(cycle);
    if (history) {
        const size_t keys = std::max<size_t>(states, 2);
        for (size_t k = 0; k < keys; ++k) {
            model->times.push_back(static_cast<float>(period * k / (keys - 1)));
            for (size_t s = 0; s < states; ++s) model->weights.push_back(s == std::min(k, states - 1) ? 1.0f : 0.0f);
        }
        return;
    }
    for (size_t s = 0; s < states; ++s)
        for (int k = 0; k < kMotionKeys + (s + 1 == states ? 1 : 0); ++k) {
            const double t = period * k / kMotionKeys;
            model->times.push_back(static_cast<float>(period * s + t));
            const float w = static_cast<float>(motion_factor((kFullTurn / cycle) * t));
            for (size_t other = 0; other < states; ++other) model->weights.push_back(other == s ? w : 0.0f);
        }
}

bool any_edge_flag(const FaceValues& values) {
    for (float f : values.edges)
        if (f != 0) return true;
    return false;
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
    start_states();
    const StatesFile& states = played_states();
    const bool history = history_playing();

    const char* colour_by = conf.look().colour_by;
    FaceValues values;
    std::string error;
    if (colour_by[0] != '\0' && !read_face_values(colour_by, g_FaceN, &values, &error)) {
        std::fprintf(stderr, "quilmar: %s\n", error.c_str());  // the reason names the file
        return 1;
    }
    const bool by_values = colour_by[0] != '\0';
    // The file's colours are one set for all its states; a set per state it cannot show.
    if (by_values && values.states > 1 && states.labels.size() > 1) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s holds a set of colours per state, and an exported file shows "
                     "one set for all states; export without colour_by, or from an import of one state\n",
                     out, colour_by);
        return 1;
    }
    if (by_values && !fit_values_to_states(&values, states.labels.size(), colour_by, conf.look().states, &error)) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s\n", out, error.c_str());
        return 1;
    }

    double shift[3], centre[3];
    if (!model_shift(shift)) return 1;
    box_centre(centre);
    const std::vector<std::vector<FACE_CORNER>> moves = state_moves();
    std::vector<const FACE_CORNER*> move_ptrs;
    for (const auto& m : moves) move_ptrs.push_back(m.data());
    IndexedSurface surface =
        index_surface(g_faces, move_ptrs, g_FaceN, centre, -1.0, by_values ? values.corners.data() : nullptr,
                      by_values && any_edge_flag(values) ? values.edges.data() : nullptr);

    GltfModel model;
    GltfFacts& facts = model.facts;
    std::vector<float> levels(surface.vertex_count());
    unsigned char diverging[256][3];
    model.palette = kColourMap;
    model.palette_size = 256;
    if (by_values) {
        const ColourScale scale = colour_scale(values);
        for (size_t v = 0; v < levels.size(); ++v) levels[v] = static_cast<float>(scale_level(scale, surface.values[v]));
        facts.quantity = values.quantity;
        facts.unit = values.unit;
        facts.range[0] = scale.low;
        facts.range[1] = scale.high;
        facts.diverging = scale.diverging;
        if (scale.diverging) {
            diverging_map(diverging);
            model.palette = diverging;
        }
    } else {
        // As the report look colours without values: the true size of each corner's displacement,
        // from none to the largest (of any state).
        std::vector<double> sizes(levels.size(), 0.0);
        double largest = 0;
        for (size_t s = 0; s < moves.size(); ++s) {
            const double a = states.labels.empty() ? g_look_amplification : state_amplification(s);
            if (!(a > 0)) continue;
            largest = std::max(largest, largest_displacement(moves[s].data(), g_FaceN).value / a);
            for (size_t v = 0; v < sizes.size(); ++v) {
                const float* m = &surface.moves[s][v * 3];
                sizes[v] = std::max(sizes[v], std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] + double(m[2]) * m[2]) / a);
            }
        }
        for (size_t v = 0; v < levels.size(); ++v) levels[v] = largest > 0 ? static_cast<float>(sizes[v] / largest) : 0.0f;
        facts.quantity = "displacement";
        facts.range[1] = largest;
    }
    model.surface = &surface;
    for (int k = 0; k < 3; ++k) model.origin[k] = centre[k] + shift[k];
    model.levels = &levels;
    // A history's pass may be paced by its states rather than by cycle.
    const double cycle = history ? phase_period() : conf.cycle();
    add_motion(&model, moves.size(), history, cycle);
    for (const StateLabel& label : states.labels) model.state_names.push_back(label.title);
    facts.title = conf.look().title;
    facts.amplification = states.labels.empty() ? g_look_amplification : state_amplification(0);
    for (size_t s = 0; s < states.labels.size(); ++s) facts.amplifications.push_back(state_amplification(s));
    facts.motion = history ? "history" : conf.look().motion == Motion::static_ ? "static" : "swing";
    facts.cycle = std::fabs(cycle);
    model.generator = "quilmar " QUILMAR_VERSION;

    std::vector<uint8_t> glb;
    if (!write_glb(model, &glb, &error)) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s\n", out, error.c_str());
        return 1;
    }
    if (!write_whole(out, format->text(glb), &error)) {
        std::fprintf(stderr, "quilmar: cannot write %s: %s\n", out, error.c_str());
        return 1;
    }
    std::fprintf(stderr, "quilmar: wrote %s: %d faces, %zu vertices, %zu states, amplification %g\n", out, g_FaceN,
                 surface.vertex_count(), moves.size(), facts.amplification);
    return 0;
}
