// How the viewer stops before its window opens: each failure's line, status and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_files.h"
#include "run.h"

namespace {

// One row describes one start that must fail: StartupTest builds a fresh directory from it, runs
// the viewer there and compares what it printed and left behind with the remaining fields.
struct StartCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* settings;  // null: no settings file is written
    bool write_models;
    // Compared with the whole of standard output, so a final newline counts: the line for an
    // unreadable second model has none.
    const char* expected_out;
    // Tells how far the start got. The middle file appears between reading the first model and
    // opening the second, so it is true just for the row whose second model is missing.
    bool middle_file_written;
};

// No display is set, so a start that got through every check would stop in the window set-up.
const StartCase kCases[] = {
    {"MissingSettingsFile", nullptr, true, "can't open view.conf\n", false},
    {"CycleZero", "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\n", true,
     "cycle must not be 0\n", false},
    {"ModelBeforeNotSet", "dxf_allaxis after.dxf\ncycle 1\n", true,
     "dxf_nonallaxis is not set\n", false},
    {"ModelAfterNotSet", "dxf_nonallaxis before.dxf\ncycle 1\n", true,
     "dxf_allaxis is not set\n", false},
    {"BadAviout", "aviout ON\n", true, "`aviout ON` is NOT FOUND.\n", false},
    {"ModelBeforeUnreadable", "dxf_nonallaxis none.dxf\ndxf_allaxis after.dxf\ncycle 1\n", true,
     "dxfファイル none.dxf が読めません\n", false},
    {"ModelAfterUnreadable", "dxf_nonallaxis before.dxf\ndxf_allaxis none.dxf\ncycle 1\n", true,
     "変形後ファイルが開けません", true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartCase; without it a failing row would be shown as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it exists so that TEST_P can hand over a row through GetParam().
class StartupTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupTest, StopsWithItsLineAndStatusOneAndStillWritesTheList) {
    const StartCase& c = GetParam();
    TempDir dir;
    if (c.write_models) {
        write_dxf(dir.file("before.dxf"), {unit_square()});
        write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
    }
    // A null must not reach write_file: the missing file is the very fault that row tests.
    if (c.settings) write_file(dir.file("view.conf"), c.settings);
    // A stale entry is put in first, so the empty list expected at the end proves that the failed
    // run rewrote the file.
    write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n");
    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.expected_out);
    // Comparing both ways also catches a start that writes the middle file although an earlier
    // check should have stopped it.
    EXPECT_EQ(file_exists(dir.file("quilmar_middlefile.dat")), c.middle_file_written);
    // None of the rows has two readable models that pass the checks, so none may get as far as
    // this file; StartupWithoutDisplay covers the start that does.
    EXPECT_FALSE(file_exists(dir.file("delta.dxf")));
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, StartupTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupWithoutArgument, PrintsUsageAndEndsWithStatusOne) {
    TempDir dir;
    RunResult r = run_program(QUILMAR_EXE, {}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "usage: quilmar SETTINGSFILE\n");
}

// Help and version answer on standard output and touch no file: not even the list is rewritten.
TEST(StartupInfoOptions, HelpAndVersionAnswerAndTouchNothing) {
    for (const std::string option : {"--help", "--version"}) {
        TempDir dir;
        write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n");
        // The extra argument shows that the option answers even when something follows it, and
        // that "more" is not opened as a settings file.
        RunResult r = run_program(QUILMAR_EXE, {option, "more"}, dir.path(), 60, {"DISPLAY="});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        if (option == "--help") {
            // rfind with position 0 is a starts-with test: the help text goes on after this, while
            // the version line below is compared whole.
            EXPECT_EQ(r.out.rfind("usage: quilmar SETTINGSFILE", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\n  -geometry WxH"), std::string::npos) << r.out;
        } else {
            // The three pieces join at compile time, so QUILMAR_VERSION_TEXT must expand to a
            // string literal.
            EXPECT_EQ(r.out, "quilmar " QUILMAR_VERSION_TEXT "\n");
        }
        EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "00000screenshot.bmp\n");
        EXPECT_FALSE(file_exists(dir.file("quilmar_middlefile.dat")));
    }
}

// The counterpart of the failing table: the same kind of settings with nothing wrong passes the
// checks, writes the middle and delta files and stops just for want of a display.
TEST(StartupWithoutDisplay, PreparesTheModelThenStopsInTheWindowSetUp) {
    TempDir dir;
    write_dxf(dir.file("before.dxf"), {unit_square()});
    write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
    write_file(dir.file("view.conf"), "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n");
    RunResult r = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("failed to open display"), std::string::npos) << r.err;
    // An empty read gives an empty substr rather than an exception, so it fails as an ordinary
    // mismatch.
    EXPECT_EQ(read_file(dir.file("quilmar_middlefile.dat")).substr(0, 2), "4\n");
    EXPECT_TRUE(file_exists(dir.file("delta.dxf")));
    EXPECT_TRUE(file_exists(dir.file("delta.dat")));
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "");
}

