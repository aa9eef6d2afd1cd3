// The capture after number 99999 is named with six digits, on a real GL context under Xvfb.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
