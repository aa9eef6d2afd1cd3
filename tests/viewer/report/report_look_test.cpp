// The look keys on real frames under Xvfb: the report look's picture, the window size and its
// proportions in both looks, automatic framing, the static motion, and refused values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "colour_map.h"
#include "layout.h"
#include "model_files.h"
#include "run.h"

namespace {

const int kWait = 30000;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixel(const Bitmap& bmp, int x, int y) {
    Rgb p;
    bmp.rgb(x, y, &p.r, &p.g, &p.b);
    return p;
}

// The bounding box of the pixels unlike the background in the columns from 0 to width - 1 and
// the rows from 0 to height - 1 (all rows when height is 0).
struct Extent {
    int left = -1, right = -1, bottom = -1, top = -1;
    bool empty() const { return left < 0; }
    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
};

Extent extent_unlike(const Bitmap& bmp, Rgb background, int width, int height = 0) {
    Extent e;
    for (int y = 0; y < (height > 0 ? height : bmp.height); ++y)
        for (int x = 0; x < width; ++x) {
            if (pixel(bmp, x, y) == background) continue;
            if (e.empty()) e.left = e.right = x, e.bottom = e.top = y;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.bottom = std::min(e.bottom, y);
            e.top = std::max(e.top, y);
        }
    return e;
}

bool hot(Rgb p) { return p.r > 180 && p.g > 180 && p.b < 80; }
bool cold(Rgb p) { return p.r < 100 && p.g < 50 && p.b > 60; }
bool dark(Rgb p) { return p.r < 70 && p.g < 70 && p.b < 70; }

// The plain look's lit black fill.
const Rgb kPlainFill = {61, 61, 61};

// A strip along x from 0 to length, one face per unit, whose after shape is displaced along
// axis by slope times x (the cantilever's root at x = 0).
std::vector<Face> strip(int length, double slope = 0, int axis = 2) {
    std::vector<Face> faces;
    for (int i = 0; i < length; ++i) {
        Face f = {{double(i), 0, 0}, {double(i + 1), 0, 0}, {double(i + 1), 1, 0}, {double(i), 1, 0}};
        for (Corner& c : f) c[axis] += slope * c[0];
        faces.push_back(f);
    }
    return faces;
}

// A grid of n x n faces over the unit square, moved by (dx, dy, dz), scaled by size around
// (cx, cy, cz).
std::vector<Face> grid(int n, double size = 1, double cx = 0, double cy = 0, double cz = 0, double dy = 0) {
    std::vector<Face> faces;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            auto at = [&](int a, int b) {
                return Corner{cx + size * (double(a) / n - 0.5), cy + size * (double(b) / n - 0.5 + dy), cz};
            };
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return faces;
}

class LookTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (XServer::instance().display().empty()) GTEST_SKIP() << "Xvfb could not start";
    }

    // Runs the viewer on the two models with the settings lines extra until it has captured
    // frames (pressing keys after the first capture), quits it and returns the frames.
    std::vector<Bitmap> capture(const TempDir& dir, const std::vector<Face>& before, const std::vector<Face>& after,
                                const std::string& extra, size_t frames, const std::vector<std::string>& keys = {},
                                const std::vector<std::string>& options = {}, const std::string& err_file = "") {
        write_dxf(dir.file("before.dxf"), before);
        write_dxf(dir.file("after.dxf"), after);
        const std::string settings = dir.file("view.conf");
        write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\naviout on\n"
                             "avi_start 0\navi_end 1000\n" + extra);
        std::vector<std::string> args = {settings};
        args.insert(args.end(), options.begin(), options.end());
        ViewerRun run(QUILMAR_EXE, args, dir.path(), err_file);
        const std::string window = run.wait_window(settings, kWait);
        EXPECT_FALSE(window.empty()) << run.output();
        if (!keys.empty()) {
            EXPECT_TRUE(run.wait_lines(1, kWait));
            run.keys(window, keys);
        }
        EXPECT_TRUE(run.wait_lines(frames, kWait)) << run.output();
        run.keys(window, {"q"});
        EXPECT_EQ(run.wait_exit(kWait), 0);
        std::vector<Bitmap> shots;
        for (size_t i = 0; i < frames; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "%05zuscreenshot.bmp", i);
            shots.push_back(read_bitmap(dir.file(name)));
            EXPECT_TRUE(shots.back().ok) << name;
        }
        return shots;
    }
};

