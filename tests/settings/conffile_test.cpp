// Tests of the settings reader: small settings files read into local conffile objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "conffile.h"
#include "run.h"

using namespace std::string_literals;

namespace {

// All fourteen settings of one conffile, compared at once so that a line setting the wrong
// setting shows too.
struct Settings {
    // Optional keeps a path that was never set apart from one set to the empty text by a key
    // without a value.
    std::optional<std::string> before, after;
    double cycle = 0, angle_x = 0, angle_y = 0, angle_z = 0;
    double positiond_x = 0, positiond_y = 0, positiond_z = 0;
    // These initial values stand for the reader's defaults, and the empty file case compares them
    // with a fresh conffile. deltap and scale start at 1, so a line that turns them to 0 is
    // visible.
    double deltap = 1, scale = 1;
    bool aviout = false;
    double avi_start = 0, avi_end = 0;

    // Numbers are compared exactly, without a tolerance. A new setting has to be added here, in
    // settings_of and in the printer below; left out here, a wrong value for it would pass
    // unnoticed.
    bool operator==(const Settings& o) const {
        return before == o.before && after == o.after && cycle == o.cycle &&
               angle_x == o.angle_x && angle_y == o.angle_y && angle_z == o.angle_z &&
               positiond_x == o.positiond_x && positiond_y == o.positiond_y &&
               positiond_z == o.positiond_z && deltap == o.deltap && scale == o.scale &&
               aviout == o.aviout && avi_start == o.avi_start && avi_end == o.avi_end;
    }
};

// Failure messages need the quotes to tell an empty path from an absent one, and the escaped \r
// because a raw carriage return would be invisible or overwrite the line on a terminal.
std::ostream& operator<<(std::ostream& os, const std::optional<std::string>& path) {
    if (!path) return os << "(absent)";
    os << '"';
    for (char c : *path) {
        if (c == '\r') os << "\\r";
        else os << c;
    }
    return os << '"';
}

std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "{before " << s.before << ", after " << s.after << ", cycle " << s.cycle
              << ", angle " << s.angle_x << " " << s.angle_y << " " << s.angle_z
              << ", positiond " << s.positiond_x << " " << s.positiond_y << " " << s.positiond_z
              << ", deltap " << s.deltap << ", scale " << s.scale << ", aviout " << s.aviout
              << ", avi " << s.avi_start << " to " << s.avi_end << "}";
}

// A null from dxffilepath means the path is unset. It has to be caught before the std::string is
// built, which must not be given a null pointer.
std::optional<std::string> path_of(const conffile& c, const char* which) {
    const char* p = c.dxffilepath(which);
    if (p == nullptr) return std::nullopt;
    return std::string(p);
}

// Reads the object through its public accessors alone. The names cross over here: "nonallaxis" is
// the before model and "allaxis" the after model.
Settings settings_of(const conffile& c) {
    Settings s;
    s.before = path_of(c, "nonallaxis");
    s.after = path_of(c, "allaxis");
    s.cycle = c.cycle();
    s.angle_x = c.angle("x");
    s.angle_y = c.angle("y");
    s.angle_z = c.angle("z");
    s.positiond_x = c.positiond("x");
    s.positiond_y = c.positiond("y");
    s.positiond_z = c.positiond("z");
    s.deltap = c.deltap();
    s.scale = c.scale();
    s.aviout = c.avioutput();
    s.avi_start = c.avioutputtime("start");
    s.avi_end = c.avioutputtime("end");
    return s;
}

// Writes content as a file and reads it with readstream. Returns its result.
bool read_text(conffile& c, const std::string& content, std::string* message) {
    TempDir dir;
    write_file(dir.file("settings.conf"), content);
    FILE* in = std::fopen(dir.file("settings.conf").c_str(), "r");
    if (in == nullptr) {
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded by hand. That matters to RejectedFile, which expects false and would otherwise
        // pass although nothing was read.
        ADD_FAILURE() << "cannot reopen the settings file";
        return false;
    }
    // readstream leaves the stream open on success and on refusal alike, so closing it is this
    // function's part.
    const bool taken = c.readstream(in, message);
    std::fclose(in);
    return taken;
}

