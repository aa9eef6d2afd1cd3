// Tests of the look keys: each value parser, and the keys read through the settings reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "conffile.h"
#include "look_settings.h"
#include "run.h"

namespace {

// Checks the settings values on two levels. parse_window and title_text are called directly with
// short texts, while the other tests write a settings text to a scratch file, have
// conffile::readstream read it, and then compare its return value, the message, the fields of
// look() and the print-out of effective_settings(). The loops over settings texts make a fresh
// conffile for each row, so a row cannot pass or fail because of what an earlier one set.
struct WindowCase {
    const char* text;
    bool ok;
    int width, height;
};

TEST(WindowValue, TakesWidthByHeightInRangeAndNothingElse) {
    // Both edges of the range are tried from either side: 16 and 8192 are taken, 15 and 8193
    // refused. The last row is a number too large for a signed 64-bit integer, so it must be
    // refused rather than wrapped or clamped into the range.
    const WindowCase cases[] = {
        {"1280x720", true, 1280, 720}, {"16x16", true, 16, 16},     {"8192x8192", true, 8192, 8192},
        {"15x300", false, 0, 0},       {"300x8193", false, 0, 0},   {"1280X720", false, 0, 0},
        {"1280x", false, 0, 0},        {"x720", false, 0, 0},       {"1280x720x3", false, 0, 0},
        {"-300x300", false, 0, 0},     {"300.5x300", false, 0, 0},  {"", false, 0, 0},
        {"99999999999999999999x300", false, 0, 0},
    };
    for (const WindowCase& c : cases) {
        // Both start at 0 and the refused rows expect 0, so a parser that stored 1280 from "1280x"
        // before noticing the missing height would fail here.
        int w = 0, h = 0;
        EXPECT_EQ(parse_window(c.text, &w, &h), c.ok) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST(TitleText, KeepsInnerBlanksAndDropsOneEnclosingPairOfQuotes) {
    EXPECT_EQ(title_text("Mode 1, 640.7 Hz  \t"), "Mode 1, 640.7 Hz");
    EXPECT_EQ(title_text("\"Mode 1\""), "Mode 1");
    // These quotes stay because they do not enclose the whole text, which begins with a and ends
    // with c.
    EXPECT_EQ(title_text("a \"b\" c"), "a \"b\" c");
    EXPECT_EQ(title_text("   "), "");
    // A carriage return counts as a blank, so the one left over from a CR LF line end does not
    // become a title.
    EXPECT_EQ(title_text("\r"), "");
}

// Reads content through the settings reader into c.
bool read_settings(conffile& c, const std::string& content, std::string* message) {
    // The folder goes away on return, after the stream has been closed, so each call starts from
    // an empty folder and c must have taken all it needs by then.
    TempDir dir;
    write_file(dir.file("s.conf"), content);
    FILE* in = std::fopen(dir.file("s.conf").c_str(), "r");
    const bool taken = c.readstream(in, message);
    std::fclose(in);
    return taken;
}

TEST(WordKeys, TakeOnlyTheirWordsCaseSensitive) {
    struct WordCase {
        const char* content;
        bool ok;
    };
    // "motion " followed by the line feed gives the key an empty value, which is refused like a
    // wrong word.
    const WordCase cases[] = {
        {"look report\n", true}, {"look plain\n", true},   {"look Report\n", false},
        {"motion static\n", true}, {"motion swing\n", true}, {"motion \n", false},
        {"ghost on\n", true},    {"ghost off\n", true},    {"ghost yes\n", false},
        {"turntable on\n", true}, {"turntable off\n", true}, {"turntable 360\n", false},
        {"colour_bar alone\n", true}, {"colour_bar off\n", true}, {"colour_bar Alone\n", false},
    };
    for (const WordCase& c : cases) {
        conffile settings;
        std::string message;
        EXPECT_EQ(read_settings(settings, c.content, &message), c.ok) << c.content;
    }
    conffile c;
    std::string message;
    // Plain is also the default look, so report comes first: the test then shows that the later
    // line really writes plain, not that the field was left untouched.
    ASSERT_TRUE(read_settings(c, "look report\nmotion static\nghost on\nedges off\nlook plain\nmotion swing\n", &message));
    EXPECT_EQ(c.look().look, Look::plain);
    EXPECT_EQ(c.look().motion, Motion::swing);
    EXPECT_TRUE(c.look().ghost);
    EXPECT_FALSE(c.look().edges);
    ASSERT_TRUE(read_settings(c, "colour_bar alone\n", &message));
    EXPECT_EQ(c.look().colour_bar, ColourBar::alone);
    // The line feed in front ties the match to the start of a line, so the end of some longer key
    // could not satisfy it.
    EXPECT_NE(c.effective_settings().find("\ncolour_bar alone\n"), std::string::npos);
}

TEST(LookKeys, DefaultToThePlainLookAndTheLaterLineHolds) {
    conffile plain;
    std::string message;
    ASSERT_TRUE(read_settings(plain, "cycle 1\n", &message));
    EXPECT_EQ(plain.look().look, Look::plain);
    // Width 0 means that no window line was read; it cannot be mistaken for a given size, since
    // the smallest accepted side is 16.
    EXPECT_EQ(plain.look().window_width, 0);
    EXPECT_TRUE(plain.look().edges);
    EXPECT_FALSE(plain.look().scale_automatic || plain.look().deltap_automatic || plain.look().ghost);

    conffile c;
    // Keys given twice must keep the second value. The title line also shows where a value ends:
    // "# frequency" is dropped together with the blank before it, while the comma and the inner
    // blanks stay.
    ASSERT_TRUE(read_settings(c,
                              "look plain\nlook report\nwindow 300x200\nwindow 1280x720\nmotion static\n"
                              "title first\ntitle Mode 1, 640.7 Hz # frequency\nghost on\nedges off\n",
                              &message))
        << message;
    const LookSettings& l = c.look();
    EXPECT_EQ(l.look, Look::report);
    EXPECT_EQ(l.window_width, 1280);
    EXPECT_EQ(l.window_height, 720);
    EXPECT_EQ(l.motion, Motion::static_);
    EXPECT_STREQ(l.title, "Mode 1, 640.7 Hz");
    EXPECT_TRUE(l.ghost);
    EXPECT_FALSE(l.edges);
}

// Scripts read the settings through this print-out: the look keys follow the fourteen only
// when set, so the print-out of a file without them stays as it was.
TEST(LookKeys, ShowInTheEffectiveSettingsOnlyWhenSet) {
    conffile plain;
    std::string message;
    ASSERT_TRUE(read_settings(plain, "cycle 1\n", &message));
    const std::string fourteen = plain.effective_settings();
    EXPECT_EQ(fourteen.find("look"), std::string::npos);

    conffile c;
    ASSERT_TRUE(read_settings(c, "cycle 1\nlook report\nwindow 640x360\nscale automatic\ntitle A b\nedges off\n"
                                 "turntable on\n",
                              &message));
    const std::string shown = c.effective_settings();
    EXPECT_NE(shown.find("\nscale automatic\n"), std::string::npos) << shown;
    // Comparing everything from avi_end to the end fixes the order of the look keys and rules out
    // extra lines after them. The automatic scale is printed ahead of avi_end, which is why it is
    // looked up separately above. Were avi_end absent, substr would throw and fail the test.
    EXPECT_EQ(shown.substr(shown.find("avi_end")),
              "avi_end 0\nlook report\nwindow 640x360\ntitle A b\nedges off\nturntable on\n");
}

// A history's pace: an expression of seconds above 0, shown as the reader took it; anything
// else is refused with a sentence naming the key, not taken as 0 (which would stop the clock).
TEST(StateSeconds, TakesSecondsAboveZeroAndRefusesTheRest) {
    struct SecondsCase {
        const char* content;
        bool ok;
        double seconds;
    };
    // The value is worked out as an expression, so 1/4 gives 0.25 and 1/0 has no usable result.
    // The key without a value is refused as well.
    const SecondsCase cases[] = {
        {"state_seconds 0.5\n", true, 0.5},    {"state_seconds 1/4\n", true, 0.25},
        {"state_seconds 3 # a slow pace\n", true, 3}, {"state_seconds 0\n", false, 0},
        {"state_seconds -1\n", false, 0},      {"state_seconds 1/0\n", false, 0},
        {"state_seconds fast\n", false, 0},    {"state_seconds\n", false, 0},
    };
    for (const SecondsCase& c : cases) {
        conffile settings;
        std::string message;
        EXPECT_EQ(read_settings(settings, c.content, &message), c.ok) << c.content;
        if (!c.ok) {
            EXPECT_NE(message.find("key state_seconds does not take the value"), std::string::npos) << message;
            EXPECT_NE(message.find("(a number of seconds above 0)"), std::string::npos) << message;
            EXPECT_TRUE(settings.message_is_diagnostic());
            // A refused row has no value worth comparing, only its message.
            continue;
        }
        // Exact comparison of doubles holds here because 0.5, 0.25 and 3 have exact binary forms.
        EXPECT_EQ(settings.look().state_seconds, c.seconds) << c.content;
    }
    conffile unset, set;
    std::string message;
    ASSERT_TRUE(read_settings(unset, "cycle 1\n", &message));
    EXPECT_EQ(unset.effective_settings().find("state_seconds"), std::string::npos);
    ASSERT_TRUE(read_settings(set, "cycle 1\nstate_seconds 0.1\n", &message));
    // 0.1 has no exact binary form, so this fails if the print-out shows the stored digits at full
    // length instead of the short number.
    EXPECT_NE(set.effective_settings().find("\nstate_seconds 0.1\n"), std::string::npos) << set.effective_settings();
}

struct AutomaticCase {
    const char* content;
    bool scale_automatic, deltap_automatic;
    double scale, deltap;
};

TEST(AutomaticValues, ScaleAndDeltapTakeAutomaticAndALaterNumberUndoesIt) {
    // In the first row scale ends at 1, not 3: the word automatic also puts the number back to 1.
    // In the third row deltap keeps its 7, as the word acts only on its own key.
    const AutomaticCase cases[] = {
        {"scale 3\nscale automatic\ndeltap automatic\n", true, true, 1, 1},
        {"scale automatic\nscale 2\ndeltap automatic\ndeltap 4\n", false, false, 2, 4},
        {"deltap 7\nscale automatic\n", true, false, 1, 7},
    };
    for (const AutomaticCase& c : cases) {
        conffile settings;
        std::string message;
        ASSERT_TRUE(read_settings(settings, c.content, &message)) << c.content;
        EXPECT_EQ(settings.look().scale_automatic, c.scale_automatic) << c.content;
        EXPECT_EQ(settings.look().deltap_automatic, c.deltap_automatic) << c.content;
        EXPECT_EQ(settings.scale(), c.scale) << c.content;
        EXPECT_EQ(settings.deltap(), c.deltap) << c.content;
    }
    // Other words still stop the reading as the specified reader does: silently.
    conffile other_word;
    std::string message;
    // "auto" is the beginning of the accepted word, so this also rules out abbreviations.
    EXPECT_FALSE(read_settings(other_word, "scale auto\n", &message));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(other_word.message_is_diagnostic());
}

struct RefusedCase {
    const char* content;
    const char* message;
};

TEST(RefusedValues, StopTheReadingWithADiagnosticNamingKeyLineAndValue) {
    const RefusedCase cases[] = {
        {"look fancy\n", "line 1: key look does not take the value 'fancy' (plain or report)\n"},
        {"cycle 1\n\n# c\nwindow 10x10\n",
         "line 4: key window does not take the value '10x10' (WIDTHxHEIGHT, each side 16 to 8192 "
         "pixels)\n"},
        {"motion wobble\n", "line 1: key motion does not take the value 'wobble' (swing or static)\n"},
        {"ghost yes\n", "line 1: key ghost does not take the value 'yes' (on or off)\n"},
        {"edges\n", "line 1: key edges does not take the value '' (on or off)\n"},
    };
    for (const RefusedCase& c : cases) {
        conffile settings;
        std::string message;
        EXPECT_FALSE(read_settings(settings, c.content, &message)) << c.content;
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(settings.message_is_diagnostic());
    }
    // A line read in two pieces still counts as one line.
    conffile split;
    std::string message;
    EXPECT_FALSE(read_settings(split, std::string(1500, ' ') + "\nlook x\n", &message));
    EXPECT_EQ(message, "line 2: key look does not take the value 'x' (plain or report)\n");
    // A NUL ends what the reader sees of a line, not the line.
    conffile nul;
    // The length 17 must be given, because a string built from the bare literal would stop at the
    // NUL after "cycle 1". It has to be adjusted whenever the text changes.
    EXPECT_FALSE(read_settings(nul, std::string("cycle 1\0\n\nlook x\n", 17), &message));
    EXPECT_EQ(message, "line 3: key look does not take the value 'x' (plain or report)\n");
}

}  // namespace
