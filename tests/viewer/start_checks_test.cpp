// The start-up's checks as a real process without a display: what it says on standard error
// before the window would open, and the inputs it refuses at once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model_files.h"
#include "run.h"

namespace {

// Runs the viewer executable as a child process with an empty DISPLAY and judges it by exit
// status, standard error, standard output and the files it leaves. A test writes its models and
// settings into a TempDir of its own and launches the viewer there, so messages name bare file
// names. Status 1 is expected throughout, because even a start-up that passes its checks fails at
// the window; the text in kWindow tells the two endings apart. Warnings and the summary must come
// with that text, while refusals must come without it. Tables of cases feed the parameterised
// tests, and TempDirs keep the runs independent of each other.
const char kPair[] = "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n";
// Part of the message given when the window cannot open. Its presence in standard error proves
// that the start-up got past its checks; its position shows what was said before.
const std::string kWindow = "failed to open display";

// Runs the viewer on settings, with options after the settings path.
RunResult start(const TempDir& dir, const std::string& settings, int timeout_s = 60,
                const std::vector<std::string>& options = {}) {
    // The settings are named relative to the child's working directory, which is dir. That is why
    // expected messages can say "view.conf" or "before.dxf" without a temporary path in front.
    write_file(dir.file("view.conf"), settings);
    std::vector<std::string> args = {"view.conf"};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(QUILMAR_EXE, args, dir.path(), timeout_s, {"DISPLAY="});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Face i is centred on x = i, so neighbours share an edge: squares(2) spans x -0.5 to 1.5. The
// same n gives the same faces in the same order, so two calls that differ only in dz make a pair
// that matches in structure.
std::vector<Face> squares(int n, double dz = 0) {
    std::vector<Face> faces;
    for (int i = 0; i < n; ++i) faces.push_back(unit_square(i, 0, dz));
    return faces;
}

// The DXF text of squares(n) with some corner values replaced: value v (from 0) is face v / 12,
// corner v % 12 / 3, axis v % 3, on line 4 + 26 (v / 12) + 2 + 2 (v % 12) + 1 (from 0).
std::string with_values(int n, const std::vector<std::pair<int, std::string>>& values) {
    // The text goes through a scratch file so that it is exactly what write_dxf produces. The line
    // formula depends on that layout: 4 lines of header, then 26 per face, which are 2 for the
    // entity and 12 pairs of group code and value.
    TempDir scratch;
    write_dxf(scratch.file("m.dxf"), squares(n));
    std::vector<std::string> lines;
    std::string dxf = read_file(scratch.file("m.dxf"));
    // Splitting relies on a newline after the last line too, since the next start is taken from
    // the newline just found.
    for (size_t p = 0; p < dxf.size();) {
        size_t q = dxf.find('\n', p);
        lines.push_back(dxf.substr(p, q - p));
        p = q + 1;
    }
    // Value 13 is face index 1, offset 1: 4 + 26 + 2 + 2 + 1 = 35, the y of the second face's
    // first corner. The final + 1 steps over the group code to its value. With at(), an index past
    // the text throws instead of writing elsewhere.
    for (const auto& [v, text] : values) lines.at(4 + 26 * (v / 12) + 2 + 2 * (v % 12) + 1) = text;
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A row gives the deformed model either as faces or as raw text. The text is for files that
// write_dxf cannot produce, and when it is not empty the faces are ignored.
struct PairCase {
    const char* name;
    std::vector<Face> after;
    std::string after_text;  // instead of after, when set
    std::string warning;     // part of the warning; empty: none
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in its
// messages; without it a failing case would show up as a dump of the struct's bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::vector<PairCase> pair_cases() {
    TempDir scratch;
    write_dxf(scratch.file("a.dxf"), squares(3, 0.25));
    std::string lifted = read_file(scratch.file("a.dxf"));
    size_t second = lifted.find("3DFACE\n", lifted.find("3DFACE\n") + 1) + 7;
    return {
        {"IdenticalFiles", squares(3), "", ""},
        {"MovedFaces", squares(3, 0.25), "", ""},
        {"FewerFaces", squares(1, 0.25), "",
         "before.dxf and after.dxf differ in structure at face 2 (line 31 of before.dxf, line 31 of after.dxf): "
         "after.dxf holds 1 face, before.dxf 3; after.dxf has nothing for faces 2 to 3"},
        {"ExtraPairInsideAFace", {}, lifted.substr(0, second) + "8\nLAYER\n" + lifted.substr(second),
         "differ in structure at face 2 (line 33 of before.dxf, line 33 of after.dxf): group code 10 in "
         "before.dxf meets group code 8 in after.dxf; from there on the delta pairs values that do not belong "
         "together: the displacements of faces 2 to 3 are wrong"},
    };
}

class PairWarning : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairWarning, NamesBothFilesAndTheFirstFaceWhereTheyDifferBeforeTheWindow) {
    const PairCase& c = GetParam();
    TempDir dir;
    write_dxf(dir.file("before.dxf"), squares(3));
    if (c.after_text.empty()) {
        write_dxf(dir.file("after.dxf"), c.after);
    } else {
        write_file(dir.file("after.dxf"), c.after_text);
    }
    RunResult r = start(dir, kPair);
    EXPECT_EQ(r.status, 1);
    // The window message is required in the cases without a warning too. Otherwise a viewer that
    // stopped early would pass as one that had nothing to warn about.
    const size_t window = r.err.find(kWindow);
    ASSERT_NE(window, std::string::npos) << r.err;
    if (c.warning.empty()) {
        EXPECT_FALSE(has(r.err, "warning")) << r.err;
        return;
    }
    const size_t warning = r.err.find("quilmar: warning: ");
    ASSERT_NE(warning, std::string::npos) << r.err;
    EXPECT_LT(warning, window);
    // Cuts out the warning's own line, so that the two checks below cannot be met by text from
    // another message.
    const std::string line = r.err.substr(warning, r.err.find('\n', warning) - warning);
    EXPECT_TRUE(has(line, c.warning)) << line;
    EXPECT_TRUE(has(line, "; check the pair with quilmar_import --pair")) << line;
    // What the delta holds stays the delta's: standard output carries none of this.
    EXPECT_FALSE(has(r.out, "quilmar")) << r.out;
}

// The name returned for a case becomes part of the test's name, so it has to be unique in its
// table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Pairs, PairWarning, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One non-finite or overflowing number and the message that must stop the start-up. A fault in
// before.dxf alone is caught before the delta is written; one that shows only in the displacements
// names both files and leaves before_the_delta false.
struct NumberCase {
    const char* name;
    std::string before;
    std::string after;
    std::string extra;  // settings lines
    std::string says;
    bool before_the_delta = false;  // the stop comes before the delta files are written
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The rows fail at different stages. Two values of 1e308 are finite but their sum passes the
// double limit of about 1.8e308, at corner 2. A single 1e300 averages over 12 corners to
// 8.33333e+298, a valid double but far beyond a float. A displacement of size 1e200 times a deltap
// of 1e110 would be 1e310. That deltap is spelled out in digits because settings take no exponent.
std::vector<NumberCase> number_cases() {
    TempDir scratch;
    write_dxf(scratch.file("m.dxf"), squares(3));
    const std::string plain = read_file(scratch.file("m.dxf"));
    // A vast face moved a hair: the automatic factor, a tenth of its extent over the move, is inf.
    const auto vast = [](const char* z3) {
        // The corners at plus and minus 1e300 cancel, so the centre is 0 and the centre checks do
        // not stop this model first. A tenth of the width 2e300 over a move of 1e-15 is 2e314,
        // which becomes inf. The x displacement is 0, and 0 times inf is not a number; the
        // expected text ends at "is ", leaving its printed form open.
        return "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n-1e300\n20\n-1e300\n30\n0\n11\n1e300\n21\n-1e300\n31\n0\n"
               "12\n1e300\n22\n1e300\n32\n" + std::string(z3) + "\n13\n-1e300\n23\n1e300\n33\n0\n0\nENDSEC\n0\nEOF\n";
    };
    // Values 12 on are face 2's; value 13 is its first corner's y.
    return {
        {"NanInTheModel", with_values(3, {{13, "nan"}}), plain, "",
         "quilmar: before.dxf: face 2, corner 1, y is nan, not a finite number\n", true},
        {"InfinityInTheModel", with_values(3, {{26, "-inf"}}), plain, "",
         "quilmar: before.dxf: face 3, corner 1, z is -inf, not a finite number\n", true},
        {"ValueBeyondDoubleInTheModel", with_values(3, {{0, "1e400"}}), plain, "",
         "quilmar: before.dxf: face 1, corner 1, x is inf, not a finite number\n", true},
        {"MeanThatOverflows", with_values(3, {{0, "1e308"}, {3, "1e308"}}), plain, "",
         "quilmar: before.dxf: the centre of the model overflows at face 1, corner 2, x (1e+308)", true},
        {"CentreBeyondSinglePrecision", with_values(3, {{0, "1e300"}}), plain, "",
         "quilmar: before.dxf: the model's shift on x is beyond the viewer's single precision (centre x "
         "8.33333e+298; farthest out: face 1, corner 1, x 1e+300)\n", true},
        {"NanInTheDeformedModel", plain, with_values(3, {{13, "nan"}}), "",
         "quilmar: before.dxf and after.dxf: the displacement of face 2, corner 1, y times deltap 1 is nan"},
        {"DisplacementTimesDeltapOverflows", plain, with_values(3, {{14, "-1" + std::string(200, '0')}}),
         "deltap 1" + std::string(110, '0') + "\n",
         "quilmar: before.dxf and after.dxf: the displacement of face 2, corner 1, z times deltap 1e+110 is inf"},
        {"AutomaticDeltapOverflows", vast("0"), vast("1e-15"),
         "deltap automatic\n",
         "quilmar: before.dxf and after.dxf: the displacement of face 1, corner 1, x times deltap inf is "},
    };
}

class NumberStop : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberStop, StopsTheStartUpNamingTheFileAndTheFace) {
    const NumberCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("before.dxf"), c.before);
    write_file(dir.file("after.dxf"), c.after);
    // Case settings follow the pair's own lines, so kPair has to end in a newline for the first
    // added key to start a line.
    RunResult r = start(dir, kPair + std::string(c.extra));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_FALSE(has(r.err, kWindow)) << r.err;
    EXPECT_EQ(r.out, "");
    // Checked only for faults in before.dxf itself: the viewer must stop without leaving delta
    // files made from a model it refused.
    if (c.before_the_delta) {
        EXPECT_FALSE(file_exists(dir.file("delta.dxf")));
        EXPECT_FALSE(file_exists(dir.file("delta.dat")));
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberStop, ::testing::ValuesIn(number_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Model paths that are no regular files can never work (the model file is read twice): each is
// refused at once. A directory keeps the conversion's own message (tested with the file faults).
struct PathCase {
    const char* name;
    const char* key;    // which path is not a file
    const char* kind;
    // Returns void because GoogleTest's ASSERT macros, which the makers below use, compile only in
    // functions without a return value.
    std::function<void(const TempDir&)> make;  // makes "model.dxf"
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Both model keys are tried with both kinds, as either path could be opened first. Opening a FIFO
// for reading normally waits for a writer, and /dev/zero never ends, so a viewer that simply read
// them would hang.
const PathCase kPaths[] = {
    {"FifoBefore", "dxf_nonallaxis", "a FIFO",
     [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("model.dxf").c_str(), 0600), 0); }},
    {"FifoAfter", "dxf_allaxis", "a FIFO",
     [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("model.dxf").c_str(), 0600), 0); }},
    {"LinkToDevZeroBefore", "dxf_nonallaxis", "a character device",
     [](const TempDir& d) { ASSERT_EQ(symlink("/dev/zero", d.file("model.dxf").c_str()), 0); }},
    {"LinkToDevZeroAfter", "dxf_allaxis", "a character device",
     [](const TempDir& d) { ASSERT_EQ(symlink("/dev/zero", d.file("model.dxf").c_str()), 0); }},
};

class NotAFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(NotAFile, IsRefusedAtOnceWithItsName) {
    const PathCase& c = GetParam();
    TempDir dir;
    write_dxf(dir.file("before.dxf"), squares(1));
    write_dxf(dir.file("after.dxf"), squares(1));
    c.make(dir);
    // Only the key under test gets model.dxf; the other keeps a regular file, so the refusal can
    // have just one cause.
    const bool before = std::string(c.key) == "dxf_nonallaxis";
    std::string settings = std::string("dxf_nonallaxis ") + (before ? "model.dxf" : "before.dxf") +
                           "\ndxf_allaxis " + (before ? "after.dxf" : "model.dxf") + "\ncycle 1\n";
    // The limit is 10 seconds instead of the usual 60, so that a viewer stuck on the FIFO or the
    // device is reported soon. The timeout is asserted first because the later checks mean little
    // for a killed process.
    RunResult r = start(dir, settings, 10);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Compares the whole of standard error, so a further message before or after the refusal fails
    // the test as well.
    EXPECT_EQ(r.err, "quilmar: model.dxf (" + std::string(c.key) + ") is " + c.kind +
                         ", not a regular file; the viewer reads a model file more than once\n");
    EXPECT_FALSE(file_exists(dir.file("quilmar_middlefile.dat")));
    EXPECT_EQ(read_file(dir.file("bitmapfilelist.lst")), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, NotAFile, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Tells the two models apart: the box and centre are those of before.dxf, hence z 0 to 0 although
// a corner of after.dxf lies at -0.75. The displacement is the raw 0.75, not the 7.5 that deltap
// 10 would make of it.
TEST(StartSummary, GivesFacesBoxCentreAndLargestDisplacementBeforeTheWindow) {
    TempDir dir;
    write_dxf(dir.file("before.dxf"), squares(2));
    std::vector<Face> after = squares(2);
    // Indices are face, corner, axis, all from 0: the third corner's z on the face that messages
    // call face 2.
    after[1][2][2] = -0.75;  // one corner of face 2 goes down
    write_dxf(dir.file("after.dxf"), after);
    RunResult r = start(dir, kPair + std::string("deltap 10\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string line = "quilmar: before.dxf: 2 faces, box x -0.5 to 1.5, y -0.5 to 0.5, z 0 to 0, centre "
                             "(0.5, 0, 0), largest displacement 0.75 (face 2) before deltap 10\n";
    EXPECT_TRUE(has(r.err, line)) << r.err;
    EXPECT_LT(r.err.find(line), r.err.find(kWindow))
        << r.err;
}

TEST(StartWarning, ModelWithoutFacesAsksForTheImporter) {
    TempDir dir;
    write_file(dir.file("before.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n0\nENDSEC\n0\nEOF\n");
    // The deformed model is a copy, so the pair matches and no structural difference can add a
    // warning of its own.
    write_file(dir.file("after.dxf"), read_file(dir.file("before.dxf")));
    RunResult r = start(dir, kPair);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "quilmar: before.dxf: 0 faces\n"
                           "quilmar: warning: no faces found in before.dxf (the viewer reads 3DFACE entities of "
                           "corner pairs only); a CAD drawing? convert it with quilmar_import\n"))
        << r.err;
    // A model without faces is only warned about; the start-up still goes on to the window.
    EXPECT_TRUE(has(r.err, kWindow));
}

// Each row holds settings added to kPair and the warning they should bring. geometry is left null
// in rows that give no -geometry option.
struct ViewCase {
    const char* name;
    const char* extra;
    std::string says;              // empty: no warning
    const char* geometry = nullptr;  // a -geometry option's value
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// The shifted and enlarged cases fit a view reaching 1.2 from its centre. The unit square's edge
// at 0.5 allows scale 1.2 / 0.5 = 2.4; moved by 1.9 its far edge is at 2.4, giving 0.5; moved by 3
// it is at 3.5, giving 0.342 when cut to three digits. At 1.9 the near edge is at 1.4, just
// outside the square view, but a window twice as wide as high brings it in.
const ViewCase kViews[] = {
    {"InView", "", ""},
    {"ScaleTooLarge", "scale 100\n",
     "quilmar: warning: no part of the model is inside the view at the first frame (scale 100); scale 2.4 would "
     "show all of it\n"},
    {"TurnedOutOfView", "angle_x 90\n", "(scale 1); scale 0.315 would show all of it\n"},
    {"ShiftedOutOfView", "positiond_x 3\n", "(scale 1); scale 0.342 would show all of it\n"},
    // The window key widens the box along the window's longer side only.
    {"WideWindowShowsWhatASquareBoxMisses", "window 600x300\npositiond_x 1.9\n", ""},
    {"TallWindowDoesNotWidenSideways", "window 300x600\npositiond_x 1.9\n",
     "(scale 1); scale 0.5 would show all of it\n"},
    // -geometry decides the size over the window key; without the key a wide window only
    // stretches the square box.
    {"GeometryOverridesTheWindowKey", "window 300x300\npositiond_x 1.9\n", "", "600x300+10+10"},
    {"GeometryWithoutTheWindowKeyStretches", "positiond_x 1.9\n", "(scale 1); scale 0.5 would show all of it\n",
     "600x300+10+10"},
};

class ViewWarning : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewWarning, SaysWhenTheFirstFrameShowsNothingAndWhichScaleWouldShowIt) {
    const ViewCase& c = GetParam();
    TempDir dir;
    write_dxf(dir.file("before.dxf"), squares(1));
    write_dxf(dir.file("after.dxf"), squares(1));
    // A null geometry must give no option at all, not an empty one, because the window key decides
    // the size only when -geometry is absent.
    const std::vector<std::string> options =
        c.geometry ? std::vector<std::string>{"-geometry", c.geometry} : std::vector<std::string>{};
    RunResult r = start(dir, kPair + std::string(c.extra), 60, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, kWindow));
    if (c.says.empty()) {
        EXPECT_FALSE(has(r.err, "warning")) << r.err;
    } else {
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ViewWarning, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

struct RejectedCase {
    const char* name;
    std::string settings;
    std::string says;
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

// The tail shared by the expected messages. It starts with the closing backquote, so a row ends
// its own text right after the refused value.
const std::string kCannotRead = "` is no expression the viewer can read (decimal numbers without exponent, + - * / % and "
                                "parentheses)\n";

// Line numbers count comment and blank lines, as in an editor. The quoted value comes without its
// trailing comment or quotes: angle_x 2x3 # degrees is reported as 2x3. The row with a NUL passes
// the length 22 explicitly, since a string built from the bare literal would stop at the NUL and
// lose the scale line.
std::vector<RejectedCase> rejected_cases() {
    return {
        {"ExponentInCycle", "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1e3\n",
         "quilmar: view.conf line 3: cycle `1e3" + kCannotRead},
        {"LetterBetweenNumbers", "# turned\nangle_x 2x3 # degrees\n", "quilmar: view.conf line 2: angle_x `2x3" + kCannotRead},
        {"BlankInsideQuotes", "\n\nscale \"2 3\"\n", "quilmar: view.conf line 3: scale `2 3" + kCannotRead},
        // A line longer than a read comes in pieces; the line number stays that of the file.
        {"AfterALongLine", "#" + std::string(2000, 'x') + "\ndeltap 1,5\n",
         "quilmar: view.conf line 2: deltap `1,5" + kCannotRead},
        // A NUL ends what the reader sees of a line, not the line.
        {"BehindANul", std::string("cycle 1\0 x\n\nscale 2x3\n", 22), "quilmar: view.conf line 3: scale `2x3" + kCannotRead},
    };
}

class RejectedValue : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedValue, NamesKeyLineAndValueOnStandardErrorOnly) {
    const RejectedCase& c = GetParam();
    TempDir dir;
    // No model files are written here, yet standard error must hold the settings message alone.
    // This pins the order: a bad value is refused before a missing model is complained about.
    RunResult r = start(dir, c.settings);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.says);
}

INSTANTIATE_TEST_SUITE_P(Settings, RejectedValue, ::testing::ValuesIn(rejected_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsSize, DeviceWithoutEndAsSettingsStopsPastTheLimit) {
    TempDir dir;
    // Calls run_program directly because start would write a regular view.conf. /dev/zero delivers
    // no newline and no end, so only a limit on the amount read can stop the viewer; the 30
    // seconds catch one that has none.
    RunResult r = run_program(QUILMAR_EXE, {"/dev/zero"}, dir.path(), 30, {"DISPLAY="});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quilmar: /dev/zero: more than 64 MiB, which no settings file reaches; stopped reading\n");
}

TEST(SettingsSize, SettingsThroughAPipeStillWork) {
    TempDir dir;
    write_dxf(dir.file("before.dxf"), squares(1));
    write_dxf(dir.file("after.dxf"), squares(1));
    write_file(dir.file("view.conf"), kPair);
    // Process substitution needs bash rather than plain sh and hands the viewer a pipe, which can
    // be read only once. So settings must work in a single pass, unlike model files. With exec the
    // viewer replaces the shell, and the status checked is its own.
    RunResult r = run_program("/bin/bash", {"-c", std::string("exec '") + QUILMAR_EXE + "' <(cat view.conf)"},
                              dir.path(), 60, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "quilmar: before.dxf: 1 face,")) << r.err;
    EXPECT_TRUE(has(r.err, kWindow)) << r.err;
}

}  // namespace