// Scripts ask the viewer for the settings instead of reading the file themselves.
TEST(PrintSettings, PrintsEveryKeyAndTheFrameCountWithoutWindowOrFiles) {
    TempDir dir;
    // Covers a quoted name with a space, which is printed without its quotes, and two expressions,
    // which are printed as values. The keys left out show their defaults.
    write_file(dir.file("view.conf"),
               "dxf_nonallaxis before.dxf\ndxf_allaxis \"after model.dxf\"\ncycle 1\n"
               "aviout on\navi_start 1/3\navi_end 1+1\n");
    RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60,
                              {"DISPLAY="});
    EXPECT_EQ(r.status, 0);
    // The 21 frames follow from 12 ticks a second. The start is kept as 0.333333, just below tick
    // 4 at 4/12, so tick 4 counts; tick 24 sums to just below 2 and counts too. Ticks 4 to 24 make
    // 21.
    EXPECT_EQ(r.out,
              "dxf_nonallaxis before.dxf\ndxf_allaxis after model.dxf\ncycle 1\nangle_x 0\n"
              "angle_y 0\nangle_z 0\npositiond_x 0\npositiond_y 0\npositiond_z 0\ndeltap 1\n"
              "scale 1\naviout on\navi_start 0.333333\navi_end 2\ncapture_frames 21\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(file_exists(dir.file("bitmapfilelist.lst")));
    EXPECT_FALSE(file_exists(dir.file("quilmar_middlefile.dat")));
}

TEST(PrintSettings, FileErrorsKeepTheirLineAndStatusOne) {
    // The last row expects nothing on standard output: a value that cannot be evaluated is
    // reported on standard error instead.
    const struct {
        const char* settings;  // null: no settings file is written
        const char* out;
    } cases[] = {
        {nullptr, "can't open view.conf\n"},
        {"aviout ON\n", "`aviout ON` is NOT FOUND.\n"},
        {"cycle 2x3\n", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.settings) write_file(dir.file("view.conf"), c.settings);
        RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.out, c.out);
        // Unlike a normal start that fails, a failing print-out must not create the list.
        EXPECT_FALSE(file_exists(dir.file("bitmapfilelist.lst"))) << c.out;
    }
}

// A number beyond the double range stops the print-out and the run as any value the evaluator
// refuses, with its line: it never becomes 0.
TEST(PrintSettings, NumberBeyondTheDoubleRangeIsRefusedWithItsLine) {
    TempDir dir;
    // A 1 with 309 zeros is 1e309, above the largest double of about 1.8e308. It is spelled out in
    // digits because the evaluator reads no exponents.
    const std::string huge = "1" + std::string(309, '0');
    write_file(dir.file("view.conf"), "cycle 1\ndeltap " + huge + "\n");
    const std::string err = "quilmar: view.conf line 2: deltap `" + huge +
                            "` is no expression the viewer can read (decimal numbers without exponent, + - * / % "
                            "and parentheses)\n";
    // The two argument lists differ in length, so the size printed on failure tells them apart: 2
    // is the print-out, 1 the run.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--print-settings", "view.conf"},
                                                 std::vector<std::string>{"view.conf"}}) {
        RunResult r = run_program(QUILMAR_EXE, args, dir.path(), 60, {"DISPLAY="});
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
    }
}

// A title longer than a settings line is cut where a character ends, and the cut is said.
TEST(PrintSettings, LongTitleIsCutAtTheEndOfACharacter) {
    const struct {
        std::string character;
        // The largest whole number of characters that fits: 508 of two bytes make 1016, 339 of
        // three make 1017, 254 of four make 1016. In the last row 254 pairs of 3+1 bytes make
        // 1016, and the next character would need 1019. Its literal is split because "a" would
        // otherwise be read as part of the hex escape.
        size_t kept;  // of the 1017 bytes after "title " that the line holds
    } cases[] = {{"\xc3\xa9", 1016}, {"\xe6\x97\xa5", 1017}, {"\xf0\x9f\x98\x80", 1016}, {"\xe6\x97\xa5" "a", 1016}};
    for (const auto& c : cases) {
        TempDir dir;
        // Built from whole characters to at least 1200 bytes, well past the 1017 that fit, so a
        // broken character in the output could come from the viewer's cut alone.
        std::string title;
        while (title.size() < 1200) title += c.character;
        write_file(dir.file("view.conf"), "cycle 1\nlook report\ntitle " + title + "\nscale 2\n");
        RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60, {"DISPLAY="});
        EXPECT_EQ(r.status, 0) << r.err;
        // The newline straight after the kept part shows that not one byte more was kept.
        EXPECT_NE(r.out.find("\ntitle " + title.substr(0, c.kept) + "\n"), std::string::npos) << c.kept;
        EXPECT_NE(r.out.find("\nscale 2\n"), std::string::npos) << "the lines after the title still count";
        EXPECT_EQ(r.err, "quilmar: view.conf line 3: the title is longer than a settings line holds; kept its first " +
                             std::to_string(c.kept) + " bytes, cut at the end of a character\n");
    }
    // A short title that ends in a two-byte character must pass without the warning.
    TempDir dir;
    write_file(dir.file("view.conf"), "cycle 1\nlook report\ntitle caf\xc3\xa9\n");
    RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.err, "");
}

