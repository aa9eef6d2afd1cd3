// Tests of the utility module: the line-feed helper and the one-message error record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "myutil.h"

namespace {

// Checks del_linefeed, which cuts a string in place, and the error record, both as a local object
// and as the one read by get_utilerrer. That global record is shared within a process, so one test
// looks at it in a process of its own and another provokes a failure first.
TEST(DelLinefeed, EndsTheTextAtItsLastLineFeed) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"cycle 2\n", "cycle 2"}, {"a\nb\n", "a\nb"}, {"a\nb", "a"},
        {"cycle 2\r\n", "cycle 2\r"}, {"no line feed", "no line feed"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        del_linefeed(text.data());
        EXPECT_STREQ(text.c_str(), c.result) << c.text;
    }
}

TEST(ErrorRecord, FormatsPlaceRightAlignedInSixteen) {
    _UtilErrer record;
    EXPECT_EQ(record.get(), nullptr);
    record.set("place", "what went wrong");
    EXPECT_STREQ(record.get(), "[           place]  what went wrong");
    // Sixteen is a minimum width: "place" gets 11 blanks in front, while this longer name is
    // printed whole.
    record.set("a_place_of_twenty_c", "second");
    EXPECT_STREQ(record.get(), "[a_place_of_twenty_c]  second");
    record.set("", "");
    EXPECT_STREQ(record.get(), "[                ]  ");
}

// Run in a fresh copy of the test program, so no earlier test can have left a message.
TEST(ErrorRecordDeathTest, GlobalRecordIsEmptyUntilSomethingFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(get_utilerrer() == nullptr ? 0 : 2), ::testing::ExitedWithCode(0), "");
}

TEST(ErrorRecord, RefusedBufferLeavesTheFortySixCharacterMessage) {
    EXPECT_EQ(create_strbuf(-1), nullptr);
    const char* message = get_utilerrer();
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "[   create_strbuf]  Can't create memory buffer");
    // 18 for the bracketed place, 2 blanks and 26 for the sentence.
    EXPECT_EQ(std::strlen(message), 46u);

    char* buffer = create_strbuf(64);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', 64);
    std::free(buffer);
    // A later success does not clear the record.
    EXPECT_STREQ(get_utilerrer(), "[   create_strbuf]  Can't create memory buffer");
}

}  // namespace
