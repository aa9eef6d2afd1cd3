// Delta DXF: pairs of token streams against their exact delta text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delta.h"
#include "streams.h"

namespace {

// One pair of inputs with the whole text that makedelta_stream must write for it. The strings
// carry their own length, so a case may hold NUL bytes.
struct DeltaCase {
    const char* name;
    std::string before;
    std::string after;
    std::string expected;
};

// Cases show by name in test listings, not as raw bytes.
void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.name; }

// The line for a difference of zero with its 15 decimals. A value that isn't a keyword gives this
// line whenever both files agree on it.
const std::string kZero = "0.000000000000000\n";

std::vector<DeltaCase> delta_cases() {
    const std::string model = tokens_per_line(
        "0 SECTION 2 ENTITIES 0 3DFACE 10 1.5 20 1 30 2 11 1 21 0 31 0 12 1 22 1 32 0 0 ENDSEC 0 EOF");
    const std::string moved = tokens_per_line(
        "0 SECTION 2 ENTITIES 0 3DFACE 10 1.0 20 1.25 30 2 11 1 21 0 31 0 12 1 22 1 32 0 0 ENDSEC 0 EOF");
    // Group codes and keywords stand as they are, and each of the nine coordinates is a number
    // minus itself.
    const std::string same_delta = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n" + kZero + "20\n" + kZero + "30\n" +
                                   kZero + "11\n" + kZero + "21\n" + kZero + "31\n" + kZero + "12\n" + kZero +
                                   "22\n" + kZero + "32\n" + kZero + "0\nENDSEC\n0\nEOF\n";
    std::string moved_delta = same_delta;
    // The replaced length is the code line of 3 characters plus the zero line, so only this pair
    // changes: 1.5 - 1.0 = 0.5 here, and 1 - 1.25 = -0.25 for code 20 below.
    moved_delta.replace(moved_delta.find("10\n" + kZero), 3 + kZero.size(), "10\n0.500000000000000\n");
    moved_delta.replace(moved_delta.find("20\n" + kZero), 3 + kZero.size(), "20\n-0.250000000000000\n");
    std::string padded;
    for (size_t i = 0, start = 0, line = 0; i < model.size(); ++i) {
        if (model[i] != '\n') continue;
        std::string text = model.substr(start, i - start);
        // Even lines are group codes and are right-aligned to width 3, so "0" gets two blanks and
        // "10" gets one. The std::min keeps the unsigned subtraction from wrapping on a longer
        // code. Values get no blanks, and every line ends in CR LF.
        padded += (line % 2 == 0 ? std::string(3 - std::min<size_t>(3, text.size()), ' ') : "") + text + "\r\n";
        start = i + 1;
        ++line;
    }
    // Text that isn't one of the five exact keywords goes through atof: "12abc" against "10.5xyz"
    // gives 1.5, and LAYER against "2LAYER" gives 0 - 2. In the case of long tokens, the 5 after
    // 255 zeros is cut off and the value reads as 0, while the 5 after 254 zeros is the last
    // character kept. In the NUL case, "SECTION" with a NUL at its end is no keyword and becomes a
    // zero. The explicit lengths 18 and 42 keep the NULs in the strings.
    return {
        {"IdenticalFilesGiveZerosAndKeepKeywords", model, model, same_delta},
        {"DifferencesOfBeforeMinusAfter", model, moved, moved_delta},
        {"LeadingBlanksAndCrLfAreDropped", padded, model, same_delta},
        {"KeywordTestIsCaseSensitive", tokens_per_line("0 Section 0 SECTION 2 HEADER 0 EOF"),
         tokens_per_line("0 Section 0 SECTION 2 HEADER 0 EOF"), "0\n" + kZero + "0\nSECTION\n2\n" + kZero + "0\nEOF\n"},
        {"TextValuesBecomeDifferencesOfTheirLeadingNumbers", tokens_per_line("8 12abc 8 LAYER"),
         tokens_per_line("8 10.5xyz 8 2LAYER"), "8\n1.500000000000000\n8\n-2.000000000000000\n"},
        {"GroupCodesComeFromTheFileBefore", tokens_per_line("10 1 20 2"), tokens_per_line("99 0 77 0"),
         "10\n1.000000000000000\n20\n2.000000000000000\n"},
        {"ShorterAfterFileEndsTheDelta", model, tokens_per_line("0 SECTION 2 ENTITIES 0 3DFACE 10 1.0"),
         "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0.500000000000000\n"},
        {"LongerAfterFileIsNotReadFurther", tokens_per_line("0 SECTION 0 EOF"),
         tokens_per_line("0 SECTION 0 EOF 0 3DFACE 10 5"), "0\nSECTION\n0\nEOF\n"},
        {"BeforeEndingAfterGroupCodeWritesOnlyTheCode", tokens_per_line("0 SECTION 2"),
         tokens_per_line("0 SECTION 2 ENTITIES"), "0\nSECTION\n2\n"},
        {"AfterEndingAfterGroupCodeWritesOnlyTheCode", tokens_per_line("0 SECTION 2 ENTITIES"),
         tokens_per_line("0 SECTION 2"), "0\nSECTION\n2\n"},
        {"EmptyInputsGiveEmptyDelta", "", tokens_per_line("0 SECTION"), ""},
        {"LongTokensAreCutTo255Characters",
         tokens_per_line("1" + std::string(300, '0') + " " + std::string(255, '0') + "5 10 " +
                         std::string(254, '0') + "5"),
         tokens_per_line("0 0 10 0"), "1" + std::string(254, '0') + "\n" + kZero + "10\n5.000000000000000\n"},
        {"NulInsideTokenIsKept", std::string("1\0x 2.5 0 SECTION\0", 18), tokens_per_line("1 1 0 0"),
         std::string("1\0x\n1.500000000000000\n0\n0.000000000000000\n", 42)},
    };
}