// The title's band: the rows above the model, across the model's columns.
std::string title_band(const Bitmap& f) {
    std::string band;
    for (int y = f.height - 40; y < f.height; ++y)
        for (int x = 0; x < f.width * 3 / 4; ++x) {
            const Rgb p = pixel(f, x, y);
            band += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
        }
    return band;
}

int dark_pixels(const std::string& band) {
    int ink = 0;
    for (size_t i = 0; i + 2 < band.size(); i += 3)
        ink += dark({static_cast<unsigned char>(band[i]), static_cast<unsigned char>(band[i + 1]),
                     static_cast<unsigned char>(band[i + 2])});
    return ink;
}

// Titles in Japanese, Chinese, Greek, Cyrillic and Hebrew are drawn in their own letters, not as
// the question marks of the Latin-1 atlas; a character no font has is named on standard error.
TEST_F(LookTest, TitlesInAnyScriptShowTheirOwnLetters) {
    const std::string look = "look report\nwindow 480x300\nscale automatic\ndeltap automatic\n";
    TempDir marks;
    const std::string questions = title_band(capture(marks, strip(10), strip(10, 0.01), look + "title ????\n", 1)[0]);
    std::vector<std::string> seen;
    for (const char* title : {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x9b\xb2",  // Japanese
                              "\xe4\xb8\xad\xe6\x96\x87\xe6\xa0\x87\xe9\xa2\x98",  // Chinese
                              "\xce\x95\xce\xbb\xce\xbb\xce\xac",                      // Greek
                              "\xd0\x9f\xd0\xbb\xd0\xb0\xd1\x81",                      // Cyrillic
                              "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"}) {                   // Hebrew
        TempDir dir;
        const std::string band =
            title_band(capture(dir, strip(10), strip(10, 0.01), look + "title " + title + "\n", 1, {}, {},
                               dir.file("viewer.err"))[0]);
        EXPECT_GT(dark_pixels(band), 20) << title;
        EXPECT_NE(band, questions) << title;
        for (const std::string& other : seen) EXPECT_NE(band, other) << title;
        seen.push_back(band);
        EXPECT_EQ(read_file(dir.file("viewer.err")).find("no installed font"), std::string::npos) << title;
    }
    TempDir dir;
    capture(dir, strip(10), strip(10, 0.01), look + "title Plate \xcd\xb8\n", 1, {}, {}, dir.file("viewer.err"));
    EXPECT_NE(read_file(dir.file("viewer.err"))
                  .find("quilmar: no installed font covers U+0378 (\xcd\xb8) of the title; it shows as an empty box\n"),
              std::string::npos)
        << read_file(dir.file("viewer.err"));
}

// A cantilever strip seen from the front: its tip moves most, so it takes the map's hot end.
TEST_F(LookTest, ReportFramesHaveTheWindowSizeOneBackgroundAColourBarAndTheTipHot) {
    TempDir dir;
    const auto frames = capture(dir, strip(10), strip(10, 0.01),
                                "look report\nwindow 640x360\nscale automatic\ndeltap automatic\n"
                                "title \"Cantilever, mode 1\"\n",
                                6);
    ASSERT_EQ(frames.size(), 6u);
    const Rgb background = pixel(frames[0], 1, 1);
    EXPECT_GT(background.r, 200);
    for (const Bitmap& f : frames) {
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, 360);
        for (auto [x, y] : {std::pair{1, 1}, {638, 1}, {1, 358}, {638, 358}, {320, 2}})
            EXPECT_EQ(pixel(f, x, y), background) << x << "," << y;
    }
    const Bitmap& f = frames[3];
    const ReportLayout layout = report_layout(640, 360, true);
    const Extent model = extent_unlike(f, background, layout.model_width, layout.model_height);
    ASSERT_FALSE(model.empty());
    const int row = (model.bottom + model.top) / 2;
    const int root = model.left + model.width() * 3 / 100, tip = model.left + model.width() * 97 / 100;
    EXPECT_TRUE(cold(pixel(f, root, row))) << pixel(f, root, row).r << " " << pixel(f, root, row).b;
    EXPECT_TRUE(hot(pixel(f, tip, row))) << pixel(f, tip, row).r << " " << pixel(f, tip, row).b;

    // A column of the panel runs from the cold end at the bottom to the hot end at the top.
    bool bar = false;
    for (int x = layout.model_width; x < 640 && !bar; ++x)
        bar = cold(pixel(f, x, 360 * 44 / 100)) && hot(pixel(f, x, 360 * 80 / 100));
    EXPECT_TRUE(bar);
    // The title's ink in the top band.
    int ink = 0;
    for (int y = 330; y < 360; ++y)
        for (int x = 0; x < 640; ++x) ink += dark(pixel(f, x, y));
    EXPECT_GT(ink, 50);
}

