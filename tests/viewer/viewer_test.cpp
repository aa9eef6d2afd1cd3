// The real viewer under Xvfb: frames it captures, the list it writes, its keys and its endings.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;

struct Frame {
    Bitmap bmp;
    int r(int x, int y) const { return channel(x, y, 0); }
    int g(int x, int y) const { return channel(x, y, 1); }
    int b(int x, int y) const { return channel(x, y, 2); }
    int channel(int x, int y, int c) const {
        int rgb[3];
        bmp.rgb(x, y, &rgb[0], &rgb[1], &rgb[2]);
        return rgb[c];
    }
    // The lit "black" of a filled face: the ambient light only.
    bool is_fill(int x, int y) const { return r(x, y) == 61 && g(x, y) == 61 && b(x, y) == 61; }
    bool is_black(int x, int y) const { return r(x, y) == 0 && g(x, y) == 0 && b(x, y) == 0; }
    // Columns of row y holding the fill, as [first, last]; (-1, -1) when none.
    std::pair<int, int> fill_span(int y) const {
        int first = -1, last = -1;
        for (int x = 0; x < bmp.width; ++x) {
            if (!is_fill(x, y)) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
};

Frame frame(const TempDir& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%05dscreenshot.bmp", number);
    return Frame{read_bitmap(dir.file(name))};
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    }

    // Writes the two model files and a settings file whose path (also the window title) is
    // returned; extra holds further settings lines.
    std::string setup(const std::vector<Face>& before, const std::vector<Face>& after,
                      const std::string& extra) {
        write_dxf(dir.file("before.dxf"), before);
        write_dxf(dir.file("after.dxf"), after);
        std::string path = dir.file("view.conf");
        write_file(path, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n" + extra);
        return path;
    }

    // Runs the viewer until it has printed lines, then quits it with q; returns the status.
    int run_until_lines(const std::string& settings, size_t lines, ViewerRun** keep = nullptr) {
        EXPECT_TRUE(open(settings)) << run->output();
        EXPECT_TRUE(run->wait_lines(lines, kWait)) << run->output();
        if (keep) *keep = run.get();
        return quit();
    }

    // Starts the viewer on settings in dir and waits for its window; false when none came.
    bool open(const std::string& settings) {
        run = std::make_unique<ViewerRun>(QUILMAR_EXE, std::vector<std::string>{settings}, dir.path());
        window = run->wait_window(settings, kWait);
        return !window.empty();
    }

    // Quits with q and returns the status.
    int quit() {
        run->keys(window, {"q"});
        return run->wait_exit(kWait);
    }

    TempDir dir;
    std::unique_ptr<ViewerRun> run;
    std::string window;
};

TEST_F(ViewerTest, CapturesElevenFramesInTheFirstSecondAndListsThem) {
    std::string settings =
        setup({unit_square()}, {unit_square(0.5)}, "aviout on\navi_start 0\navi_end 1\n");
    ASSERT_TRUE(open(settings));
    ASSERT_TRUE(run->wait_lines(11, kWait)) << run->output();
    // The clock is exactly 1 at tick 12, which is outside the window: give it time to pass.
    ASSERT_TRUE(run->wait_lines(11, 0));
    for (int i = 0; i < 50 && !file_exists(dir.file("00011screenshot.bmp")); ++i)
        usleep(20000);
    ASSERT_EQ(quit(), 0);

    std::vector<std::string> lines = run->lines();
    ASSERT_EQ(lines.size(), 11u) << run->output();
    EXPECT_EQ(lines[0], "0.000000 0.083333 1.000000");
    EXPECT_EQ(lines[10], "0.000000 0.916667 1.000000");
    std::string list;
    for (int i = 0; i < 11; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05dscreenshot.bmp", i);
        list += std::string(name) + "\n";
        Bitmap bmp = read_bitmap(dir.file(name));
        ASSERT_TRUE(bmp.ok) << name;
        EXPECT_EQ(bmp.width, 300);
        EXPECT_EQ(bmp.height, 300);
        EXPECT_EQ(bmp.file_size, 54u + 900u * 300u);
        EXPECT_EQ(bmp.bytes.size(), 54u + 900u * 300u);
    }
    EXPECT_FALSE(file_exists(dir.file("00011screenshot.bmp")));
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), list);