// Gives the double nearest a six-decimal text. A setting of 1/3 is held as 0.333333, so comparing
// it with 1.0 / 3 would fail.
double lf(const char* text) { return std::strtod(text, nullptr); }

// content is a std::string rather than a C string because one case holds NUL characters in the
// middle of its text.
struct FileCase {
    const char* what;
    std::string content;
    std::function<void(Settings&)> expect;  // changes from the defaults
};

// GoogleTest finds this by the type's namespace and shows the case by its name instead of dumping
// the object's bytes.
std::ostream& operator<<(std::ostream& os, const FileCase& f) { return os << f.what; }

class SettingsFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, SetsWhatItSays) {
    conffile c;
    // A starting text that is not empty proves that a successful read clears the message.
    std::string message = "untouched";
    ASSERT_TRUE(read_text(c, GetParam().content, &message));
    EXPECT_EQ(message, "");
    // Starts from the defaults and applies the case's changes, so a line that should be ignored
    // but alters some other setting fails the comparison too.
    Settings expected;
    GetParam().expect(expected);
    EXPECT_EQ(settings_of(c), expected);
}

// The comment has 5002 characters, so at 1023 a piece it takes five reads. The later pieces no
// longer begin with #; they must change nothing, and the cycle line after them must still count.
const std::string kLongComment = "# " + std::string(5000, 'x') + "\ncycle 4\n";
// The first 1023 characters end in blanks, so the rest of the line is read as a line of its own.
const std::string kSplitLine = "angle_x 1" + std::string(1023 - 9, ' ') + "scale 2\n";

// Cases whose expectation is empty or short still test something. "automatic is zero" first sets
// positiond_y to 5, so the 0 must come from the later line. In "value of operators only" the three
// values become 0, but just deltap differs from its default. Unknown keys, such as Cycle or the
// 45-character one, are skipped without an error. The NUL case needs the s suffix: a plain literal
// would end at its first \0 when turned into a std::string.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, ::testing::Values(
    FileCase{"empty file", "", [](Settings&) {}},
    FileCase{"comments and blank lines", "# a comment\n\n \t \n   # indented\n", [](Settings&) {}},
    FileCase{"later line overrides", "cycle 2\ncycle 3\n", [](Settings& s) { s.cycle = 3; }},
    FileCase{"blanks dropped from expressions", "cycle 2 * 1.5\n", [](Settings& s) { s.cycle = 3; }},
    FileCase{"six decimals kept", "cycle 1/3\nscale 0.0000004\n",
             [](Settings& s) { s.cycle = lf("0.333333"); s.scale = 0; }},
    FileCase{"tabs are blanks", "\tangle_z\t\t-7 \n", [](Settings& s) { s.angle_z = -7; }},
    FileCase{"quoted path keeps its blank", "dxf_allaxis \"after model.dxf\"\n",
             [](Settings& s) { s.after = "after model.dxf"; }},
    FileCase{"unquoted path loses its blank", "dxf_allaxis after model.dxf\n",
             [](Settings& s) { s.after = "aftermodel.dxf"; }},
    FileCase{"unclosed quote runs to the line end", "dxf_allaxis \"after model.dxf\n",
             [](Settings& s) { s.after = "after model.dxf"; }},
    FileCase{"quotes go, blanks inside them stay", "dxf_nonallaxis a\"b c\" d\n",
             [](Settings& s) { s.before = "ab cd"; }},
    FileCase{"path replaced by a later line", "dxf_nonallaxis one.dxf\ndxf_nonallaxis two.dxf\n",
             [](Settings& s) { s.before = "two.dxf"; }},
    FileCase{"automatic is zero", "positiond_y 5\npositiond_y automatic\npositiond_x 0\n",
             [](Settings&) {}},
    FileCase{"key without a value", "scale\ndxf_allaxis\n",
             [](Settings& s) { s.scale = 0; s.after = ""; }},
    FileCase{"keys are case-sensitive", "Cycle 3\nSCALE 2\n", [](Settings&) {}},
    FileCase{"comment starts at the last #", "dxf_allaxis a#b.dxf # note\n",
             [](Settings& s) { s.after = "a#b.dxf"; }},
    FileCase{"only the text after the last # goes", "dxf_allaxis a#b.dxf\n",
             [](Settings& s) { s.after = "a"; }},
    FileCase{"CR LF line ends stay in values", "cycle 2\r\ndxf_allaxis m.dxf\r\n\r\n",
             [](Settings& s) { s.cycle = 2; s.after = "m.dxf\r"; }},
    FileCase{"aviout on and off", "aviout on\navi_end 9\naviout off\naviout on\n",
             [](Settings& s) { s.aviout = true; s.avi_end = 9; }},
    FileCase{"key longer than 31 characters", "cycle" + std::string(40, 'x') + " 5\nscale 3\n",
             [](Settings& s) { s.scale = 3; }},
    FileCase{"long comment line read in pieces", kLongComment, [](Settings& s) { s.cycle = 4; }},
    FileCase{"line longer than 1023 characters is two lines", kSplitLine,
             [](Settings& s) { s.angle_x = 1; s.scale = 2; }},
    FileCase{"NUL ends the text of its line", "cycle 2\0scale 9\nangle_y 3\n\0cycle 5\n"s,
             [](Settings& s) { s.cycle = 2; s.angle_y = 3; }},
    FileCase{"value of operators only", "deltap +-*/%\nangle_x (((\nangle_y )))\n",
             [](Settings& s) { s.deltap = 0; }}));

