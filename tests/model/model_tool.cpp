// Runs one model file step as a real process, so the tests see its messages, files and exit
// status. Reports results on standard error; standard output is the step's own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"

namespace {

// Shows that an ending went through exit, which runs the destructors of global objects.
struct ExitProbe {
    ~ExitProbe() { std::fputs("exit handlers ran\n", stderr); }
} probe;

void report_faces(const std::vector<FACE_CORNER>& faces, const double* centre) {
    for (const FACE_CORNER& f : faces) {
        std::fprintf(stderr, "%d", f.n);
        for (int k = 0; k < 4; ++k) std::fprintf(stderr, " %.17g %.17g %.17g", f.x[k], f.y[k], f.z[k]);
        std::fputs("\n", stderr);
    }
    std::fprintf(stderr, "centre %.17g %.17g %.17g\n", centre[0], centre[1], centre[2]);
}

int usage() {
    std::fputs("usage: model_tool dxf2dat DXF DAT | makedelta BEFORE AFTER OUT | read COUNT DAT |"
               " startup BEFORE AFTER\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const char* command = argv[1];
    if (std::strcmp(command, "dxf2dat") == 0 && argc == 4) {
        int32_t faces = dxf2dat(argv[2], argv[3]);
        std::fprintf(stderr, "faces %d\n", faces);
        return 0;
    }
    if (std::strcmp(command, "makedelta") == 0 && argc == 5) {
        makedelta(argv[2], argv[3], argv[4]);
        std::fputs("delta written\n", stderr);
        return 0;
    }
    if (std::strcmp(command, "read") == 0 && argc == 4) {
        std::vector<FACE_CORNER> faces(static_cast<size_t>(std::atoi(argv[2])), FACE_CORNER{});
        double centre[3] = {-1, -1, -1};
        bool ok = read_datfile(static_cast<int32_t>(faces.size()), faces.data(), argv[3], centre);
        std::fprintf(stderr, "read %s\n", ok ? "true" : "false");
        report_faces(faces, centre);
        return 0;
    }
    if (std::strcmp(command, "startup") == 0 && argc == 4) {
        // The order of the viewer's model preparation, without the centring.
        int32_t n = dxf2dat(argv[2], "quilmar_middlefile.dat");
        std::vector<FACE_CORNER> faces(static_cast<size_t>(n), FACE_CORNER{});
        double centre[3] = {0, 0, 0};
        read_datfile(n, faces.data(), "quilmar_middlefile.dat", centre);
        makedelta(argv[2], argv[3], "delta.dxf");
        dxf2dat("delta.dxf", "delta.dat");
        std::vector<FACE_CORNER> deltas(static_cast<size_t>(n), FACE_CORNER{});
        double unused[3] = {0, 0, 0};
        read_datfile(n, deltas.data(), "delta.dat", unused);
        report_faces(faces, centre);
        report_faces(deltas, unused);
        return 0;
    }
    return usage();
}
