// The viewer under Xvfb when its frames or its list cannot be written, and when a termination
// signal arrives while it captures.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;
// A frame of the 300 x 300 start-up window: the headers, then rows of 900 bytes (no padding).
const size_t kFrameBytes = 54 + 900 * 300;

std::string frame_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%05dscreenshot.bmp", number);
    return name;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The regular files of dir whose names end in "screenshot.bmp", sorted.
std::vector<std::string> frame_files(const TempDir& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        const std::string tail = "screenshot.bmp";
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
            !is_directory(dir.file(name)))
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class CaptureFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    }

    // Starts the viewer on a small square with the given capture settings.
    void start(const std::string& capture) {
        write_dxf(dir.file("before.dxf"), {unit_square()});
        write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
        settings = dir.file("view.conf");
        write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n" + capture);
        run = std::make_unique<ViewerRun>(QUILMAR_EXE, std::vector<std::string>{settings}, dir.path());
    }

    // Waits for the lines of every capture of a window that closes after `captures` ticks and
    // for the tick after it, then quits with q; returns the status.
    int quit_after(size_t captures) {
        std::string window = run->wait_window(settings, kWait);
        EXPECT_FALSE(window.empty()) << run->output();
        EXPECT_TRUE(run->wait_lines(captures, kWait)) << run->output();
        usleep(300000);
        run->keys(window, {"q"});
        return run->wait_exit(kWait);
    }

    TempDir dir;
    std::string settings;
    std::unique_ptr<ViewerRun> run;
};

TEST_F(CaptureFaults, FrameThatCannotBeCreatedIsListedAndUsesItsNumber) {
    ASSERT_EQ(mkdir(dir.file(frame_name(1)).c_str(), 0755), 0);
    start("aviout on\navi_start 0\navi_end 0.3\n");
    ASSERT_EQ(quit_after(3), 0);
    EXPECT_EQ(run->lines().size(), 3u) << run->output();
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), frame_name(0) + "\n" + frame_name(1) + "\n" + frame_name(2) + "\n");
    EXPECT_TRUE(is_directory(dir.file(frame_name(1))));
    EXPECT_EQ(frame_files(dir), (std::vector<std::string>{frame_name(0), frame_name(2)}));
    EXPECT_EQ(read_file(dir.file(frame_name(2))).size(), kFrameBytes);
    EXPECT_FALSE(file_exists(dir.file(frame_name(3))));
}

TEST_F(CaptureFaults, ListThatCannotBeCreatedLeavesTheQuitStatus) {
    ASSERT_EQ(mkdir(dir.file("bitmapfilelist.lst").c_str(), 0755), 0);
    start("aviout on\navi_start 0\navi_end 0.2\n");
    ASSERT_EQ(quit_after(2), 0);
    EXPECT_TRUE(is_directory(dir.file("bitmapfilelist.lst")));
    EXPECT_EQ(frame_files(dir), (std::vector<std::string>{frame_name(0), frame_name(1)}));
}

TEST_F(CaptureFaults, TerminationWhileCapturingListsExactlyTheWholeFramesWritten) {
    start("aviout on\navi_start 0\navi_end 1000\n");
    ASSERT_TRUE(run->wait_lines(4, kWait)) << run->output();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait_exit(kWait), 143);

    const std::vector<std::string> files = frame_files(dir);
    ASSERT_GE(files.size(), 4u);
    std::string list;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], frame_name(static_cast<int>(i)));
        EXPECT_EQ(read_file(dir.file(files[i])).size(), kFrameBytes) << files[i];
        list += files[i] + "\n";
    }
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), list);
    EXPECT_EQ(run->lines().size(), files.size());
}

}  // namespace