// Runs of the middle row inside the model darker than 0.6 of its brightest pixel: the edges.
int edge_runs(const Bitmap& f, Rgb background) {
    const Extent model = extent_unlike(f, background, report_layout(f.width, f.height, false).model_width);
    if (model.empty()) return 0;
    // Across the middle of the second row of faces, clear of the edges along x.
    const int row = model.bottom + model.height() * 3 / 8;
    auto brightness = [&](int x) {
        const Rgb p = pixel(f, x, row);
        return p.r + p.g + p.b;
    };
    int brightest = 0;
    for (int x = model.left + 2; x <= model.right - 2; ++x) brightest = std::max(brightest, brightness(x));
    int runs = 0;
    bool in_run = false;
    for (int x = model.left + 2; x <= model.right - 2; ++x) {
        const bool d = brightness(x) < 0.6 * brightest;
        runs += d && !in_run;
        in_run = d;
    }
    return runs;
}

// Turned almost edge-on, the grid's faces catch little light; its edges are still drawn, until
// the edge key turns them off.
TEST_F(LookTest, EdgesShowOnFacesTurnedAwayFromTheLightAndTheEdgeKeyHidesThem) {
    TempDir dir;
    const std::string extra = "look report\nwindow 400x400\nscale automatic\nangle_y 70\n";
    const auto frames = capture(dir, grid(4), grid(4, 1, 0, 0, 0, 0.05), extra, 3);
    ASSERT_EQ(frames.size(), 3u);
    const Rgb background = pixel(frames[2], 1, 1);
    EXPECT_EQ(edge_runs(frames[2], background), 3);

    TempDir hidden;
    const auto without = capture(hidden, grid(4), grid(4, 1, 0, 0, 0, 0.05), extra, 6, {"b"});
    EXPECT_EQ(edge_runs(without.back(), background), 0);
}

// A square plate, in a window twice as wide as high, stays square in either look.
TEST_F(LookTest, AWideWindowDoesNotStretchASquarePlate) {
    for (const char* look : {"plain", "report"}) {
        TempDir dir;
        const auto frames = capture(dir, grid(2), grid(2), std::string("look ") + look + "\nwindow 400x200\n", 3);
        ASSERT_EQ(frames.size(), 3u);
        const Bitmap& f = frames[2];
        EXPECT_EQ(f.width, 400);
        EXPECT_EQ(f.height, 200);
        const bool plain = std::string(look) == "plain";
        const Extent e = extent_unlike(f, pixel(f, 1, 1), plain ? 400 : report_layout(400, 200, false).model_width);
        ASSERT_FALSE(e.empty()) << look;
        EXPECT_NEAR(e.width(), e.height(), 3) << look;
        // The shorter side spans what 300 x 300 spans: the unit square is 1/2.4 of it.
        if (plain) {
            EXPECT_NEAR(e.height(), 200 / 2.4, 3);
        }
    }
}

// The window key sets the size only where the command line leaves it.
TEST_F(LookTest, GeometryOnTheCommandLineOverridesTheWindowKey) {
    for (const char* look : {"plain", "report"}) {
        TempDir dir;
        const auto frames = capture(dir, grid(2), grid(2), std::string("look ") + look + "\nwindow 640x360\n", 2, {},
                                    {"-geometry", "200x150"});
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].width, 200) << look;
        EXPECT_EQ(frames[1].height, 150) << look;
    }
}