class DeltaPairs : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(DeltaPairs, GiveTheirExactDeltaText) {
    const DeltaCase& c = GetParam();
    EXPECT_EQ(delta_text(c.before, c.after), c.expected);
}

// The case name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Delta, DeltaPairs, ::testing::ValuesIn(delta_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected text is built from the file's own words rather than pinned, so a fixture may change
// without a change here.
TEST(DeltaFixtures, FileAgainstItselfKeepsItsTokenStructure) {
    for (const char* shape : {"header_then_entities", "comments_999", "crlf_blank_values", "layer_colour_pairs",
                              "triangle_fourth_repeated"}) {
        std::string dxf = model_fixture(std::string(shape) + ".dxf");
        std::string got = delta_text(dxf, dxf);
        std::string expected_tokens;
        // Every second token (the values) becomes a zero unless it is a keyword.
        std::vector<std::string> words;
        std::string word;
        for (char c : dxf) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        for (size_t i = 0; i < words.size(); i += 2) {
            // A file that ends after a group code has no value to subtract, so the code is written
            // alone and the delta ends.
            if (i + 1 == words.size()) {
                expected_tokens += words[i] + "\n";
                break;
            }
            const std::string& v = words[i + 1];
            bool keyword = v == "SECTION" || v == "ENTITIES" || v == "3DFACE" || v == "ENDSEC" || v == "EOF";
            expected_tokens += words[i] + "\n" + (keyword ? v + "\n" : kZero);
        }
        EXPECT_EQ(got, expected_tokens) << shape;
    }
}

TEST(DeltaLongInput, HundredMegabyteTokenKeepsPairsAligned) {
    const std::string tail = "\n10\n1.5\n0\nEOF\n";
    // The token of 100 MiB stands where a value belongs. Its first 255 nines read as a finite
    // number near 1e255, so the difference is 0; as a whole it would overflow to infinity, and
    // infinity minus infinity is NaN.
    FILE* before = open_generated("0\n", '9', 100u * 1024 * 1024, tail);
    FILE* after = open_generated("0\n", '9', 100u * 1024 * 1024, "\n10\n0.5\n0\nEOF\n");
    OutputStream out;
    EXPECT_TRUE(makedelta_stream(before, after, out.get()));
    std::fclose(before);
    std::fclose(after);
    // If the rest of the long token came back as further tokens, codes and values would swap
    // places and the pair 10 with 1.5 - 0.5 = 1 would be lost.
    EXPECT_EQ(out.text(), "0\n" + std::string("0.000000000000000\n") + "10\n1.000000000000000\n0\nEOF\n");
}

}  // namespace