    const std::string& h = read_bitmap(dir.file("00000screenshot.bmp")).bytes;
    const unsigned char expected_header[54] = {
        'B', 'M', 0xe6, 0x1e, 0x04, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x2c, 1, 0, 0,
        0x2c, 1, 0, 0, 1, 0, 24, 0};
    EXPECT_EQ(h.substr(0, 54), std::string(reinterpret_cast<const char*>(expected_header), 54));
}

TEST_F(ViewerTest, CaptureOffSavesNothingAndLeavesAnEmptyList) {
    std::string settings =
        setup({unit_square()}, {unit_square(0.5)}, "aviout off\navi_start 0\navi_end 100\n");
    write_file(dir.file("bitmapfilelist.lst"), "old.bmp\n");
    ASSERT_TRUE(open(settings));
    usleep(600000);
    ASSERT_EQ(quit(), 0);
    EXPECT_EQ(run->output(), "");
    EXPECT_FALSE(file_exists(dir.file("00000screenshot.bmp")));
    EXPECT_TRUE(file_exists(dir.file("bitmapfilelist.lst")));
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "");
}

TEST_F(ViewerTest, TerminationSignalEndsWithItsStatusAndWritesTheList) {
    std::string settings =
        setup({unit_square()}, {unit_square(0.5)}, "aviout on\navi_start 0\navi_end 1000\n");
    run = std::make_unique<ViewerRun>(QUILMAR_EXE, std::vector<std::string>{settings}, dir.path());
    ASSERT_TRUE(run->wait_lines(3, kWait)) << run->output();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait_exit(kWait), 143);
    size_t captured = run->lines().size();
    std::string list = read_file(dir.file("bitmapfilelist.lst"));
    std::string expected;
    for (size_t i = 0; i < captured; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "%05zuscreenshot.bmp", i);
        expected += std::string(name) + "\n";
        EXPECT_TRUE(file_exists(dir.file(name))) << name;
    }
    EXPECT_EQ(list, expected);
}

// The square of side 1, centred: the orthographic box of width 2.4 maps it onto 125 of the
// 300 pixels, from column 87.5 to 212.5.
// Tick 1 captures before any display pass and tick 2 the first one, both on the first clear's
// dark blue; later frames are black.
TEST_F(ViewerTest, DrawsTheLitFillInsideTheGreenOutlineOnBlackAfterTheFirstFrame) {
    std::string settings = setup({unit_square()}, {unit_square()},
                                 "aviout on\navi_start 0\navi_end 0.3\n");
    ASSERT_EQ(run_until_lines(settings, 3), 0);
    Frame first = frame(dir, 0), shown_first = frame(dir, 1), later = frame(dir, 2);
    ASSERT_TRUE(first.bmp.ok && shown_first.bmp.ok && later.bmp.ok);
    EXPECT_TRUE(first.bmp.bytes == shown_first.bmp.bytes);
    EXPECT_EQ(first.b(10, 10), 51);
    EXPECT_EQ(first.r(10, 10) + first.g(10, 10), 0);
    EXPECT_TRUE(later.is_black(10, 10));
    EXPECT_TRUE(later.is_fill(150, 150));
    auto span = later.fill_span(150);
    EXPECT_NEAR(span.first, 88, 2);
    EXPECT_NEAR(span.second, 212, 2);
    // The outline: green over the ambient grey, just outside the fill.
    int x = span.first - 1;
    EXPECT_GT(later.g(x, 150), later.r(x, 150)) << x;
    EXPECT_EQ(later.r(x, 150), 61);
}

