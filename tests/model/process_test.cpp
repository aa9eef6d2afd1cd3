// The model file steps as real processes: their failure messages, exit statuses and files, the
// line for input that ends early, and a start-up whose bytes do not depend on the locale.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "run.h"
#include "streams.h"

namespace {

const std::string kTool = MODEL_TOOL_EXE;
// The tool's error output ends with this line on failures too, which shows that it leaves through
// the normal exit and not by a crash or abort.
const std::string kExitRan = "exit handlers ran\n";

// The tool runs inside dir, so the bare file names in args refer to files the test has put there.
RunResult tool(const TempDir& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}) {
    return run_program(kTool, args, dir.path(), 60, env);
}

std::string triangle() { return model_fixture("triangle_fourth_repeated.dxf"); }

TEST(Dxf2datProcess, UnreadableDxfEndsWithStatusOneAndNoMiddleFile) {
    TempDir dir;
    RunResult r = tool(dir, {"dxf2dat", "missing.dxf", "out.dat"});
    EXPECT_EQ(r.status, 1);
    // The message belongs on standard output; the error output holds nothing but the exit line.
    EXPECT_EQ(r.out, "dxfファイル missing.dxf が読めません\n");
    EXPECT_EQ(r.err, kExitRan);
    EXPECT_FALSE(file_exists(dir.file("out.dat")));
}

