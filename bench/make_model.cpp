// Model generator for the benchmarks: a barrel-vault shell of N four-corner faces before and
// after deformation by a smooth mode shape, written as the plain 3DFACE DXF a CAD exporter gives.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfLength = 12.0;  // metres, along x
constexpr double kHalfWidth = 6.0;    // metres, along y
constexpr double kRise = 1.5;         // height of the vault's crown

struct Point {
    double x, y, z;
};

// The shell before deformation at the grid point (u, v) in [0, 1]^2, and the same after.
Point shell(double u, double v) {
    double x = (2 * u - 1) * kHalfLength;
    double y = (2 * v - 1) * kHalfWidth;
    double z = kRise * (1 - (x / kHalfLength) * (x / kHalfLength));
    return {x, y, z};
}

Point deformed(double u, double v) {
    Point p = shell(u, v);
    // First bending mode along x, second along y, with a little in-plane motion.
    double w = 0.25 * std::sin(kPi * u) * std::sin(2 * kPi * v);
    p.x += 0.02 * std::sin(kPi * v) * std::cos(kPi * u);
    p.y += 0.01 * std::sin(2 * kPi * u);
    p.z += w;
    return p;
}

class DxfOut {
public:
    explicit DxfOut(const std::string& path) : f_(std::fopen(path.c_str(), "w")) {
        if (f_) std::setvbuf(f_, nullptr, _IOFBF, 1 << 22);
    }
    ~DxfOut() {
        if (f_) std::fclose(f_);
    }
    bool ok() const { return f_ != nullptr; }
    void pair(const char* code, const char* value) { std::fprintf(f_, "%s\n%s\n", code, value); }
    void value(const char* code, double v) { std::fprintf(f_, "%s\n%.6f\n", code, v); }
    bool close() {
        bool good = std::ferror(f_) == 0;
        if (std::fclose(f_) != 0) good = false;
        f_ = nullptr;
        return good;
    }

private:
    FILE* f_;
};

template <class Shape>
bool write_model(const std::string& path, long faces, long columns, long rows, Shape shape) {
    DxfOut out(path);
    if (!out.ok()) return false;
    out.pair("0", "SECTION");
    out.pair("2", "ENTITIES");
    static const char* const codes[4][3] = {{"10", "20", "30"}, {"11", "21", "31"}, {"12", "22", "32"}, {"13", "23", "33"}};
    for (long i = 0; i < faces; ++i) {
        long c = i % columns, r = i / columns;
        const long corner_grid[4][2] = {{c, r}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
        out.pair("0", "3DFACE");
        for (int k = 0; k < 4; ++k) {
            Point p = shape(double(corner_grid[k][0]) / double(columns), double(corner_grid[k][1]) / double(rows));
            out.value(codes[k][0], p.x);
            out.value(codes[k][1], p.y);
            out.value(codes[k][2], p.z);
        }
    }
    out.pair("0", "ENDSEC");
    out.pair("0", "EOF");
    return out.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quilmar_bench_model FACES DIR  (writes DIR/before.dxf and DIR/after.dxf)\n", stderr);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    long faces = std::strtol(argv[1], &end, 10);
    if (errno != 0 || *end != '\0' || faces < 1 || faces > 100000000) {
        std::fprintf(stderr, "bad face count %s\n", argv[1]);
        return 2;
    }
    // A grid twice as long as wide; the last row may be partly filled.
    long columns = std::lround(std::ceil(std::sqrt(2.0 * double(faces))));
    long rows = (faces + columns - 1) / columns;
    std::string dir = argv[2];
    if (!write_model(dir + "/before.dxf", faces, columns, rows, shell) ||
        !write_model(dir + "/after.dxf", faces, columns, rows, deformed)) {
        std::fprintf(stderr, "cannot write the model in %s\n", argv[2]);
        return 1;
    }
    return 0;
}
