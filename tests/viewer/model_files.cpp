// Small models and settings files for the viewer's tests.
#include "model_files.h"

#include <cstdio>
#include <fstream>

// Turns each face into one 3DFACE entity, rounding its coordinates to six decimals, and builds the
// squares that tests pass in.
void write_dxf(const std::string& path, const std::vector<Face>& faces) {
    std::ofstream out(path);
    out << "0\nSECTION\n2\nENTITIES\n";
    char value[64];
    for (const Face& f : faces) {
        out << "0\n3DFACE\n";
        for (size_t k = 0; k < f.size(); ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                std::snprintf(value, sizeof value, "%.6f", f[k][axis]);
                // The group code joins axis and corner: y of corner 2 is (1 + 1) * 10 + 2 = 22.
                out << (axis + 1) * 10 + k << "\n" << value << "\n";
            }
        }
    }
    out << "0\nENDSEC\n0\nEOF\n";
}

Face unit_square(double dx, double dy, double dz) {
    return {{-0.5 + dx, -0.5 + dy, dz}, {0.5 + dx, -0.5 + dy, dz}, {0.5 + dx, 0.5 + dy, dz},
            {-0.5 + dx, 0.5 + dy, dz}};
}
