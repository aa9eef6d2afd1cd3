// read_cleanlist: which names a capture list yields, line by line, without touching any file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cleanlist.h"
#include "run.h"

namespace {

// Runs read_cleanlist on lists held in memory and compares the names it reports with those
// expected. The reader calls back once per name with an untyped context, which here is the vector
// being filled, so names arrive in list order and are copied at once. A table of cases covers the
// line rules, and a separate test covers a stream that fails.
void collect(const char* name, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(name);
}

std::vector<std::string> names_in(const std::string& list) {
    std::vector<std::string> names;
    // fmemopen wants a writable buffer, which must last until fclose. Passing the size keeps zero
    // bytes inside the list, and the "Empty" case relies on a size of 0 being accepted.
    std::string copy = list;
    FILE* in = fmemopen(copy.data(), copy.size(), "r");
    if (!in) {
        ADD_FAILURE() << "fmemopen";
        return names;
    }
    read_cleanlist(in, collect, &names);
    std::fclose(in);
    return names;
}

struct ListCase {
    const char* what;
    std::string list;
    std::vector<std::string> names;
};

// Cases show by name in test listings, not as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

// The two sides of the length limit: 1023 characters are still a name, while 1024 make the whole
// line drop out.
const std::string x1023(1023, 'x');
const std::string x1024(1024, 'x');

class CleanList : public ::testing::TestWithParam<ListCase> {};

TEST_P(CleanList, YieldsTheNamesOfTheList) { EXPECT_EQ(names_in(GetParam().list), GetParam().names); }

// The first field becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores. The zero-byte list gives its length, 13, because a plain literal would
// end at "abc".
INSTANTIATE_TEST_SUITE_P(
    Lines, CleanList,
    ::testing::Values(
        ListCase{"Empty", "", {}},
        ListCase{"CaptureNames", "00000screenshot.bmp\n00001screenshot.bmp\n",
                 {"00000screenshot.bmp", "00001screenshot.bmp"}},
        ListCase{"EmptyLinesNameNothing", "\n\na\n\n", {"a"}},
        ListCase{"LastLineWithoutLineFeed", "a\nlast", {"a", "last"}},
        ListCase{"SpacesQuotesAndWildcardsAreKept", " two words \n\"q\"\n*.bmp\n",
                 {" two words ", "\"q\"", "*.bmp"}},
        ListCase{"CarriageReturnStaysInTheName", "crlf.bmp\r\n", {"crlf.bmp\r"}},
        ListCase{"LineHoldingAZeroByteIsSkipped", std::string("abc\0def\nnext\n", 13), {"next"}},
        ListCase{"NameOf1023CharactersIsTaken", x1023 + "\nnext\n", {x1023, "next"}},
        ListCase{"NameOf1023CharactersAtTheEnd", x1023, {x1023}},
        ListCase{"NameOf1024CharactersIsSkippedWhole", x1024 + "\nnext\n", {"next"}},
        ListCase{"VeryLongLineIsSkippedWhole", std::string(3000, 'y') + "z\nnext", {"next"}},
        ListCase{"OverLongLastLineIsSkippedWhole", "a\n" + x1024, {"a"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.what); });

TEST(CleanListStream, ReadErrorEndsTheList) {
    TempDir dir;
    // On Linux a directory opens for reading but each read fails, so the stream reports an error
    // and never end of file. A reader that waited only for end of file would not return.
    FILE* in = std::fopen(dir.path().c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::vector<std::string> names;
    read_cleanlist(in, collect, &names);
    std::fclose(in);
    EXPECT_TRUE(names.empty());
}

}  // namespace