// The message is filled for a bad aviout value and stays empty for an expression the evaluator
// refuses; readfile reports the latter on standard error.
struct RejectCase {
    const char* what;
    std::string content;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const RejectCase& r) { return os << r.what; }

class RejectedFile : public ::testing::TestWithParam<RejectCase> {};

// Looks at the result and the message alone; what the conffile holds after a refused file is left
// open.
TEST_P(RejectedFile, StopsWithItsMessage) {
    conffile c;
    std::string message;
    EXPECT_FALSE(read_text(c, GetParam().content, &message));
    EXPECT_EQ(message, GetParam().message);
}

// The values are what remains after comments, quotes and blanks are handled. In "cycle 2 # see #3"
// the cut at the last # leaves "2 # see ", which without blanks is "2#see" and is refused.
// "automatic\r" is not the exact word automatic, so it reaches the evaluator and fails on its
// letters.
INSTANTIATE_TEST_SUITE_P(Cases, RejectedFile, ::testing::Values(
    RejectCase{"aviout is case-sensitive", "aviout ON\n", "`aviout ON` is NOT FOUND.\n"},
    RejectCase{"aviout without a value", "aviout\n", "`aviout ` is NOT FOUND.\n"},
    RejectCase{"aviout value as quoting left it", "aviout \"o n\"x\n", "`aviout o nx` is NOT FOUND.\n"},
    RejectCase{"aviout with CR LF", "cycle 2\r\naviout on\r\n", "`aviout on\r` is NOT FOUND.\n"},
    RejectCase{"Automatic goes to the evaluator", "positiond_y Automatic\n", ""},
    RejectCase{"automatic with CR LF goes to the evaluator", "positiond_x automatic\r\n", ""},
    RejectCase{"comment leaves a # in the value", "cycle 2 # see #3\n", ""},
    RejectCase{"exponent", "avi_start 1e3\n", ""},
    RejectCase{"letter between numbers", "angle_x 2x3\n", ""}));

