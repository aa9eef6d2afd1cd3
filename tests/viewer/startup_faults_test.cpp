// Files the viewer cannot open, create or write during start-up: each stops it with that file's
// line and status 1 before the window set-up, and the capture list is still written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_files.h"
#include "run.h"

namespace {

const char kSettings[] = "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n";

enum class Block {
    Directory,   // a directory of that name: the file can be neither opened as one nor created
    FullDevice,  // a symbolic link to /dev/full: it opens, and every write fails
};

struct StartFault {
    const char* name;
    const char* settings;
    const char* blocked;  // the file put out of reach
    Block block;
    int faces;  // of the model pair; enough of them make a write fail before the close
    const char* expected_out;
};

const StartFault kFaults[] = {
    {"SettingsFileIsADirectory", kSettings, "view.conf", Block::Directory, 1, "can't open view.conf\n"},
    {"ModelBeforeIsADirectory", "dxf_nonallaxis model.dxf\ndxf_allaxis after.dxf\ncycle 1\n", "model.dxf",
     Block::Directory, 1, "dxfファイル model.dxf が読めません\n"},
    {"ModelAfterIsADirectory", "dxf_nonallaxis before.dxf\ndxf_allaxis model.dxf\ncycle 1\n", "model.dxf",
     Block::Directory, 1, "変形後ファイルが開けません"},
    {"MiddleFileIsADirectory", kSettings, "quilmar_middlefile.dat", Block::Directory, 1,
     "中間ファイル quilmar_middlefile.dat を生成できません。\n"},
    {"DeltaDxfIsADirectory", kSettings, "delta.dxf", Block::Directory, 1, "差分出力先ファイルが開けません"},
    {"DeltaMiddleFileIsADirectory", kSettings, "delta.dat", Block::Directory, 1,
     "中間ファイル delta.dat を生成できません。\n"},
    {"MiddleFileWriteFailsAtClose", kSettings, "quilmar_middlefile.dat", Block::FullDevice, 1,
     "中間ファイル quilmar_middlefile.dat を生成できません。\n"},
    {"DeltaDxfWriteFailsAtClose", kSettings, "delta.dxf", Block::FullDevice, 1, "差分出力先ファイルが開けません"},
    {"DeltaMiddleFileWriteFailsAtClose", kSettings, "delta.dat", Block::FullDevice, 1,
     "中間ファイル delta.dat を生成できません。\n"},
    {"MiddleFileWriteFailsMidway", kSettings, "quilmar_middlefile.dat", Block::FullDevice, 3000,
     "中間ファイル quilmar_middlefile.dat を生成できません。\n"},
    {"DeltaDxfWriteFailsMidway", kSettings, "delta.dxf", Block::FullDevice, 3000, "差分出力先ファイルが開けません"},
    {"DeltaMiddleFileWriteFailsMidway", kSettings, "delta.dat", Block::FullDevice, 3000,
     "中間ファイル delta.dat を生成できません。\n"},
};

void PrintTo(const StartFault& f, std::ostream* os) { *os << f.name; }

// A row of squares, the model after deformation lifted by a quarter.
void write_models(const TempDir& dir, int faces) {
    std::vector<Face> before, after;
    for (int i = 0; i < faces; ++i) {
        before.push_back(unit_square(i, 0, 0));
        after.push_back(unit_square(i, 0, 0.25));
    }
    write_dxf(dir.file("before.dxf"), before);
    write_dxf(dir.file("after.dxf"), after);
}

void block(const TempDir& dir, const char* name, Block how) {
    if (how == Block::Directory) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0) << name;
    } else {
        ASSERT_EQ(symlink("/dev/full", dir.file(name).c_str()), 0) << name;
    }
}

class StartFaults : public ::testing::TestWithParam<StartFault> {};

TEST_P(StartFaults, StopBeforeTheWindowWithTheFilesLineAndStatusOne) {
    const StartFault& f = GetParam();
    TempDir dir;
    write_models(dir, f.faces);
    block(dir, f.blocked, f.block);
    if (std::string(f.blocked) != "view.conf") write_file(dir.file("view.conf"), f.settings);
    write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n");

    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, f.expected_out);
    // A start that went on with a cut or empty model would reach the window set-up.
    EXPECT_EQ(r.err.find("failed to open display"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "");
}

INSTANTIATE_TEST_SUITE_P(Files, StartFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListFault, ListThatCannotBeCreatedLeavesTheStartUpStatus) {
    TempDir dir;
    write_models(dir, 1);
    write_file(dir.file("view.conf"), "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\n");
    ASSERT_EQ(mkdir(dir.file("bitmapfilelist.lst").c_str(), 0755), 0);
    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "cycle must not be 0\n");
    // The cycle's reason alone: the list that cannot be written at the end adds nothing.
    EXPECT_EQ(r.err.rfind("quilmar: view.conf: cycle is not set", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    struct stat st;
    ASSERT_EQ(stat(dir.file("bitmapfilelist.lst").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
