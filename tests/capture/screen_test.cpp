// The screen capture on a real GL context under Xvfb: the file of each frame, and the capture
// after number 99999 named with six digits.
#include <GL/gl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "filelist.h"
#include "gl_window.h"
#include "run.h"
#include "screen.h"

namespace {

TEST(CaptureScreen, HundredThousandthCaptureHasSixDigits) {
    if (!open_test_window("capture name")) GTEST_SKIP() << "Xvfb could not start";

    TempDir dir;
    char* back = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string before = makefilelist.text();
    g_picturenum = 99999;
    capture_screen(4, 3);
    capture_screen(4, 3);
    ASSERT_EQ(chdir(back), 0);
    std::free(back);

    EXPECT_EQ(g_picturenum, 100001);
    EXPECT_EQ(std::string(makefilelist.text()), before + "99999screenshot.bmp\n100000screenshot.bmp\n");
    EXPECT_EQ(read_file(dir.file("99999screenshot.bmp")).size(), 54u + 12u * 3u);
    EXPECT_EQ(read_file(dir.file("100000screenshot.bmp")).size(), 54u + 12u * 3u);
}

// The file is the BMP writer's file of the pixels read as RGB, for widths whose rows need each
// amount of padding, and again once the size changes back and forth (the buffer is reused).
TEST(CaptureScreen, FrameFileIsTheBitmapOfThePixelsRead) {
    if (!open_test_window("capture bytes")) GTEST_SKIP() << "Xvfb could not start";

    TempDir dir;
    char* back = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.1f, 0.5f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Distinct corners, so that a swapped channel or a row out of place shows.
    glEnable(GL_SCISSOR_TEST);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int c = 0; c < 4; ++c) {
        glScissor(c % 2 == 0 ? 0 : 3, c < 2 ? 0 : 2, 2, 1);
        glClearColor(colours[c][0], colours[c][1], colours[c][2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    const int sizes[][2] = {{5, 3}, {6, 3}, {7, 4}, {8, 2}, {1, 1}, {7, 4}, {0, 3}};
    g_picturenum = 0;
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3 + 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        ASSERT_TRUE(write_bitmap("expected.bmp", rgb.data(), w, h));
        const int number = g_picturenum;
        capture_screen(w, h);
        char name[32];
        std::snprintf(name, sizeof name, "%05dscreenshot.bmp", number);
        EXPECT_EQ(read_file(dir.file(name)), read_file(dir.file("expected.bmp"))) << w << "x" << h;
    }
    ASSERT_EQ(chdir(back), 0);
    std::free(back);
}

}  // namespace
