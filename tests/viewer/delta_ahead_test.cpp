// The start-up with the delta steps run ahead on a second thread gives what the steps give one
// after another: the same lines in the same order, status and working files, failures included.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dxf2dat.h"
#include "run.h"
#include "startup.h"
#include "state.h"

namespace {

// The DXF text of a wavy grid of columns x rows faces; every seventh face is a triangle.
// value(i, k, axis) may change any coordinate; codes(k, axis) gives the group code text.
struct GridModel {
    int columns = 12;
    int rows = 8;
    double scale = 1;
    double lift = 0;  // added to every coordinate: large values make long middle file lines
    double swing = 0;  // the deformation's amplitude
    bool misnumbered = false;  // every corner's codes as the first corner's: warnings
    bool cut = false;          // the file stops inside an entity, with no ENDSEC
    int faces() const { return columns * rows; }
};

std::string grid_dxf(const GridModel& m) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    char value[128];
    for (int i = 0; i < m.faces(); ++i) {
        const int c = i % m.columns, r = i / m.columns;
        const int corners = i % 7 == 3 ? 3 : 4;
        const int grid[4][2] = {{c, r}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
        text += "0\n3DFACE\n";
        for (int k = 0; k < corners; ++k) {
            const double x = grid[k][0] * m.scale, y = grid[k][1] * m.scale;
            const double w = m.swing * std::sin(0.7 * x) * std::cos(0.4 * y);
            const double p[3] = {x + m.lift, y + m.lift, 0.3 * std::sin(x + y) + w + m.lift};
            for (int axis = 0; axis < 3; ++axis) {
                const int code = (axis + 1) * 10 + (m.misnumbered ? 0 : k);
                std::snprintf(value, sizeof value, "%d\n%.6f\n", code, p[axis]);
                text += value;
            }
        }
        if (m.cut && i == m.faces() / 2) return text + "0\n3DFACE\n10\n1.5\n20\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// What a directory holds, as compared: type, permission bits, and content or link target.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    DIR* d = opendir(dir.c_str());
    if (!d) return entries;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == "bitmapfilelist.lst") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o ", static_cast<unsigned>(st.st_mode & 07777));
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            entries[name] = "link to " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            entries[name] = std::string("directory ") + mode;
        } else {
            entries[name] = std::string("file ") + mode + read_file(path);
        }
    }
    closedir(d);
    return entries;
}

struct Outcome {
    std::string out;
    int status = -1;
    bool prepared = false;  // the model preparation ended and the window set-up was reached
    std::map<std::string, std::string> files;
};