// readfile returns nothing to check: on failure it ends the process with status 1, so a missing
// fixture stops the whole test program here. positiond_x is not among the expected changes and has
// to stay 0.
TEST(SettingsFile, FixtureWithEveryKey) {
    conffile c;
    c.readfile(QUILMAR_TEST_DATA "/settings/all_keys.conf");
    Settings expected;
    expected.before = "models/plate before.dxf";
    expected.after = "models/plate_after.dxf";
    expected.cycle = 3;
    expected.angle_x = 30;
    expected.angle_y = -45;
    expected.angle_z = 7.5;
    expected.positiond_y = 1.25;
    expected.positiond_z = -6;
    expected.deltap = 100;
    expected.scale = 0.5;
    expected.aviout = true;
    expected.avi_start = lf("0.333333");
    expected.avi_end = 4;
    EXPECT_EQ(settings_of(c), expected);
}

// The carriage return stays at the end of a path, but a number loses it because the evaluator
// gives 2 for "2\r".
TEST(SettingsFile, FixtureWithWindowsLineEnds) {
    conffile c;
    c.readfile(QUILMAR_TEST_DATA "/settings/windows_line_ends.conf");
    Settings expected;
    expected.before = "before.dxf\r";
    expected.after = "after model.dxf\r";
    expected.cycle = 3;
    expected.angle_y = 15;
    expected.scale = 4;
    EXPECT_EQ(settings_of(c), expected);
}

// The print-out scripts read instead of parsing the file themselves.
TEST(EffectiveSettings, DefaultsOfAnEmptyFileWithPathsUnset) {
    conffile c;
    std::string message;
    // An unset path prints as its bare key with no blank after it, which is how a script can tell
    // it from an empty path.
    ASSERT_TRUE(read_text(c, "", &message));
    EXPECT_EQ(c.effective_settings(),
              "dxf_nonallaxis\ndxf_allaxis\ncycle 0\nangle_x 0\nangle_y 0\nangle_z 0\n"
              "positiond_x 0\npositiond_y 0\npositiond_z 0\ndeltap 1\nscale 1\naviout off\n"
              "avi_start 0\navi_end 0\n");
}

TEST(EffectiveSettings, FixtureWithEveryKeyEvaluatedAndEmptyPathKeptApartFromUnset) {
    conffile c;
    c.readfile(QUILMAR_TEST_DATA "/settings/all_keys.conf");
    EXPECT_EQ(c.effective_settings(),
              "dxf_nonallaxis models/plate before.dxf\ndxf_allaxis models/plate_after.dxf\n"
              "cycle 3\nangle_x 30\nangle_y -45\nangle_z 7.5\npositiond_x 0\npositiond_y 1.25\n"
              "positiond_z -6\ndeltap 100\nscale 0.5\naviout on\navi_start 0.333333\navi_end 4\n");
    conffile empty;
    std::string message;
    ASSERT_TRUE(read_text(empty, "dxf_allaxis\n", &message));
    // The first 28 characters are the two path lines: 15 for the unset "dxf_nonallaxis" with its
    // line feed, 13 for "dxf_allaxis" with a blank and its line feed. That blank marks a path that
    // is set but empty.
    EXPECT_EQ(empty.effective_settings().substr(0, 28), "dxf_nonallaxis\ndxf_allaxis \n");
}

