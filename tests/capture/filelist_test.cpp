// bitmapfilelist: growth in 1024-byte steps keeps every byte, line feeds, the list file at the end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filelist.h"
#include "run.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro of its own, Clang through __has_feature.
#define QUILMAR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check.
#define QUILMAR_UNDER_ASAN 1
#endif
#endif

namespace {

// Gives 19 characters for numbers up to 99999, so 20 bytes with the line feed; the growth counts
// below rest on that.
std::string capture_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%05dscreenshot.bmp", number);
    return name;
}

// Takes the name by value to have writable characters to pass on; the method's result is dropped.
void add(bitmapfilelist& list, std::string name) { list.add_bitmapfile_to_list(name.data()); }

// The list writes "bitmapfilelist.lst" into the current directory when it goes, so every case
// runs in a directory of its own.
class FileList : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null buffer glibc allocates the path itself, hence the free once it is copied.
        char* here = getcwd(nullptr, 0);
        ASSERT_NE(here, nullptr);
        previous = here;
        std::free(here);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Runs after the test body, so a list local to the test has already written its file into dir,
    // and before dir is destroyed, so the process no longer stands in that directory.
    void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }

    TempDir dir;
    std::string previous;
};

TEST_F(FileList, FiftySecondNameGrowsToSecondStepKeepingText) {
    bitmapfilelist list;
    EXPECT_EQ(list.capacity(), 1024u);
    std::string expected;
    for (int i = 0; i < 51; ++i) {
        add(list, capture_name(i));
        expected += capture_name(i) + "\n";
    }
    // With the terminating zero the text takes 1021 of the 1024 bytes; the next name needs 1041
    // and forces the second step.
    EXPECT_EQ(expected.size(), 1020u);
    EXPECT_EQ(list.capacity(), 1024u);
    add(list, capture_name(51));
    expected += capture_name(51) + "\n";
    EXPECT_EQ(list.capacity(), 2048u);
    EXPECT_EQ(list.text(), expected);
}

// A line feed is added only to a name that holds none. One in the middle counts too, which is why
// "plain" follows "lines" on the same line.
TEST_F(FileList, NameHoldingALineFeedIsTakenUnchanged) {
    bitmapfilelist list;
    add(list, "first.bmp\n");
    add(list, "two\nlines");
    add(list, "plain");
    EXPECT_STREQ(list.text(), "first.bmp\ntwo\nlinesplain\n");
}

TEST_F(FileList, NameOfAnyLengthGrowsAsManyStepsAsItNeeds) {
    struct {
        // Length 1020 needs exactly 1024 bytes and still fits; 1021 needs 1025 and takes a second
        // step. 5000 needs 5004, so one call must grow by four steps at once.
        size_t length;
        uint32_t capacity;
    } cases[] = {{1020, 1024}, {1021, 2048}, {2045, 3072}, {5000, 5120}};
    // "a\n" comes first: a name of length L then needs 2 + L + 1 + 1 bytes.
    for (auto c : cases) {
        bitmapfilelist list;
        add(list, "a");
        std::string name(c.length - 2, 'x');
        // The marks at both ends show a name cut short or shifted; they make up the two characters
        // left out above.
        name = "<" + name + ">";
        add(list, name);
        EXPECT_EQ(list.text(), "a\n" + name + "\n") << c.length;
        EXPECT_EQ(list.capacity(), c.capacity) << c.length;
    }
}

TEST_F(FileList, MoreThanAMillionNamesKeepEveryByte) {
#ifdef QUILMAR_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's realloc copies every block, which makes this list quadratic";
#endif
    std::string expected;
    {
        // The list writes its file when it is destroyed, so the inner block must end before the
        // file is read.
        bitmapfilelist list;
        list.write_at_end();
        char name[32];
        for (int i = 0; i < 1200000; ++i) {
            std::snprintf(name, sizeof name, "%05dscreenshot.bmp", i);
            list.add_bitmapfile_to_list(name);
            expected.append(name).append("\n");
        }
        ASSERT_EQ(list.text(), expected);
        // Text and terminating zero rounded up to whole steps: 25,300,000 bytes of names give a
        // capacity of 25,300,992.
        EXPECT_EQ(list.capacity(), (expected.size() + 1 + 1023) / 1024 * 1024);
    }
    EXPECT_EQ(read_file("bitmapfilelist.lst"), expected);
}

