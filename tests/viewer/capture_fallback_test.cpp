// Without framebuffer objects the viewer draws each captured frame again into the window, says
// so on standard error, and saves the same frames as with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;

// Runs the viewer in dir with the environment assignments in env until it has captured three
// frames, quits it and returns its standard error.
std::string capture_three(const TempDir& dir, const std::string& env) {
    const Face triangle = {{-0.4, -0.3, 0}, {0.2, 0.4, 0.3}, {0.5, -0.2, 0.1}};
    const Face moved = {{-0.4, -0.3, 0.2}, {0.2, 0.4, 0}, {0.5, -0.2, 0.1}};
    write_dxf(dir.file("before.dxf"), {unit_square(), unit_square(0.3, 0.2, 0.1), triangle});
    write_dxf(dir.file("after.dxf"), {unit_square(0.1), unit_square(0.3, 0.2, 0.4), moved});
    const std::string settings = dir.file("view.conf");
    write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\ndeltap 2\nangle_x -40\n"
                         "angle_y 15\nscale 0.4\naviout on\navi_start 0\navi_end 0.3\n");
    const std::string command = env + " exec '" + QUILMAR_EXE + "' '" + settings + "' 2>stderr.txt";
    ViewerRun run("/bin/sh", {"-c", command}, dir.path());
    const std::string window = run.wait_window(settings, kWait);
    EXPECT_FALSE(window.empty());
    EXPECT_TRUE(run.wait_lines(3, kWait)) << run.output();
    for (int i = 0; i < 50 && !file_exists(dir.file("00002screenshot.bmp")); ++i) usleep(20000);
    run.keys(window, {"q"});
    EXPECT_EQ(run.wait_exit(kWait), 0);
    return read_file(dir.file("stderr.txt"));
}

TEST(CaptureFallback, WithoutFramebufferObjectsTheFramesAreTheSameAndTheViewerSaysWhy) {
    if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    TempDir with, without;
    EXPECT_EQ(capture_three(with, "").find("framebuffer"), std::string::npos);
    const std::string said = capture_three(without, "MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE="
                                                    "'-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object'");
    EXPECT_NE(said.find("no offscreen framebuffer"), std::string::npos) << said;
    for (const char* name : {"00000screenshot.bmp", "00001screenshot.bmp", "00002screenshot.bmp"}) {
        const std::string a = read_file(with.file(name)), b = read_file(without.file(name));
        EXPECT_EQ(a.size(), 54u + 900u * 300u) << name;
        EXPECT_NE(a.find_first_not_of(a.back(), 54), std::string::npos) << name << " shows the model";
        EXPECT_TRUE(a == b) << name;
    }
    EXPECT_EQ(read_file(with.file("bitmapfilelist.lst")), read_file(without.file("bitmapfilelist.lst")));
}

}  // namespace