struct FramingCase {
    const char* name;
    double size, x, y, z;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class AutomaticScale : public LookTest, public ::testing::WithParamInterface<FramingCase> {};

// The grid, displaced by a tenth of its size, and seen at an angle: whole, large, and centred.
TEST_P(AutomaticScale, ShowsTheWholeModelLargeInTheFrame) {
    const FramingCase& c = GetParam();
    for (const char* look : {"plain", "report"}) {
        TempDir dir;
        const auto frames = capture(dir, grid(3, c.size, c.x, c.y, c.z), grid(3, c.size, c.x, c.y, c.z, 0.1),
                                    std::string("look ") + look + "\nwindow 320x240\nscale automatic\nangle_x -30\n", 8);
        ASSERT_EQ(frames.size(), 8u);
        const bool plain = std::string(look) == "plain";
        const int area = plain ? 320 : report_layout(320, 240, false).model_width;
        // The plain look's first two frames have the first clear's dark blue.
        for (size_t i = plain ? 2 : 0; i < frames.size(); ++i) {
            const Bitmap& f = frames[i];
            const Rgb background = plain ? Rgb{0, 0, 0} : pixel(f, 1, 1);
            const Extent e = extent_unlike(f, background, area);
            ASSERT_FALSE(e.empty()) << look << " frame " << i;
            EXPECT_GT(e.left, 2) << look;
            EXPECT_LT(e.right, area - 3) << look;
            EXPECT_GT(e.bottom, 2) << look;
            EXPECT_LT(e.top, 237) << look;
            EXPECT_GT(e.height(), 240 / 2) << look << " frame " << i;
            if (plain) {
                EXPECT_TRUE(pixel(f, (e.left + e.right) / 2, (e.bottom + e.top) / 2) == kPlainFill);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AutomaticScale,
                         ::testing::Values(FramingCase{"OneMillimetre", 0.001, 0, 0, 0},
                                           FramingCase{"HundredKilometres", 1e5, 0, 0, 0},
                                           FramingCase{"FarFromTheOrigin", 0.001, 5e6, -5e6, 5e6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lowest row of the plain look's fill.
int lowest_fill_row(const Bitmap& f) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (pixel(f, x, y) == kPlainFill) return y;
    return -1;
}

// The square's deformed shape lies 0.5 higher: the swing also takes it 0.5 lower, the static
// motion never below where it starts, and it still reaches the deformed shape.
TEST_F(LookTest, StaticMotionNeverPassesTheUndeformedShape) {
    TempDir swing_dir, static_dir;
    const auto swing = capture(swing_dir, {unit_square()}, {unit_square(0, 0.5)}, "", 13);
    const auto still = capture(static_dir, {unit_square()}, {unit_square(0, 0.5)}, "motion static\n", 13);
    ASSERT_EQ(swing.size(), 13u);
    ASSERT_EQ(still.size(), 13u);
    const int rest = lowest_fill_row(still[0]);
    ASSERT_GT(rest, 0);
    int swing_low = rest, still_low = rest, still_high = rest;
    for (size_t i = 0; i < 13; ++i) {
        swing_low = std::min(swing_low, lowest_fill_row(swing[i]));
        still_low = std::min(still_low, lowest_fill_row(still[i]));
        still_high = std::max(still_high, lowest_fill_row(still[i]));
    }
    const double half_square = 300 / 2.4 / 2;
    EXPECT_NEAR(swing_low, rest - half_square, 3);
    EXPECT_GE(still_low, rest);
    EXPECT_NEAR(still_high, rest + half_square, 3);
}

bool grey(Rgb p) { return std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3; }

// Two models of one shape: nothing moves, so the panel holds no colour bar.
TEST_F(LookTest, AModelThatDoesNotMoveShowsNoColourBar) {
    TempDir dir;
    const auto frames = capture(dir, strip(10), strip(10), "look report\nwindow 640x360\nscale automatic\n", 2);
    ASSERT_EQ(frames.size(), 2u);
    const Bitmap& f = frames[1];
    const Rgb background = pixel(f, 1, 1);
    const ReportLayout layout = report_layout(640, 360, false);
    ASSERT_FALSE(extent_unlike(f, background, layout.model_width, layout.model_height).empty());
    int marked = 0;
    for (int y = 360 * 42 / 100; y <= 360 * 82 / 100; ++y)
        for (int x = layout.model_width; x < 640; ++x) marked += !(pixel(f, x, y) == background);
    EXPECT_EQ(marked, 0);
    // Nor is the model painted the map's lowest colour, which no bar would explain: it is grey.
    const Extent e = extent_unlike(f, background, layout.model_width, layout.model_height);
    EXPECT_TRUE(grey(pixel(f, e.left + (e.right - e.left) * 55 / 100, (e.bottom + e.top) / 2)));  // a face, not an edge
}

// A flat strip that does not move: without the turntable every frame's model is the same still;
// with it the view turns about the vertical, so the strip narrows as the cosine of the phase
// and keeps its height.
TEST_F(LookTest, TheTurntableTurnsAStillModelAboutTheVerticalOnceACycle) {
    const std::string look = "look report\nwindow 640x360\nscale automatic\n";
    const ReportLayout layout = report_layout(640, 360, false);
    TempDir still_dir, turning_dir;
    const auto still = capture(still_dir, strip(10), strip(10), look, 3);
    const auto turning = capture(turning_dir, strip(10), strip(10), look + "turntable on\n", 3);
    ASSERT_EQ(still.size(), 3u);
    ASSERT_EQ(turning.size(), 3u);
    const Rgb background = pixel(still[0], 1, 1);
    const Extent still_first = extent_unlike(still[0], background, layout.model_width, layout.model_height);
    const Extent still_last = extent_unlike(still[2], background, layout.model_width, layout.model_height);
    const Extent first = extent_unlike(turning[0], background, layout.model_width, layout.model_height);
    const Extent last = extent_unlike(turning[2], background, layout.model_width, layout.model_height);
    ASSERT_FALSE(still_first.empty() || first.empty() || last.empty());
    EXPECT_EQ(still_first.width(), still_last.width());
    EXPECT_EQ(still_first.height(), still_last.height());
    // The first frame is at phase 0, the third two ticks of a twelfth of the cycle later: 60 degrees.
    EXPECT_EQ(first.width(), still_first.width());
    EXPECT_NEAR(last.width(), first.width() * 0.5, first.width() * 0.08);
    EXPECT_NEAR(last.height(), first.height(), 3);
}

// The values file of grid(2)'s four faces: a value per corner from its x, and the edge bits of each face.
void write_values(const std::string& path, double (*value)(double x), const int edges[4], int faces = 4) {
    std::string text = "quilmar values 1\nquantity stress SXX\nunit MPa\nrange automatic\nfaces " +
                       std::to_string(faces) + "\n";
    int k = 0;
    for (const Face& f : grid(2)) {
        char line[160];
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %d\n", value(f[0][0]), value(f[1][0]), value(f[2][0]),
                      value(f[3][0]), edges[k++]);
        text += line;
    }
    write_file(path, text);
}

const int kAllEdges[4] = {15, 15, 15, 15};

// Values from -5 to 3 across the square: blue to red through the map's grey, which sits where the
// value is zero, on the model and in the middle of the bar alike.
TEST_F(LookTest, ValuesOfBothSignsTakeADivergingMapWhoseMiddleIsZero) {
    TempDir dir;
    write_values(dir.file("values.txt"), [](double x) { return 8 * x - 1; }, kAllEdges);
    const auto frames = capture(dir, grid(2), grid(2), "look report\nwindow 400x300\ncolour_by values.txt\n", 1);
    ASSERT_EQ(frames.size(), 1u);
    const Bitmap& f = frames[0];
    const ReportLayout layout = report_layout(400, 300, false);
    // Below the bar's heading, which may reach over the model's area.
    const Extent model = extent_unlike(f, pixel(f, 1, 1), layout.model_width, 300 * 80 / 100);
    ASSERT_FALSE(model.empty());
    const int row = model.bottom + model.height() * 3 / 4;
    auto at = [&](double x) { return pixel(f, model.left + static_cast<int>(std::lround((x + 0.5) * model.width())), row); };
    const Rgb zero = at(0.125), negative = at(-0.4), positive = at(0.45);
    EXPECT_TRUE(grey(zero)) << zero.r << " " << zero.g << " " << zero.b;
    EXPECT_GT(zero.r, 180);
    EXPECT_GT(negative.b, negative.r + 60);
    EXPECT_GT(positive.r, positive.b + 60);
    // The bar: blue at its bottom, red at its top, the map's middle grey half way up.
    int column = -1;
    for (int x = layout.model_width; x < 400 && column < 0; ++x)
        if (pixel(f, x, 300 * 43 / 100).b > pixel(f, x, 300 * 43 / 100).r + 60 &&
            pixel(f, x, 300 * 81 / 100).r > pixel(f, x, 300 * 81 / 100).b + 60)
            column = x + 2;
    ASSERT_GE(column, 0);
    const Rgb middle = pixel(f, column, 300 * 62 / 100);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((&middle.r)[k], kDivergingMiddle[k], 3) << k << " at " << column;
}

// Four faces that split one element face: only the element's own edges are drawn, not the lines
// between the parts; without values every side is an edge.
TEST_F(LookTest, ValuesDrawOnlyTheElementEdgesTheyName) {
    const int outer[4] = {0b1001, 0b1100, 0b0011, 0b0110};
    TempDir with, without;
    write_values(with.file("values.txt"), [](double) { return 1.0; }, outer);
    const std::string extra = "look report\nwindow 400x300\n";
    const auto coloured = capture(with, grid(2), grid(2), extra + "colour_by values.txt\n", 1);
    const auto plain = capture(without, grid(2), grid(2), extra, 1);
    ASSERT_EQ(coloured.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    const ReportLayout layout = report_layout(400, 300, false);
    for (const Bitmap* f : {&coloured[0], &plain[0]}) {
        const Extent model = extent_unlike(*f, pixel(*f, 1, 1), layout.model_width, 300 * 80 / 100);
        ASSERT_FALSE(model.empty());
        const int row = model.bottom + model.height() * 3 / 4, middle = (model.left + model.right) / 2;
        auto light = [&](int x) {
            const Rgb p = pixel(*f, x, row);
            return p.r + p.g + p.b;
        };
        int darkest = 765, left_darkest = 765;
        for (int x = middle - 2; x <= middle + 2; ++x) darkest = std::min(darkest, light(x));
        for (int x = model.left; x <= model.left + 3; ++x) left_darkest = std::min(left_darkest, light(x));
        const int fill = light(model.left + model.width() / 4);
        if (f == &coloured[0]) {
            EXPECT_LT(left_darkest, fill - 50);  // the element's own edge
            EXPECT_GE(darkest, fill - 6);
        } else {
            EXPECT_LT(darkest, fill - 50);
        }
    }
}

// Faces a few pixels wide: their edges fade, so the model shows the map's colour, not the edges'
// dark; with a few large faces the edges stay dark.
TEST_F(LookTest, EdgesOfAFineMeshFadeSoTheColoursStayReadable) {
    auto mean_light = [&](int n) {
        TempDir dir;
        std::string text = "quilmar values 1\nquantity q\nunit\nrange automatic\nfaces " + std::to_string(n * n) + "\n";
        for (int i = 0; i < n * n; ++i) text += "1 1 1 1 15\n";
        write_file(dir.file("values.txt"), text);
        const auto frames = capture(dir, grid(n), grid(n), "look report\nwindow 400x300\ncolour_by values.txt\n", 1);
        EXPECT_EQ(frames.size(), 1u);
        if (frames.empty()) return 0.0;
        const Bitmap& f = frames[0];
        const Extent model = extent_unlike(f, pixel(f, 1, 1), report_layout(400, 300, false).model_width, 300 * 80 / 100);
        double sum = 0;
        int count = 0;
        for (int y = model.bottom + 3; y < model.top - 3; ++y)
            for (int x = model.left + 3; x < model.right - 3; ++x, ++count) {
                const Rgb p = pixel(f, x, y);
                sum += p.r + p.g + p.b;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double coarse = mean_light(2), fine = mean_light(64);
    // The middle of the map lit: about (33, 145, 140) times 0.93.
    EXPECT_GT(coarse, 250);
    EXPECT_GT(fine, 0.8 * coarse);
}

// A values file written for another model stops the report look before it draws.
TEST_F(LookTest, AValuesFileOfAnotherModelStopsTheStart) {
    TempDir dir;
    write_values(dir.file("values.txt"), [](double x) { return x; }, kAllEdges, 3);
    write_dxf(dir.file("before.dxf"), grid(2));
    write_dxf(dir.file("after.dxf"), grid(2));
    write_file(dir.file("view.conf"), "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\nlook report\n"
                                      "colour_by values.txt\n");
    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY=" + XServer::instance().display()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quilmar: the report look cannot start: values.txt line 5: it holds 3 faces, the model 4: it "
                         "belongs to another model\n"),
              std::string::npos)
        << r.err;
}

// With ghost on, the undeformed place the deformed square has left shows faintly.
TEST_F(LookTest, GhostShowsTheUndeformedShapeFaintly) {
    const std::string extra = "look report\nwindow 300x300\nmotion static\n";
    TempDir with, without;
    const auto ghost = capture(with, {unit_square()}, {unit_square(0, 0.8)}, extra + "ghost on\n", 7);
    const auto bare = capture(without, {unit_square()}, {unit_square(0, 0.8)}, extra, 7);
    // Frame 6 shows the factor 1: the deformed square has left the lower part of the undeformed
    // one, rows 103 to 177 of the model's area.
    const Rgb background = pixel(bare[6], 1, 1);
    const int x = report_layout(300, 300, false).model_width / 2, y = 130;
    EXPECT_EQ(pixel(bare[6], x, y), background);
    const Rgb faint = pixel(ghost[6], x, y);
    EXPECT_FALSE(faint == background);
    EXPECT_GT(faint.r, 150);
}

// A capture reads the frame the window shows, pixel for pixel (a still model, every frame alike).
TEST_F(LookTest, CapturedReportFrameEqualsTheFrameShown) {
    TempDir dir;
    write_dxf(dir.file("before.dxf"), grid(3));
    write_dxf(dir.file("after.dxf"), grid(3));
    const std::string settings = dir.file("view.conf");
    // A long period keeps the phase label at 0 degrees for the first 14 seconds.
    write_file(settings, "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 10000\nlook report\nwindow 320x240\n"
                         "scale automatic\nangle_x -30\ntitle Still\naviout on\navi_start 0\navi_end 1000\n");
    ViewerRun run(QUILMAR_EXE, {settings}, dir.path());
    const std::string window = run.wait_window(settings, kWait);
    ASSERT_FALSE(window.empty());
    // Without a window manager the window sits at (-1, -1), one pixel off the screen.
    run_tool({"xdotool", "windowmove", window, "10", "10"}, 10000);
    ASSERT_TRUE(run.wait_lines(4, kWait));
    const std::string shot = dir.file("shown.bmp");
    int status = -1;
    run_tool({"import", "-window", window, "-type", "TrueColor", "BMP3:" + shot}, 20000, &status);
    ASSERT_EQ(status, 0);
    run.keys(window, {"q"});
    ASSERT_EQ(run.wait_exit(kWait), 0);
    const Bitmap shown = read_bitmap(shot), captured = read_bitmap(dir.file("00003screenshot.bmp"));
    ASSERT_TRUE(shown.ok && captured.ok);
    ASSERT_EQ(shown.width, captured.width);
    ASSERT_EQ(shown.height, captured.height);
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) differing += !(pixel(shown, x, y) == pixel(captured, x, y));
    EXPECT_EQ(differing, 0);
}

// The plain look chosen by name draws what the file without the key draws, byte for byte.
TEST_F(LookTest, LookPlainByNameIsTheSpecifiedDrawing) {
    TempDir named, unnamed;
    const auto with = capture(named, {unit_square()}, {unit_square(0.5)}, "look plain\nangle_x 20\n", 4);
    const auto without = capture(unnamed, {unit_square()}, {unit_square(0.5)}, "angle_x 20\n", 4);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(with[i].bytes == without[i].bytes) << i;
}

struct RefusedCase {
    const char* name;
    const char* line;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedLookValue : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLookValue, StopsTheStartWithStatusOneAndALineOnStandardError) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    write_dxf(dir.file("before.dxf"), {unit_square()});
    write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
    write_file(dir.file("view.conf"), std::string("dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n") +
                                          c.line + "\n");
    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(file_exists(dir.file("quilmar_middlefile.dat")));
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedLookValue,
    ::testing::Values(
        RefusedCase{"Look", "look fancy", "quilmar: view.conf line 4: key look does not take the value 'fancy' (plain or report)\n"},
        RefusedCase{"Window", "window 1280",
                    "quilmar: view.conf line 4: key window does not take the value '1280' (WIDTHxHEIGHT, each side 16 to "
                    "8192 pixels)\n"},
        RefusedCase{"Motion", "motion back", "quilmar: view.conf line 4: key motion does not take the value 'back' (swing or "
                                             "static)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
