// quilmar_clean as a real process in a scratch folder: what it prints, removes and leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

// Each test fills a fresh folder, starts the clean program there and compares its output, its exit
// status and the files left behind. The program finds bitmapfilelist.lst by its place in the
// working folder, so the list and the files it names must exist before run() is called. A finished
// pass deletes the list as well, which is why a second pass behaves as if there had been none.
const std::string kBanner = "quilmar bitmapfile clean program\n--------------------------------\n";

// The files of a viewer run that the clean-up never touches.
const std::vector<std::string> kUntouchable = {
    "delta.dxf", "delta.dat", "model.conf", "before.dxf", "after.dxf", "00009screenshot.bmp",
};

class Clean : public ::testing::Test {
protected:
    RunResult run() { return run_program(QUILMAR_CLEAN_EXE, {}, dir.path(), 30); }
    void make(const std::string& name) { write_file(dir.file(name), "x"); }
    bool exists(const std::string& name) { return file_exists(dir.file(name)); }
    void make_untouchables() {
        for (const auto& name : kUntouchable) make(name);
    }
    void expect_untouchables_kept() {
        // EXPECT rather than ASSERT, so one run reports each file that was lost, by name.
        for (const auto& name : kUntouchable) EXPECT_TRUE(exists(name)) << name;
    }

    // Creates a file whose relative path is exactly length characters (nested folders keep every
    // part below the system's limit for one name) and returns that path.
    std::string make_long_path(char fill, size_t length) {
        std::string path;
        // Each pass adds 201 characters, a 200-letter folder and its slash, and creates that
        // folder before the next one goes inside it. For 1023 the rest shrinks 822, 621, 420, 219,
        // 18, giving five folders and an 18-letter file. Stopping at 201 or less leaves at least
        // one character for the file name.
        while (length - path.size() > 201) {
            path += std::string(200, fill) + "/";
            mkdir(dir.file(path).c_str(), 0755);
        }
        path += std::string(length - path.size(), fill);
        make(path);
        return path;
    }

    TempDir dir;
};

TEST_F(Clean, MissingListPrintsErrerAndTouchesNothing) {
    make("quilmar_middlefile.dat");
    make("00000screenshot.bmp");
    make_untouchables();
    RunResult r = run();
    EXPECT_EQ(r.status, 0);
    // The spelling "errer" is part of the expected output, and a missing list still ends with
    // status 0. Without a list even the middle file stays, though it is never listed.
    EXPECT_EQ(r.out, kBanner + "errer\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(exists("quilmar_middlefile.dat"));
    EXPECT_TRUE(exists("00000screenshot.bmp"));
    expect_untouchables_kept();
}

TEST_F(Clean, EmptyListRemovesOnlyTheMiddleFileAndTheList) {
    write_file(dir.file("bitmapfilelist.lst"), "");
    make("quilmar_middlefile.dat");
    make_untouchables();
    RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_FALSE(exists("quilmar_middlefile.dat"));
    EXPECT_FALSE(exists("bitmapfilelist.lst"));
    expect_untouchables_kept();
}

TEST_F(Clean, RemovesEveryListedNameByteForByteThenFindsNoList) {
    write_file(dir.file("bitmapfilelist.lst"),
               "00000screenshot.bmp\n"
               "with space.bmp\n"
               "*.bmp\n"
               "crlf.bmp\r\n"
               "not there.bmp\n"
               "\n"
               "last.bmp");
    // Each near miss has a partner. "crlf.bmp\r" is the name the list really gives, so "crlf.bmp"
    // must stay; "*.bmp" is a file of that literal name, so "other.bmp" shows that no pattern is
    // expanded. "not there.bmp" is not created, and the empty standard error below shows that a
    // missing file is passed over silently.
    for (const char* name : {"00000screenshot.bmp", "with space.bmp", "*.bmp", "crlf.bmp\r",
                             "crlf.bmp", "other.bmp", "last.bmp", "quilmar_middlefile.dat"})
        make(name);
    make_untouchables();

    RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "");
    for (const char* gone : {"00000screenshot.bmp", "with space.bmp", "*.bmp", "crlf.bmp\r",
                             "last.bmp", "quilmar_middlefile.dat", "bitmapfilelist.lst"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists("crlf.bmp"));
    EXPECT_TRUE(exists("other.bmp"));
    expect_untouchables_kept();

    // The first pass removed the list, so this one takes the missing-list path.
    RunResult again = run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, kBanner + "errer\n");
}