TEST_F(ViewerTest, ScaleTwoDoublesTheSquareAndAngleZTurnsIt) {
    std::string settings = setup({unit_square()}, {unit_square()},
                                 "scale 2\naviout on\navi_start 0\navi_end 0.3\n");
    ASSERT_EQ(run_until_lines(settings, 3), 0);
    auto span = frame(dir, 2).fill_span(150);
    EXPECT_NEAR(span.first, 25, 2);
    EXPECT_NEAR(span.second, 275, 2);

    TempDir turned_dir;
    write_dxf(turned_dir.file("before.dxf"), {unit_square()});
    write_dxf(turned_dir.file("after.dxf"), {unit_square()});
    std::string turned = turned_dir.file("view.conf");
    write_file(turned, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\nangle_z 45\n"
                       "aviout on\navi_start 0\navi_end 0.3\n");
    ViewerRun r(QUILMAR_EXE, {turned}, turned_dir.path());
    std::string w = r.wait_window(turned, kWait);
    ASSERT_TRUE(r.wait_lines(3, kWait));
    r.keys(w, {"q"});
    ASSERT_EQ(r.wait_exit(kWait), 0);
    Frame diamond = frame(turned_dir, 2);
    // A diamond of half-diagonal 88 pixels: wider on its middle row, empty in the square's corner.
    auto dspan = diamond.fill_span(150);
    EXPECT_NEAR(dspan.first, 62, 3);
    EXPECT_NEAR(dspan.second, 238, 3);
    EXPECT_TRUE(diamond.is_black(205, 205));
}

// Before minus after is -0.5 in x, so the square moves right by half the factor: 62.5 pixels
// times sin(2 pi t). A saved frame shows the factor of the tick before its own.
TEST_F(ViewerTest, DisplacementSwingsTheSquareAsTheSineSays) {
    std::string settings = setup({unit_square()}, {unit_square(0.5)},
                                 "aviout on\navi_start 0\navi_end 0.4\n");
    ASSERT_EQ(run_until_lines(settings, 4), 0);
    const double factors[] = {0, 0.5, std::sqrt(3.0) / 2, 1};
    for (int i = 0; i < 4; ++i) {
        auto span = frame(dir, i).fill_span(150);
        EXPECT_NEAR(span.first, 88 + 62.5 * factors[i], 2) << "frame " << i;
    }
}

TEST_F(ViewerTest, DeltapZeroKeepsTheModelStill) {
    std::string settings = setup({unit_square()}, {unit_square(0.5)},
                                 "deltap 0\naviout on\navi_start 0\navi_end 0.5\n");
    ASSERT_EQ(run_until_lines(settings, 5), 0);
    std::string still = frame(dir, 2).bmp.bytes;
    ASSERT_FALSE(still.empty());
    EXPECT_TRUE(frame(dir, 3).bmp.bytes == still);
    EXPECT_TRUE(frame(dir, 4).bmp.bytes == still);
}

TEST_F(ViewerTest, KeysPrintTheirLinesAndUnknownKeysNothing) {
    std::string settings = setup({unit_square()}, {unit_square()}, "aviout off\n");
    ASSERT_TRUE(open(settings));
    ASSERT_TRUE(run->keys(window, {"h", "Q", "r", "x", "Left", "p", "n", "R"}));
    std::vector<std::string> presses(30, "s");
    ASSERT_TRUE(run->keys(window, presses));
    ASSERT_TRUE(run->wait_lines(31, kWait)) << run->output();
    ASSERT_EQ(quit(), 0);
    std::vector<std::string> lines = run->lines();
    ASSERT_EQ(lines.size(), 31u) << run->output();
    EXPECT_EQ(lines[0], "angle : -2.500000 0.000000 0.000000");
    EXPECT_EQ(lines[1], "positiond : 0.100000 0.000000 0.000000");
    EXPECT_EQ(lines[30], "positiond : 2.999999 0.000000 0.000000");
}

// Zoom keys multiply the base matrix; the clock's next redisplay shows them.
TEST_F(ViewerTest, ZoomKeysShowAtTheNextTick) {
    std::string settings = setup({unit_square()}, {unit_square()},
                                 "aviout on\navi_start 0\navi_end 1000\n");
    open(settings);
    ASSERT_TRUE(run->wait_lines(2, kWait));
    ASSERT_TRUE(run->keys(window, {"p", "p", "p", "p", "p"}));
    size_t after_keys = run->lines().size();
    ASSERT_TRUE(run->wait_lines(after_keys + 3, kWait));
    ASSERT_EQ(quit(), 0);
    size_t last = run->lines().size() - 1;
    auto span = frame(dir, static_cast<int>(last)).fill_span(150);
    const double half = 62.5 * std::pow(1.05f, 5);
    EXPECT_NEAR(span.first, 150 - half, 2);
    EXPECT_NEAR(span.second, 150 + half, 2);
}