// With a file size limit (in 512-byte blocks), writes past it fail instead of stopping the process.
std::vector<std::string> limited(long blocks, const std::string& exe, const std::vector<std::string>& args,
                                 std::string* shell) {
    *shell = "/bin/sh";
    std::vector<std::string> argv = {"-c", "ulimit -f " + std::to_string(blocks) + "; trap '' XFSZ; exec \"$0\" \"$@\"", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Outcome run_viewer(const std::string& dir, long blocks) {
    std::string exe = QUILMAR_EXE;
    std::vector<std::string> args = {"view.conf"};
    if (blocks > 0) args = limited(blocks, QUILMAR_EXE, args, &exe);
    RunResult r = run_program(exe, args, dir, 120, {"DISPLAY="});
    Outcome o;
    o.out = r.out;
    o.status = r.status;
    o.prepared = r.err.find("failed to open display") != std::string::npos;
    o.files = snapshot(dir);
    return o;
}

// The steps one after another through the functions of the model files, in a program of their own.
Outcome run_in_sequence(const std::string& dir, const std::string& before, long blocks) {
    std::string exe = MODEL_TOOL_EXE;
    std::vector<std::string> args = {"startup", before, "after.dxf"};
    if (blocks > 0) args = limited(blocks, MODEL_TOOL_EXE, args, &exe);
    RunResult r = run_program(exe, args, dir, 120);
    Outcome o;
    o.out = r.out;
    o.status = r.status;
    o.prepared = r.status == 0;
    o.files = snapshot(dir);
    return o;
}

long long size_in(const Outcome& o, const std::string& name) {
    auto it = o.files.find(name);
    return it == o.files.end() ? -1 : static_cast<long long>(it->second.size() - std::strlen("file 0644 "));
}

struct ParallelCase {
    const char* name;
    GridModel before;
    GridModel after;
    const char* before_path;
    std::function<void(const TempDir&)> arrange;  // files in place before the run
    // With both set, the run's file size limit lies halfway between these working files' sizes
    // in an unlimited run, so writing the first succeeds and writing the second fails.
    const char* fits;
    const char* too_long;
    const char* expected_out;  // null: compared with the steps in sequence only
    bool prepared;
    std::vector<const char*> absent;  // working files the run must not leave
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

GridModel grid() { return GridModel(); }
GridModel swung(GridModel m, double swing = 0.05) {
    m.swing = swing;
    return m;
}
GridModel lifted(GridModel m) {
    m.lift = 1e20;  // "%.15lf" makes every middle file number 37 characters long
    m.columns = 120;
    m.rows = 100;  // long enough that the thread is still at work when the process ends
    return m;
}
GridModel smaller(GridModel m) {
    m.rows /= 2;
    return m;
}
GridModel misnumbered(GridModel m, int columns, int rows) {
    m.misnumbered = true;
    m.columns = columns;
    m.rows = rows;
    return m;
}
GridModel cut(GridModel m) {
    m.cut = true;
    return m;
}
GridModel empty() {
    GridModel m;
    m.rows = 0;
    return m;
}

void link_to(const TempDir& dir, const char* target, const char* name) {
    ASSERT_EQ(symlink(target, dir.file(name).c_str()), 0);
}
void make_dir(const TempDir& dir, const char* name) { ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0); }
void earlier_run(const TempDir& dir) {
    write_file(dir.file("quilmar_middlefile.dat"), "4\nold\n");
    write_file(dir.file("delta.dxf"), "old delta\n");
    write_file(dir.file("delta.dat"), "4\nold delta\n");
    chmod(dir.file("delta.dxf").c_str(), 0600);
    chmod(dir.file("delta.dat").c_str(), 0640);
}

const char kMiddleFails[] = "中間ファイル quilmar_middlefile.dat を生成できません。\n";
const char kDeltaFails[] = "差分出力先ファイルが開けません";
const char kDeltaMiddleFails[] = "中間ファイル delta.dat を生成できません。\n";

const ParallelCase kCases[] = {
    {"FreshDirectory", grid(), swung(grid()), "before.dxf", nullptr, nullptr, nullptr, "", true, {}},
    {"EarlierRunsFilesAreOverwrittenInPlace", grid(), swung(grid()), "before.dxf", earlier_run, nullptr, nullptr,
     "", true, {}},
    {"ModelWithoutFaces", empty(), empty(), "before.dxf", nullptr, nullptr, nullptr, "", true, {}},
    {"AfterWithFewerFaces", grid(), smaller(swung(grid())), "before.dxf", nullptr, nullptr, nullptr,
     "dxfファイル delta.dxf が ENDSEC の前で終わっています\n", true, {}},
    {"CutModelWithWarningsInBothConversions", cut(misnumbered(grid(), 3, 2)), swung(cut(misnumbered(grid(), 3, 2))),
     "before.dxf", nullptr, nullptr, nullptr, nullptr, true, {}},
    // More warnings than the thread holds: the conversion of the delta runs again in its place.
    {"WarningsBeyondWhatTheThreadHolds", misnumbered(grid(), 50, 60), swung(misnumbered(grid(), 50, 60)),
     "before.dxf", nullptr, nullptr, nullptr, nullptr, true, {}},
    {"ModelBeforeMissing", grid(), grid(), "none.dxf", nullptr, nullptr, nullptr, "dxfファイル none.dxf が読めません\n",
     false, {"quilmar_middlefile.dat", "delta.dxf", "delta.dat"}},
    {"ModelAfterMissing", grid(), grid(), "before.dxf", [](const TempDir& d) { std::remove(d.file("after.dxf").c_str()); },
     nullptr, nullptr, "変形後ファイルが開けません", false, {"delta.dxf", "delta.dat"}},
    // The model's middle file is far longer than the delta's files: its write fails while the
    // thread's succeed, and the files of an earlier run stay as they were.
    {"ModelMiddleFileCannotBeWritten", lifted(grid()), lifted(grid()), "before.dxf", earlier_run, "delta.dxf",
     "quilmar_middlefile.dat", kMiddleFails, false, {}},
    {"ModelMiddleFileCannotBeWrittenInAFreshDirectory", lifted(grid()), lifted(grid()), "before.dxf", nullptr,
     "delta.dxf", "quilmar_middlefile.dat", kMiddleFails, false, {"delta.dxf", "delta.dat"}},
    {"ModelMiddleFileIsADirectory", grid(), grid(), "before.dxf",
     [](const TempDir& d) { make_dir(d, "quilmar_middlefile.dat"); }, nullptr, nullptr, kMiddleFails, false,
     {"delta.dxf", "delta.dat"}},
    {"DeltaCannotBeWritten", grid(), swung(grid()), "before.dxf", nullptr, "quilmar_middlefile.dat", "delta.dxf",
     kDeltaFails, false, {"delta.dat"}},
    {"DeltaIsALinkToAFullDevice", grid(), swung(grid()), "before.dxf",
     [](const TempDir& d) { link_to(d, "/dev/full", "delta.dxf"); }, nullptr, nullptr, kDeltaFails, false,
     {"delta.dat"}},
    {"DeltaIsADirectory", grid(), swung(grid()), "before.dxf", [](const TempDir& d) { make_dir(d, "delta.dxf"); },
     nullptr, nullptr, kDeltaFails, false, {"delta.dat"}},
    {"DeltaIsALinkToAnotherFile", grid(), swung(grid()), "before.dxf",
     [](const TempDir& d) {
         write_file(d.file("elsewhere.dxf"), "old\n");
         link_to(d, "elsewhere.dxf", "delta.dxf");
     },
     nullptr, nullptr, "", true, {}},
    {"DeltaMiddleFileIsADirectory", grid(), swung(grid()), "before.dxf",
     [](const TempDir& d) { make_dir(d, "delta.dat"); }, nullptr, nullptr, kDeltaMiddleFails, false, {}},
    {"DeltaMiddleFileIsALinkToAFullDevice", grid(), swung(grid()), "before.dxf",
     [](const TempDir& d) { link_to(d, "/dev/full", "delta.dat"); }, nullptr, nullptr, kDeltaMiddleFails, false, {}},
    {"DeltaMiddleFileHasASecondName", grid(), swung(grid()), "before.dxf",
     [](const TempDir& d) {
         write_file(d.file("delta.dat"), "old\n");
         ASSERT_EQ(link(d.file("delta.dat").c_str(), d.file("second.dat").c_str()), 0);
     },
     nullptr, nullptr, "", true, {}},
    // The delta step empties its own input before reading it.
    {"ModelFileNamedLikeTheDelta", grid(), swung(grid()), "delta.dxf",
     [](const TempDir& d) { std::rename(d.file("before.dxf").c_str(), d.file("delta.dxf").c_str()); }, nullptr,
     nullptr, "dxfファイル delta.dxf が ENDSEC の前で終わっています\n", true, {}},
};

class ParallelStartTest : public ::testing::TestWithParam<ParallelCase> {
protected:
    static void arrange(const ParallelCase& c, const TempDir& dir) {
        write_file(dir.file("before.dxf"), grid_dxf(c.before));
        write_file(dir.file("after.dxf"), grid_dxf(c.after));
        write_file(dir.file("view.conf"), std::string("dxf_nonallaxis ") + c.before_path +
                                              "\ndxf_allaxis after.dxf\ncycle 1\n");
        if (c.arrange) c.arrange(dir);
    }
};

TEST_P(ParallelStartTest, GivesTheLinesStatusAndFilesOfTheStepsInSequence) {
    const ParallelCase& c = GetParam();
    long blocks = 0;
    if (c.fits) {
        TempDir probe;
        arrange(c, probe);
        Outcome whole = run_in_sequence(probe.path(), c.before_path, 0);
        long long lo = size_in(whole, c.fits), hi = size_in(whole, c.too_long);
        ASSERT_GT(hi - lo, 2048) << "the model does not separate the two files' sizes";
        blocks = static_cast<long>((lo + hi) / 2 / 512);
    }
    TempDir sequence, viewer;
    arrange(c, sequence);
    arrange(c, viewer);
    Outcome expected = run_in_sequence(sequence.path(), c.before_path, blocks);
    Outcome got = run_viewer(viewer.path(), blocks);

    if (c.expected_out) {
        EXPECT_EQ(expected.out, c.expected_out) << "the steps in sequence";
    }
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(expected.status, c.prepared ? 0 : 1);
    EXPECT_EQ(got.prepared, c.prepared);
    EXPECT_EQ(got.files.size(), expected.files.size());
    for (const auto& [name, entry] : expected.files) {
        auto it = got.files.find(name);
        ASSERT_NE(it, got.files.end()) << name << " missing";
        EXPECT_TRUE(it->second == entry) << name << " differs from the steps in sequence";
    }
    for (const char* name : c.absent) EXPECT_FALSE(file_exists(viewer.file(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Starts, ParallelStartTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParallelStartOutput, KeepsEachConversionsWarningsBeforeItsEndLine) {
    TempDir dir;
    GridModel m = cut(misnumbered(grid(), 3, 2));
    write_file(dir.file("before.dxf"), grid_dxf(m));
    write_file(dir.file("after.dxf"), grid_dxf(swung(m)));
    write_file(dir.file("view.conf"), "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n");
    Outcome o = run_viewer(dir.path(), 0);
    const std::string model_end = "dxfファイル before.dxf が ENDSEC の前で終わっています\n";
    const std::string delta_end = "dxfファイル delta.dxf が ENDSEC の前で終わっています\n";
    const std::string warning = "fxと文脈中の点番号が一致しません\n";
    size_t first_end = o.out.find(model_end), second_end = o.out.find(delta_end);
    ASSERT_NE(first_end, std::string::npos) << o.out;
    ASSERT_NE(second_end, std::string::npos) << o.out;
    EXPECT_LT(o.out.find(warning), first_end);
    EXPECT_NE(o.out.find(warning, first_end), std::string::npos);
    EXPECT_LT(o.out.find(warning, first_end), second_end);
    EXPECT_EQ(o.out.size(), second_end + delta_end.size());
}

bool same_bits(const FACE_CORNER& a, const FACE_CORNER& b) {
    return a.n == b.n && std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           std::memcmp(a.z, b.z, sizeof a.z) == 0;
}

// In-process: the arrays of a start with the thread equal bit for bit those of a start in which
// a linked "delta.dat" keeps every step on the main thread.
class ParallelArrays : public ::testing::Test {
protected:
    struct Arrays {
        std::vector<FACE_CORNER> faces, deltas;
        int32_t lines;
    };
    Arrays prepare_in(const TempDir& dir, bool sequential) {
        char previous[4096];
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
        GridModel m = grid();
        m.columns = 40;
        m.rows = 30;
        write_file("before.dxf", grid_dxf(m));
        write_file("after.dxf", grid_dxf(smaller(swung(m, 0.2))));
        if (sequential) {
            write_file("target.dat", "");
            EXPECT_EQ(symlink("target.dat", "delta.dat"), 0);
        }
        g_idou_x = g_idou_y = g_idou_z = 0;
        prepare_model("before.dxf", "after.dxf", 2.5);
        Arrays a;
        a.faces.assign(g_faces, g_faces + g_FaceN);
        a.deltas.assign(g_DeltaFaces, g_DeltaFaces + g_FaceN);
        a.lines = g_linescnt;
        std::free(g_faces);
        std::free(g_DeltaFaces);
        g_faces = g_DeltaFaces = nullptr;
        EXPECT_EQ(chdir(previous), 0);
        return a;
    }
};

TEST_F(ParallelArrays, EqualThoseOfTheStepsOnOneThread) {
    TempDir one, two;
    Arrays parallel = prepare_in(one, false);
    Arrays sequential = prepare_in(two, true);
    ASSERT_EQ(parallel.faces.size(), 1200u);
    ASSERT_EQ(parallel.faces.size(), sequential.faces.size());
    for (size_t i = 0; i < parallel.faces.size(); ++i) {
        ASSERT_TRUE(same_bits(parallel.faces[i], sequential.faces[i])) << "face " << i;
        ASSERT_TRUE(same_bits(parallel.deltas[i], sequential.deltas[i])) << "delta " << i;
    }
    EXPECT_EQ(parallel.lines, sequential.lines);
    EXPECT_EQ(read_file(one.file("delta.dat")), read_file(two.file("target.dat")));
    EXPECT_EQ(read_file(one.file("delta.dxf")), read_file(two.file("delta.dxf")));
}

}  // namespace