TEST_F(FileList, TearDownWritesExactlyTheText) {
    // At 40 bytes the old file is longer than the 37 written below, so leftovers of it would show
    // at the end.
    write_file("bitmapfilelist.lst", "00007screenshot.bmp\nfrom an earlier run\n");
    {
        bitmapfilelist list;
        list.write_at_end();
        add(list, capture_name(0));
        // Only a line feed counts as a line end: the carriage return is kept and a line feed still
        // follows it.
        add(list, "with space\r");
        add(list, "ends\n");
    }
    EXPECT_EQ(read_file("bitmapfilelist.lst"), "00000screenshot.bmp\nwith space\r\nends\n");
}

TEST_F(FileList, EmptyListLeavesAnEmptyFile) {
    write_file("bitmapfilelist.lst", "00000screenshot.bmp\n");
    {
        bitmapfilelist list;
        // Asking for the file is enough to empty the earlier one, even though no name was added.
        list.write_at_end();
    }
    EXPECT_TRUE(file_exists("bitmapfilelist.lst"));
    EXPECT_EQ(read_file("bitmapfilelist.lst"), "");
}

// Only the viewer asks for the file: any other list, the global one of a test included, leaves
// the folder as it was.
TEST_F(FileList, ListNotAskedToWriteLeavesNoFile) {
    {
        bitmapfilelist list;
        add(list, capture_name(0));
    }
    EXPECT_FALSE(file_exists("bitmapfilelist.lst"));
}

TEST_F(FileList, ListFileThatCannotBeCreatedIsLostSilently) {
    // A directory under the list's name makes opening it for writing fail; the list must still be
    // destroyed without ending the test, and the directory must stay.
    ASSERT_EQ(mkdir("bitmapfilelist.lst", 0755), 0);
    {
        bitmapfilelist list;
        list.write_at_end();
        add(list, capture_name(0));
    }
    struct stat st;
    ASSERT_EQ(stat("bitmapfilelist.lst", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileList, NullNameAddsNothing) {
    bitmapfilelist list;
    EXPECT_FALSE(list.reserve(nullptr));
    // 1 is the result for a name not taken, and the text of an untouched list is an empty string
    // rather than null.
    EXPECT_EQ(list.add_bitmapfile_to_list(nullptr), 1);
    EXPECT_STREQ(list.text(), "");
}

// With the address space capped, the growth a huge name needs cannot be had: the list must stay
// as it was rather than take the name or write past its buffer.
TEST_F(FileList, NameWhoseMemoryCannotBeHadIsNotAdded) {
#ifdef QUILMAR_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator does not return null";
#else
    // Runs in a child process, so the lowered limit ends with it. The 256 MiB name is built before
    // the cap, which leaves 64 MiB above the current size: only the list's own growth can fail.
    // Status 2 means the set-up failed, 1 that the list took the name or changed, 0 that it kept
    // its text and capacity.
    EXPECT_EXIT(
        {
            bitmapfilelist list;
            add(list, "kept");
            std::string huge(256u << 20, 'h');
            unsigned long long pages = 0;
            FILE* statm = std::fopen("/proc/self/statm", "r");
            if (!statm || std::fscanf(statm, "%llu", &pages) != 1) std::_Exit(2);
            std::fclose(statm);
            rlimit cap{};
            cap.rlim_cur = cap.rlim_max = pages * sysconf(_SC_PAGESIZE) + (64ull << 20);
            if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
            bool reserved = list.reserve(huge.c_str());
            list.add_bitmapfile_to_list(huge.data());
            bool kept = std::string(list.text()) == "kept\n" && list.capacity() == 1024;
            std::_Exit(!reserved && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
