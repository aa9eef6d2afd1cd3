// The viewer under an address-space limit (prlimit --as), under Xvfb: it fits where only the way
// memory is reserved stood in the way, and says why it stops where memory really runs out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 60000;

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
        write_dxf(dir.file("before.dxf"), {unit_square()});
        write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
        settings = dir.file("view.conf");
        write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n"
                             "aviout on\navi_start 0\navi_end 0.2\n");
    }
    void start(const std::string& limit) {
        run = std::make_unique<ViewerRun>("/usr/bin/prlimit", std::vector<std::string>{"--as=" + limit, QUILMAR_EXE, settings},
                                          dir.path(), dir.file("viewer.err"));
    }
    std::string errors() const { return read_file(dir.file("viewer.err")); }

    TempDir dir;
    std::string settings;
    std::unique_ptr<ViewerRun> run;
};

// The GL driver's threads each reserved an arena of their own and the driver crashed in 1 GB.
TEST_F(MemoryLimit, OneGigabyteDrawsAndCapturesASmallModel) {
    start("1000000000");
    const std::string window = run->wait_window(settings, kWait);
    ASSERT_FALSE(window.empty()) << errors();
    ASSERT_TRUE(run->wait_lines(2, kWait)) << errors();
    run->keys(window, {"q"});
    ASSERT_EQ(run->wait_exit(kWait), 0) << errors();
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "00000screenshot.bmp\n00001screenshot.bmp\n");
    EXPECT_EQ(errors().find("quilmar: warning"), std::string::npos) << errors();
}

// Too little for the GL driver at all: said before it is loaded, and why it stopped after.
TEST_F(MemoryLimit, TooLittleForTheDriverIsSaidUpFrontAndAtTheEnd) {
    start("250000000");
    ASSERT_EQ(run->wait_exit(kWait), 1) << errors();
    const std::string err = errors();
    EXPECT_NE(err.find("quilmar: warning: the 1 face of before.dxf and the GL driver need about 450 MB of address "
                       "space; this process may use 250 MB (ulimit -v)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("quilmar: out of memory while the GL driver was loaded: the 1 face of before.dxf and the GL "
                       "driver need more than the 250 MB of address space this process may use (ulimit -v), "),
              std::string::npos)
        << err;
    EXPECT_NE(err.rfind("; about 450 MB are needed\n"), std::string::npos) << err;
}

}  // namespace