// Dragging with the left button turns the view by 2.5 degrees per 5 pixels; the wheel zooms.
TEST_F(ViewerTest, LeftDragTurnsTheViewAndTheWheelZooms) {
    std::string settings = setup({unit_square()}, {unit_square()},
                                 "aviout on\navi_start 0\navi_end 1000\n");
    ASSERT_TRUE(open(settings));
    run_tool({"xdotool", "windowmove", window, "10", "10"}, 10000);
    ASSERT_TRUE(run->wait_lines(2, kWait));
    int st = -1;
    run_tool({"xdotool", "mousemove", "--window", window, "100", "100", "mousedown", "1",
              "mousemove", "--window", window, "112", "100", "mousemove", "--window", window,
              "112", "93", "mouseup", "1", "mousemove", "--window", window, "150", "150",
              "click", "4", "click", "4"},
             20000, &st);
    ASSERT_EQ(st, 0);
    auto angle_lines = [&] {
        std::vector<std::string> found;
        for (const auto& l : run->lines())
            if (l.rfind("angle : ", 0) == 0) found.push_back(l);
        return found;
    };
    for (int i = 0; i < 200 && angle_lines().size() < 3; ++i) usleep(20000);
    size_t before_quit = run->lines().size();
    ASSERT_TRUE(run->wait_lines(before_quit + 3, kWait));
    ASSERT_EQ(quit(), 0);
    // 12 pixels right: two steps about y, the 2 left over are kept; 7 up: one step back about x.
    EXPECT_EQ(angle_lines(), (std::vector<std::string>{"angle : 0.000000 2.500000 0.000000",
                                                        "angle : 0.000000 5.000000 0.000000",
                                                        "angle : -2.500000 5.000000 0.000000"}));
    int last = 0;
    for (const auto& l : run->lines()) last += l.rfind("angle : ", 0) != 0;
    Frame zoomed = frame(dir, last - 1);
    int rows = 0;
    for (int y = 0; y < 300; ++y) rows += zoomed.fill_span(y).first >= 0;
    // The turned square, twice zoomed in by 1.05, is taller than the square's 125 rows.
    EXPECT_GT(rows, 125 * 1.05 * 1.05 * std::cos(2.5 * M_PI / 180) - 3);
}

// The captured frame is drawn again before it is read; it must be the picture on screen.
TEST_F(ViewerTest, CapturedFrameEqualsTheFrameShown) {
    std::string settings = setup({unit_square(), unit_square(0.3, 0.2, 0.1)},
                                 {unit_square(), unit_square(0.3, 0.2, 0.1)},
                                 "angle_x 10\nangle_y -8\naviout on\navi_start 0\navi_end 1000\n");
    open(settings);
    // Without a window manager the window sits at (-1, -1), one pixel off the screen.
    run_tool({"xdotool", "windowmove", window, "10", "10"}, 10000);
    ASSERT_TRUE(run->wait_lines(4, kWait));
    std::string shot = dir.file("shown.bmp");
    int st = -1;
    run_tool({"import", "-window", window, "-type", "TrueColor", "BMP3:" + shot}, 20000, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(quit(), 0);
    Bitmap shown = read_bitmap(shot);
    Frame captured = frame(dir, 3);
    ASSERT_TRUE(shown.ok && captured.bmp.ok);
    ASSERT_EQ(shown.width, captured.bmp.width);
    ASSERT_EQ(shown.height, captured.bmp.height);
    int differing = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            int r, g, b;
            shown.rgb(x, y, &r, &g, &b);
            if (r != captured.r(x, y) || g != captured.g(x, y) || b != captured.b(x, y))
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
