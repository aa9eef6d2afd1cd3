// The warning of a first frame that shows nothing, against the real drawing under Xvfb: the frame
// it warns about holds only the background, and the scale it names shows the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;

// The first captured frame of a run with these view settings; stderr of a run without display.
struct FirstFrame {
    std::string warning;
    Bitmap frame;
};

FirstFrame first_frame(const std::string& view) {
    TempDir dir;
    write_dxf(dir.file("before.dxf"), {unit_square(), unit_square(0, 1.5)});
    write_dxf(dir.file("after.dxf"), {unit_square(), unit_square(0, 1.5)});
    const std::string settings = dir.file("view.conf");
    write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\naviout on\navi_start 0\n"
                         "avi_end 0.1\n" + view);
    FirstFrame f;
    RunResult check = run_program(QUILMAR_EXE, {settings}, dir.path(), 60, {"DISPLAY="});
    size_t at = check.err.find("quilmar: warning: no part of the model");
    if (at != std::string::npos) f.warning = check.err.substr(at, check.err.find('\n', at) - at);
    ViewerRun run(QUILMAR_EXE, {settings}, dir.path());
    std::string window = run.wait_window(settings, kWait);
    EXPECT_FALSE(window.empty());
    EXPECT_TRUE(run.wait_lines(1, kWait)) << run.output();
    run.keys(window, {"q"});
    EXPECT_EQ(run.wait_exit(kWait), 0);
    f.frame = read_bitmap(dir.file("00000screenshot.bmp"));
    return f;
}

// Whether any pixel differs from the first frame's dark blue.
bool shows_anything(const Bitmap& bmp) {
    for (int y = 0; y < bmp.height; ++y) {
        for (int x = 0; x < bmp.width; ++x) {
            int r, g, b;
            bmp.rgb(x, y, &r, &g, &b);
            if (r != 0 || g != 0 || b != 51) return true;
        }
    }
    return false;
}

class StartViewTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    }
};

TEST_P(StartViewTest, WarnedFrameShowsOnlyTheBackgroundAndTheNamedScaleShowsTheModel) {
    const std::string view = GetParam();
    FirstFrame warned = first_frame(view);
    ASSERT_TRUE(warned.frame.ok);
    ASSERT_FALSE(warned.warning.empty());
    EXPECT_FALSE(shows_anything(warned.frame));

    const std::string named = " would show all of it";
    size_t end = warned.warning.rfind(named), begin = warned.warning.rfind("scale ", end);
    ASSERT_NE(end, std::string::npos) << warned.warning;
    const std::string scale = warned.warning.substr(begin + 6, end - begin - 6);
    FirstFrame fitted = first_frame(view + "scale " + scale + "\n");
    ASSERT_TRUE(fitted.frame.ok);
    EXPECT_EQ(fitted.warning, "") << scale;
    EXPECT_TRUE(shows_anything(fitted.frame)) << scale;
}

// The window key's wide window shows the model aside where a square box would not: no warning,
// and the frame shows it.
TEST(StartView, WideWindowShowsTheModelBesideTheSquareBoxWithoutAWarning) {
    if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    FirstFrame wide = first_frame("window 600x300\npositiond_x 1.9\n");
    ASSERT_TRUE(wide.frame.ok);
    EXPECT_EQ(wide.warning, "");
    EXPECT_TRUE(shows_anything(wide.frame));
}

// Turned about the eye point, scaled past the box, and moved aside and behind the camera.
INSTANTIATE_TEST_SUITE_P(Views, StartViewTest,
                         ::testing::Values("angle_x 75\nangle_z 30\n", "scale 60\n",
                                           "angle_y 120\npositiond_x 4\nscale 2\n"));

}  // namespace