TEST(Dxf2datProcess, MiddleFileThatCannotBeCreatedOrWrittenEndsWithStatusOne) {
    TempDir dir;
    write_file(dir.file("model.dxf"), triangle());
    // A directory of that name makes opening for writing fail, even for root.
    ASSERT_EQ(mkdir(dir.file("blocked.dat").c_str(), 0755), 0);
    // /dev/full opens normally but fails every write for lack of space. With buffered output that
    // may appear only at flush or close, so the tool has to notice it there.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.dat").c_str()), 0);
    for (const std::string name : {"blocked.dat", "full.dat"}) {
        RunResult r = tool(dir, {"dxf2dat", "model.dxf", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "中間ファイル " + name + " を生成できません。\n");
        EXPECT_EQ(r.err, kExitRan);
    }
}

TEST(Dxf2datProcess, WritesTheMiddleFileAndReturnsTheFaceCount) {
    TempDir dir;
    write_file(dir.file("model.dxf"), triangle());
    RunResult r = tool(dir, {"dxf2dat", "model.dxf", "out.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "faces 1\n" + kExitRan);
    EXPECT_EQ(read_file(dir.file("out.dat")), model_fixture("triangle_fourth_repeated.dat"));
}

TEST(Dxf2datProcess, InputEndingBeforeEndsecKeepsFacesAndSaysSo) {
    TempDir dir;
    std::string dxf = triangle();
    // The face before the cut is complete, and "END" leaves a token that merely begins like
    // ENDSEC.
    write_file(dir.file("cut.dxf"), dxf.substr(0, dxf.find("ENDSEC")) + "END");
    write_file(dir.file("empty.dxf"), "");
    RunResult r = tool(dir, {"dxf2dat", "cut.dxf", "out.dat"});
    // An early end is reported but is no failure: the status stays 0 and the middle file equals
    // that of the whole model.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dxfファイル cut.dxf が ENDSEC の前で終わっています\n");
    EXPECT_EQ(r.err, "faces 1\n" + kExitRan);
    EXPECT_EQ(read_file(dir.file("out.dat")), model_fixture("triangle_fourth_repeated.dat"));
    r = tool(dir, {"dxf2dat", "empty.dxf", "empty.dat"});
    EXPECT_EQ(r.out, "dxfファイル empty.dxf が ENDSEC の前で終わっています\n");
    EXPECT_EQ(r.err, "faces 0\n" + kExitRan);
    // With no input at all the middle file is still created, with nothing in it.
    EXPECT_EQ(read_file(dir.file("empty.dat")), "");
}

TEST(MakedeltaProcess, EachFileThatCannotBeOpenedEndsWithItsMessage) {
    TempDir dir;
    write_file(dir.file("model.dxf"), triangle());
    ASSERT_EQ(mkdir(dir.file("blocked.dxf").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/full", dir.file("full.dxf").c_str()), 0);
    // The field created names a file that must not exist afterwards. It is empty for the two
    // outputs the test itself puts in place beforehand.
    struct Case {
        std::vector<std::string> args;
        std::string message;
        std::string created;
    } cases[] = {
        {{"makedelta", "missing.dxf", "model.dxf", "delta.dxf"}, "変形前ファイルが開けません", "delta.dxf"},
        {{"makedelta", "model.dxf", "missing.dxf", "delta.dxf"}, "変形後ファイルが開けません", "delta.dxf"},
        {{"makedelta", "model.dxf", "model.dxf", "blocked.dxf"}, "差分出力先ファイルが開けません", ""},
        {{"makedelta", "model.dxf", "model.dxf", "full.dxf"}, "差分出力先ファイルが開けません", ""},
    };
    for (const Case& c : cases) {
        RunResult r = tool(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        // Compared whole: these messages end without a line feed, unlike those of dxf2dat.
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, kExitRan);
        if (!c.created.empty()) {
            EXPECT_FALSE(file_exists(dir.file(c.created)));
        }
    }
}

TEST(ReadDatfileProcess, UnreadableMiddleFileIsReportedAndTheProcessGoesOn) {
    TempDir dir;
    RunResult r = tool(dir, {"read", "1", "missing.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "中間ファイルが読み込めません\n");
    // Eleven characters are just "read false" and its line feed. What follows is left open.
    EXPECT_EQ(r.err.substr(0, 11), "read false\n");
}

// A locale with a decimal comma, built into dir; empty when the machine lacks the sources.
std::string decimal_comma_locale(const TempDir& dir) {
    // A path with a slash makes localedef write the locale there instead of into the system's
    // archive, so no special rights are needed.
    RunResult made = run_program("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")},
                                 dir.path(), 120);
    if (made.status != 0) return "";
    RunResult shown = run_program("/usr/bin/locale", {"decimal_point"}, dir.path(), 60,
                                  {"LOCPATH=" + dir.path(), "LC_ALL=de_DE.UTF-8"});
    // A locale that cannot be loaded falls back to a decimal point, so the comma itself is checked
    // before the name is handed out.
    return shown.out == ",\n" ? "de_DE.UTF-8" : "";
}

TEST(StartupProcess, WorkingFilesDoNotDependOnTheLocale) {
    // LC_ALL overrides the other locale variables, so it is removed before any program is started.
    unsetenv("LC_ALL");
    TempDir locales;
    std::string locale = decimal_comma_locale(locales);
    if (locale.empty()) GTEST_SKIP() << "no locale with a decimal comma can be built here (package locales)";
    std::string before = triangle();
    std::string after = before;
    // Both numbers have eight characters, so the positions found stay valid while the text is
    // changed.
    for (size_t at = after.find("3.000000"); at != std::string::npos; at = after.find("3.000000", at + 1)) {
        after.replace(at, 8, "2.700000");
    }
    TempDir plain;
    TempDir comma;
    // The same file names in two directories let messages and working files be compared directly.
    for (const TempDir* dir : {&plain, &comma}) {
        write_file(dir->file("before.dxf"), before);
        write_file(dir->file("after.dxf"), after);
    }
    RunResult a = tool(plain, {"startup", "before.dxf", "after.dxf"});
    RunResult b = tool(comma, {"startup", "before.dxf", "after.dxf"},
                       {"LOCPATH=" + locales.path(), "LC_ALL=" + locale, "LANG=" + locale});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    // This makes the comparison worth something: the delta holds a real fraction. Under a decimal
    // comma, 2.700000 could be read as 2, and 0.3 be printed with a comma.
    EXPECT_NE(read_file(plain.file("delta.dat")).find(" 0.300000000000000 "), std::string::npos);
    for (const char* name : {"quilmar_middlefile.dat", "delta.dxf", "delta.dat"}) {
        // The plain run is the yardstick, byte for byte, for the three working files.
        EXPECT_EQ(read_file(comma.file(name)), read_file(plain.file(name))) << name;
    }
}

}  // namespace