// A period that the six decimals make 0 stops a run and the print-out alike, with the line that
// set it; without a cycle line the file's name alone.
TEST(CycleOfZero, StopsTheRunAndThePrintOutWithTheLineAndTheSmallestCycle) {
    const std::string smallest = "the smallest cycle allowed is 0.000001 (seconds; a negative cycle swings "
                                 "the other way)\n";
    const struct {
        const char* cycle_lines;
        std::string err;
    } cases[] = {
        {"cycle 0.000000001\n",
         "quilmar: view.conf line 3: cycle `0.000000001` gives a period of 0, as values keep six decimals; " + smallest},
        {"cycle 1\ncycle -0.0000004 # too short\n",
         "quilmar: view.conf line 4: cycle `-0.0000004` gives a period of 0, as values keep six decimals; " + smallest},
        {"cycle 1/0\n", "quilmar: view.conf line 3: cycle `1/0` gives a period of 0, as values keep six decimals; " + smallest},
        {"", "quilmar: view.conf: cycle is not set, so the period is 0; " + smallest},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_dxf(dir.file("before.dxf"), {unit_square()});
        write_dxf(dir.file("after.dxf"), {unit_square(0.5)});
        write_file(dir.file("view.conf"), std::string("dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\n") + c.cycle_lines);
        // The print-out gives its reason on standard error alone; the run below repeats that
        // reason and adds its own line on standard output.
        RunResult printed = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60, {"DISPLAY="});
        EXPECT_EQ(printed.status, 1) << c.cycle_lines;
        EXPECT_EQ(printed.out, "") << c.cycle_lines;
        EXPECT_EQ(printed.err, c.err);
        RunResult run = run_program(QUILMAR_EXE, {"view.conf"}, dir.path(), 60, {"DISPLAY="});
        EXPECT_EQ(run.status, 1) << c.cycle_lines;
        EXPECT_EQ(run.out, "cycle must not be 0\n") << c.cycle_lines;
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(file_exists(dir.file("quilmar_middlefile.dat"))) << c.cycle_lines;
    }
    // The smallest period allowed runs: the print-out takes it.
    TempDir dir;
    // No model files are named here: the print-out does not ask for them.
    write_file(dir.file("view.conf"), "cycle 0.000001\n");
    RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ncycle 0.000001\n"), std::string::npos) << r.out;
}

// Values too small for %g's plain notation are printed with decimals, so the print-out read as a
// settings file gives the same settings again.
TEST(PrintSettings, SmallValuesReadBackAsPrinted) {
    TempDir dir;
    // Plain %g turns to exponents below 0.0001 and would print 0.00002 as 2e-05, which the
    // evaluator cannot read back.
    write_file(dir.file("view.conf"), "dxf_nonallaxis b.dxf\ndxf_allaxis a.dxf\ncycle 0.00002\nangle_x -0.00005\ndeltap 0.000001\n");
    RunResult r = run_program(QUILMAR_EXE, {"--print-settings", "view.conf"}, dir.path(), 60, {"DISPLAY="});
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading newline ties each match to the start of a line, so a key cannot match inside
    // another one.
    for (const char* line : {"\ncycle 0.00002\n", "\nangle_x -0.00005\n", "\ndeltap 0.000001\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // The frame count is a result and not a setting, so it is cut off before the print-out is used
    // as a settings file.
    write_file(dir.file("again.conf"), r.out.substr(0, r.out.find("capture_frames")));
    RunResult again = run_program(QUILMAR_EXE, {"--print-settings", "again.conf"}, dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(again.status, 0) << again.err;
    // Compares the whole text, frame count included, so the count worked out from the reread
    // values must agree as well.
    EXPECT_EQ(again.out, r.out);
}

}  // namespace