TEST_F(Clean, ListedDirectoryIsNotRemoved) {
    // The directory is empty, so a call that also removes empty directories, as the C library's
    // remove() does, would delete it. The second entry shows that the pass goes on after the one
    // it could not take.
    ASSERT_EQ(mkdir(dir.file("00000screenshot.bmp").c_str(), 0755), 0);
    write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n00001screenshot.bmp\n");
    make("00001screenshot.bmp");
    RunResult r = run();
    EXPECT_EQ(r.status, 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("00000screenshot.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(exists("00001screenshot.bmp"));
    EXPECT_FALSE(exists("bitmapfilelist.lst"));
}

// In pieces, the line would name its first 1023 characters and then "tail": both are real files
// here and must survive, while the lines around it are still taken.
TEST_F(Clean, OverLongLineIsSkippedWhole) {
    std::string cut = make_long_path('a', 1023);
    // The same length as cut but different letters, so the two paths share no folder. Only the
    // line built from cut goes over the limit, at 1027 characters; this one, at 1023, is the
    // longest name still taken.
    std::string exact = make_long_path('b', 1023);
    make("tail");
    make("after.bmp");
    write_file(dir.file("bitmapfilelist.lst"), cut + "tail\n" + exact + "\nafter.bmp\n");
    RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_TRUE(exists(cut));
    EXPECT_TRUE(exists("tail"));
    EXPECT_FALSE(exists(exact));
    EXPECT_FALSE(exists("after.bmp"));
    EXPECT_FALSE(exists("bitmapfilelist.lst"));
}

TEST_F(Clean, IgnoresArguments) {
    write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n");
    make("00000screenshot.bmp");
    make_untouchables();
    // delta.dxf is an existing file among the untouchables, so treating arguments as names to
    // remove would show up below.
    RunResult r = run_program(QUILMAR_CLEAN_EXE, {"delta.dxf", "-x", "--all"}, dir.path(), 30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_FALSE(exists("00000screenshot.bmp"));
    expect_untouchables_kept();
}

TEST_F(Clean, HelpAndVersionAnywhereRemoveNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"-h"}, {"--version"}, {"delta.dxf", "--help"}};
    for (const auto& args : cases) {
        // List and frame are written again for each case, so a case that removed them cannot spoil
        // the next.
        write_file(dir.file("bitmapfilelist.lst"), "00000screenshot.bmp\n");
        make("00000screenshot.bmp");
        make_untouchables();
        RunResult r = run_program(QUILMAR_CLEAN_EXE, args, dir.path(), 30);
        // In each case the deciding option is the last argument; in the fourth it follows a file
        // name, so it must be noticed there too.
        const std::string& first = args.back();
        EXPECT_EQ(r.status, 0) << first;
        if (first == "--version") {
            // rfind with position 0 can match only at the start, so 0 means the output begins with
            // this text.
            EXPECT_EQ(r.out.rfind("quilmar_clean ", 0), 0u) << r.out;
            // The first line feed is also the last character: exactly one line was printed.
            EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        } else {
            EXPECT_EQ(r.out.rfind("usage: quilmar_clean\n", 0), 0u) << r.out;
        }
        EXPECT_EQ(r.out.find(kBanner), std::string::npos) << r.out;
        EXPECT_TRUE(exists("00000screenshot.bmp")) << first;
        EXPECT_TRUE(exists("bitmapfilelist.lst")) << first;
        expect_untouchables_kept();
    }
}

}  // namespace