TEST(EffectiveSettings, EveryNumberReadsBackExactly) {
    conffile c;
    std::string message;
    // The values are picked to be hard to print: 123456789012345678901 is beyond 2^53 and may need
    // 17 significant digits, -0.000001 is the smallest step that six decimals keep, and "1e" is
    // cut at its letter.
    ASSERT_TRUE(read_text(c,
                          "cycle 2/3*7\nangle_x 123456789012345678901\nangle_y -0.000001\n"
                          "angle_z 1/7\ndeltap 1+1\nscale 0.1+0.2\navi_end 1e\n",
                          &message));
    const std::string text = c.effective_settings();
    const struct {
        const char* key;
        double value;
    } numbers[] = {{"cycle", c.cycle()},   {"angle_x", c.angle("x")}, {"angle_y", c.angle("y")},
                   {"angle_z", c.angle("z")}, {"deltap", c.deltap()},  {"scale", c.scale()},
                   {"avi_end", c.avioutputtime("end")}};
    for (const auto& n : numbers) {
        // The line feed and the blank make the search match a whole key at the start of a line. It
        // works because the two path lines come first, so each key looked for has a line feed
        // before it.
        const std::string key = "\n"s + n.key + " ";
        const size_t at = text.find(key);
        // Has to stop the test here: with npos the pointer computed below would lie outside the
        // text.
        ASSERT_NE(at, std::string::npos) << n.key;
        // strtod stops at the line feed, so the number need not be cut out first. The comparison
        // is exact, since a script must get the same double the program uses.
        EXPECT_EQ(std::strtod(text.c_str() + at + key.size(), nullptr), n.value) << n.key;
    }
    // A whole number prints without decimals, as 2 and not 2.000000.
    EXPECT_NE(text.find("\ndeltap 2\n"), std::string::npos) << text;
}

// angle and positiond choose by one character, so an empty name matches no axis. avioutputtime and
// dxffilepath compare the name with its case, so a capital letter is enough to miss. NaN equals
// nothing, itself included, hence isnan.
TEST(SettingsFile, AccessorsAnswerNaNOrNullForOtherNames) {
    conffile c;
    EXPECT_TRUE(std::isnan(c.angle("w")));
    EXPECT_TRUE(std::isnan(c.positiond("")));
    EXPECT_EQ(c.angle("xyz"), 0.0);  // only the first character selects
    EXPECT_TRUE(std::isnan(c.avioutputtime("Start")));
    EXPECT_EQ(c.dxffilepath("Allaxis"), nullptr);
}

// Runs readfile in a child whose standard output goes to a file; returns what it printed. Its
// standard error must match err.
std::string readfile_output(const std::string& path, const TempDir& dir, const char* err = "^$") {
    // EXPECT_EXIT matches the child's standard error alone, so standard output goes through a file
    // that the parent reads afterwards.
    const std::string out = dir.file("stdout");
    // The child leaves with 99 if the redirection fails and 98 if readfile returns, so neither can
    // pass for the expected status 1. Output to a file is buffered, so the text arrives only if
    // readfile ends the process in a way that flushes stdio.
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
            conffile c;
            c.readfile(path.c_str());
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(1), err);
    EXPECT_TRUE(file_exists(out));
    return read_file(out);
}

TEST(ReadfileDeathTest, MissingFileEndsWithCantOpen) {
    TempDir dir;
    const std::string path = dir.file("no such settings.conf");
    EXPECT_EQ(readfile_output(path, dir), "can't open " + path + "\n");
}

// On Linux fopen opens a folder for reading without complaint and only the read fails, so this
// takes another path than a missing file, yet the message must be the same.
TEST(ReadfileDeathTest, FolderEndsWithCantOpen) {
    TempDir dir;
    EXPECT_EQ(readfile_output(dir.path(), dir), "can't open " + dir.path() + "\n");
}

// The bad line stands between two good ones: reading ends there, and its message is the whole of
// standard output.
TEST(ReadfileDeathTest, BadAvioutEndsWithNotFound) {
    TempDir dir;
    write_file(dir.file("s.conf"), "cycle 2\naviout yes\ncycle 3\n");
    EXPECT_EQ(readfile_output(dir.file("s.conf"), dir), "`aviout yes` is NOT FOUND.\n");
}

TEST(ReadfileDeathTest, RejectedExpressionIsToldOnStandardErrorOnly) {
    TempDir dir;
    write_file(dir.file("s.conf"), "scale 2\nangle_x 1e3\n");
    EXPECT_EQ(readfile_output(dir.file("s.conf"), dir, "s.conf line 2: angle_x `1e3` is no expression"), "");
}

}  // namespace
