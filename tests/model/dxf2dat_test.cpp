// DXF face extraction: token streams and real-world file shapes against their exact middle files
// and warnings, the token reader's limits, and the stream-sharing entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxf2dat.h"
#include "streams.h"

namespace {

// The smallest complete input: the five opening tokens, one entity with three corners, and the
// closing ENDSEC. Many cases below are this text with one thing changed.
const std::string kTriangle = tokens_per_line(
    "0 SECTION 2 ENTITIES 0 3DFACE 10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0 0 ENDSEC 0 EOF");
// The corner count stands on its own line, then x, y and z of each corner in turn, whatever order
// the axes had in the DXF text.
const std::string kTriangleFace =
    "3\n0.000000000000000 0.000000000000000 0.000000000000000 1.000000000000000 0.000000000000000 "
    "0.000000000000000 1.000000000000000 1.000000000000000 0.000000000000000\n";
const std::string kSquareFace =
    "4\n0.000000000000000 0.000000000000000 0.000000000000000 2.000000000000000 0.000000000000000 "
    "0.000000000000000 2.000000000000000 2.000000000000000 0.000000000000000 0.000000000000000 "
    "2.000000000000000 4.000000000000000\n";
// The two warnings, byte for byte. This one is expected when a corner number in a group code
// doesn't fit the place reached in the entity, and the face is still written.
const std::string kFx = "fxと文脈中の点番号が一致しません\n";
// Expected when the axes have unequal numbers of values or more than four each; that entity gives
// no face.
const std::string kCounts = "xyzの座票数が一致しません\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    // Aborts when the pattern is absent. Otherwise a case would run on unchanged text and could
    // pass without testing anything. Only the first match is replaced.
    if (at == std::string::npos) std::abort();
    return text.replace(at, from.size(), to);
}

// One token stream with everything the conversion gives back: the middle file, the warnings, the
// face count, and whether the scan met ENDSEC rather than the end of input.
struct TokenCase {
    const char* name;
    std::string dxf;
    std::string middle;
    std::string messages;
    int32_t faces;
    bool reached_endsec;
};

// Cases show by name in test listings, not as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

std::vector<TokenCase> token_cases() {
    const std::string tri_pairs = "10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0";
    const std::string head = "0 SECTION 2 ENTITIES 0 3DFACE ";
    const std::string tail = " 0 ENDSEC 0 EOF";
    std::string one_line = "0 SECTION 2 ENTITIES 0 3DFACE " + tri_pairs + tail;
    std::string crlf;
    for (char c : kTriangle) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string indented;
    for (size_t i = 0, start = 0, line = 0; i < kTriangle.size(); ++i) {
        if (kTriangle[i] != '\n') continue;
        // Even lines are group codes and get two blanks in front, as many DXF writers indent them.
        // The copied piece includes its line feed.
        indented += (line % 2 == 0 ? "  " : "") + kTriangle.substr(start, i - start + 1);
        start = i + 1;
        ++line;
    }
    std::string separators = one_line;
    for (size_t i = 0, k = 0; i < separators.size(); ++i) {
        // k moves on only at blanks, so the six separators are used in turn and no two tokens run
        // together.
        if (separators[i] == ' ') separators[i] = "\t\v\f \t\r"[k++ % 6];
    }
    // Cut to three characters, these codes become "100" and "211". The case expects the same face
    // as from 10 and 21, so the characters after the second must not matter.
    std::string long_codes = replaced(replaced(kTriangle, "\n10\n", "\n10000000\n"), "\n21\n", "\n2111111\n");
    // The first value has 1024 characters, one more than a buffer of 1024 can hold beside its
    // terminator, so its final 5 is lost and it reads as 0. The second has 1023 characters, just
    // fits, and reads as 5.
    std::string long_values = replaced(replaced(kTriangle, "\n11\n1\n", "\n11\n" + std::string(1023, '0') + "5\n"),
                                       "\n22\n1\n", "\n22\n" + std::string(1022, '0') + "5\n");
    // The first entity name has a NUL after 3DFACE, so it is a different token and its pairs are
    // passed over. In the second entity the value "1", NUL, "junk" reads as 1, because atof stops
    // at the NUL. That leaves exactly one face. The explicit lengths 8 and 11 keep the NULs in the
    // strings.
    std::string nul_tokens = tokens_per_line("0 SECTION 2 ENTITIES 0") + std::string("3DFACE\0\n", 8) +
                             tokens_per_line(tri_pairs + " 0") +
                             replaced(tokens_per_line("3DFACE " + tri_pairs + tail), "\n11\n1\n",
                                      std::string("\n11\n1\0junk\n", 11));
    // Some cases depend on the five opening tokens being passed unexamined. With a HEADER section
    // first, the scan then stops at that section's ENDSEC and never gets to ENTITIES; with 3DFACE
    // as the fifth token, the entity's name is already used up. An entity is complete once its
    // closing 0 is read, so input that ends right there keeps the face, while input cut earlier
    // drops it. When 11 comes before 10, both codes are out of place, which gives two warnings,
    // and the corners stay in the order met: x is 1, 0, 1.
    return {
        {"EmptyEntitiesSection", tokens_per_line("0 SECTION 2 ENTITIES 0 ENDSEC 0 EOF"), "", "", 0, true},
        {"OneTriangle", kTriangle, kTriangleFace, "", 1, true},
        {"LayerPairDropsOnlyItsEntity",
         tokens_per_line(head + "8 0 " + tri_pairs + " 0 3DFACE " + tri_pairs + tail), kTriangleFace, "", 1,
         true},
        {"AxesInBlocks",
         tokens_per_line(head + "10 0 11 2 12 2 13 0 20 0 21 0 22 2 23 2 30 0 31 0 32 0 33 4" + tail),
         kSquareFace, "", 1, true},
        {"AxesInterleaved",
         tokens_per_line(head + "10 0 20 0 30 0 11 2 21 0 31 0 12 2 22 2 32 0 13 0 23 2 33 4" + tail),
         kSquareFace, "", 1, true},
        {"ElevenBeforeTenWarnsTwiceAndKeepsOrderMet",
         tokens_per_line(head + "11 1 10 0 12 1 20 0 21 0 22 1 30 0 31 0 32 0" + tail),
         "3\n1.000000000000000 0.000000000000000 0.000000000000000 0.000000000000000 0.000000000000000 "
         "0.000000000000000 1.000000000000000 1.000000000000000 0.000000000000000\n",
         kFx + kFx, 1, true},
        {"CountMismatchDropsEntityOnly",
         tokens_per_line(head + "10 0 11 2 12 2 13 0 20 0 21 0 22 2 23 2 30 0 31 0 32 0 0 3DFACE " + tri_pairs +
                         tail),
         kTriangleFace, kCounts, 1, true},
        {"FifthValueOnAnAxisDropsEntity",
         tokens_per_line(head + "10 0 11 0 12 0 13 0 14 9 20 0 21 0 22 0 23 0 24 9 30 0 31 0 32 0 33 0 34 9 0 "
                                "3DFACE " +
                         tri_pairs + tail),
         kTriangleFace, kCounts, 1, true},
        {"CrLfLineEnds", crlf, kTriangleFace, "", 1, true},
        {"IndentedGroupCodes", indented, kTriangleFace, "", 1, true},
        {"AllTokensOnOneLine", one_line, kTriangleFace, "", 1, true},
        {"TabsAndOtherSeparators", separators, kTriangleFace, "", 1, true},
        {"HeaderSectionFirstGivesNoFaces",
         tokens_per_line("0 SECTION 2 HEADER 9 $ACADVER 1 AC1009 0 ENDSEC 0 SECTION 2 ENTITIES 0 3DFACE " +
                         tri_pairs + tail),
         "", "", 0, true},
        {"FifthOpeningTokenIsNotExamined", tokens_per_line("0 SECTION 2 ENTITIES 3DFACE " + tri_pairs + tail), "",
         "", 0, true},
        {"EntityWithoutCornersIsAnEmptyFace", tokens_per_line(head + "0 ENDSEC 0 EOF"), "0\n\n", "", 1, true},
        {"GroupCodeStartingWithZeroIsPassedOver", tokens_per_line(head + "05 A1 " + tri_pairs + tail),
         kTriangleFace, "", 1, true},
        {"EmptyInputEndsAtOnce", "", "", "", 0, false},
        {"FewerThanFiveTokens", tokens_per_line("0 SECTION 2"), "", "", 0, false},
        {"InputCutInsideEntityDropsItKeepsEarlierFaces",
         tokens_per_line(head + tri_pairs + " 0 3DFACE 10 0 20 0 30 0 11 1"), kTriangleFace, "", 1, false},
        {"InputCutBetweenCodeAndValue", tokens_per_line(head + "10 0 20 0 30"), "", "", 0, false},
        {"InputEndingAfterClosingCodeKeepsTheFace", tokens_per_line(head + tri_pairs + " 0"), kTriangleFace, "",
         1, false},
        {"LongGroupCodesKeepTheirFirstThreeCharacters", long_codes, kTriangleFace, "", 1, true},
        {"LongValueIsCutAtBufferCapacity", long_values,
         "3\n0.000000000000000 0.000000000000000 0.000000000000000 0.000000000000000 0.000000000000000 "
         "0.000000000000000 1.000000000000000 5.000000000000000 0.000000000000000\n",
         "", 1, true},
        {"NulIsAnOrdinaryTokenCharacter", nul_tokens, kTriangleFace, "", 1, true},
        {"ValuesReadAsAtofDoes",
         tokens_per_line(head + "10 1e2 20 -.5 30 -0 11 0x10 21 +3 31 inf 12 abc 22 5junk 32 -1e400" + tail),
         "3\n100.000000000000000 -0.500000000000000 -0.000000000000000 16.000000000000000 3.000000000000000 inf "
         "0.000000000000000 5.000000000000000 -inf\n",
         "", 1, true},
    };
}

// Runs each row of the table as a test of its own, so one failing row doesn't hide the others.
class TokenStreams : public ::testing::TestWithParam<TokenCase> {};

// Comparing the messages too, even when empty, catches a warning raised for input that should pass
// in silence.
TEST_P(TokenStreams, GiveTheirExactMiddleFile) {
    const TokenCase& c = GetParam();
    Converted got = convert(c.dxf);
    EXPECT_EQ(got.middle, c.middle);
    EXPECT_EQ(got.messages, c.messages);
    EXPECT_EQ(got.result.faces, c.faces);
    EXPECT_EQ(got.result.reached_endsec, c.reached_endsec);
}

INSTANTIATE_TEST_SUITE_P(Dxf, TokenStreams, ::testing::ValuesIn(token_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A fixture name without its extension. The .dxf file is the input and the .dat file of the same
// name holds the expected middle file.
struct ShapeCase {
    const char* shape;
    int32_t faces;
};

// Cases show by name in test listings, not as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.shape; }

class FileShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FileShapes, ConvertToTheirPinnedMiddleFile) {
    const ShapeCase& c = GetParam();
    Converted got = convert(model_fixture(std::string(c.shape) + ".dxf"));
    EXPECT_EQ(got.middle, model_fixture(std::string(c.shape) + ".dat"));
    // None of these file shapes may raise a warning, not even the one that gives no face.
    EXPECT_EQ(got.messages, "");
    EXPECT_EQ(got.result.faces, c.faces);
    EXPECT_TRUE(got.result.reached_endsec);
}

// A count of 0 is a real expectation here: header_then_entities must give no face and still report
// that ENDSEC was met, because the scan ends at the first one.
INSTANTIATE_TEST_SUITE_P(Dxf, FileShapes,
                         ::testing::Values(ShapeCase{"header_then_entities", 0}, ShapeCase{"comments_999", 2},
                                           ShapeCase{"crlf_blank_values", 1}, ShapeCase{"layer_colour_pairs", 1},
                                           ShapeCase{"triangle_fourth_repeated", 1}),
                         [](const auto& info) { return std::string(info.param.shape); });

TEST(DxfLongInput, HundredMegabyteTokenIsPassedOverAndScanGoesOn) {
    const size_t len = 100u * 1024 * 1024;
    // The long token stands where an entity name is expected. The tail starts at 3DFACE, since the
    // five opening tokens are already in the head.
    FILE* in = open_generated(tokens_per_line("0 SECTION 2 ENTITIES 0"), 'x', len,
                              "\n" + kTriangle.substr(kTriangle.find("3DFACE")));
    OutputStream out;
    OutputStream messages;
    DxfConversion r = dxf2dat_stream(in, out.get(), messages.get());
    std::fclose(in);
    // The face after the long token must come out whole, which shows that the rest of that token
    // was not taken for further tokens.
    EXPECT_EQ(out.text(), kTriangleFace);
    EXPECT_EQ(r.faces, 1);
    EXPECT_TRUE(r.reached_endsec);
}

TEST(Readline, CutsLongTokenAndPassesOverItsRest) {
    InputStream in(" \r\n\tabcdefgh next");
    // Room for three characters and the terminator. The old content "zz" makes sure that the first
    // token really is written.
    char buf[4] = "zz";
    ASSERT_TRUE(readline(buf, sizeof buf, in.get()));
    // The other five characters of "abcdefgh" are read and dropped; otherwise the next call would
    // return "def" instead of the start of "next".
    EXPECT_STREQ(buf, "abc");
    ASSERT_TRUE(readline(buf, sizeof buf, in.get()));
    // A token ended by the end of input still counts as read. Only the call after it returns
    // false, and that call leaves the buffer as it was.
    EXPECT_STREQ(buf, "nex");
    EXPECT_FALSE(readline(buf, sizeof buf, in.get()));
    EXPECT_STREQ(buf, "nex");
}

TEST(Readline, HundredMegabyteTokenStaysWithinBuffer) {
    FILE* in = open_generated("", '7', 100u * 1024 * 1024, " after");
    // Filled with q and no terminator, so strlen gives 1023 only if readline itself ends the
    // string at the last byte.
    std::vector<char> buf(1024, 'q');
    ASSERT_TRUE(readline(buf.data(), static_cast<int>(buf.size()), in));
    EXPECT_EQ(std::strlen(buf.data()), 1023u);
    ASSERT_TRUE(readline(buf.data(), static_cast<int>(buf.size()), in));
    // The second token shows that the rest of the first one was consumed, not just cut.
    EXPECT_STREQ(buf.data(), "after");
    std::fclose(in);
}

TEST(TokenReader, StopsAtEndWithBufferUnchanged) {
    InputStream in(std::string("a\0b  \n", 6));
    DxfTokenReader tokens(in.get());
    char buf[8] = "";
    size_t len = 0;
    ASSERT_TRUE(tokens.next(buf, sizeof buf, &len));
    // The length counts the NUL inside the token and gives 3, where strlen would give 1. Callers
    // that compare whole tokens need this length.
    EXPECT_EQ(std::string(buf, len), std::string("a\0b", 3));
    std::strcpy(buf, "keep");
    EXPECT_FALSE(tokens.next(buf, sizeof buf, &len));
    // A second call at the end must return false again, so a caller may ask once more without
    // harm.
    EXPECT_FALSE(tokens.next(buf, sizeof buf, &len));
    EXPECT_STREQ(buf, "keep");
}

TEST(AtSurface, WritesOneEntityPerCallAndCountsIt) {
    InputStream in(tokens_per_line("3DFACE 8 0 10 0 0 LINE 3DFACE 10 0 20 0 30 0 11 1 21 0 31 0 12 1 22 1 32 0 0 ENDSEC"));
    OutputStream out;
    char token[1024] = "";
    // The counter is a global that other conversions in this process may have raised, so it starts
    // from zero here.
    g_linescnt = 0;
    // The token begins empty, so the call reads 3DFACE from the stream itself. It returns false
    // for the dropped entity and leaves the name in the token, which the loop below then starts
    // from.
    EXPECT_FALSE(atSurface(in.get(), out.get(), token));  // the layer pair drops it
    EXPECT_STREQ(token, "3DFACE");
    std::vector<bool> results;
    while (std::strcmp(token, "ENDSEC") != 0 && !std::feof(in.get())) results.push_back(atSurface(in.get(), out.get(), token));
    // The six calls are 10, 0, 0 and LINE, each passed over as a single token, then the whole
    // 3DFACE with its closing 0, and last ENDSEC, which ends the loop.
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, true, true, true}));
    EXPECT_EQ(out.text(), kTriangleFace);
    // Only the face that was written is counted, not the one dropped for its layer pair.
    EXPECT_EQ(g_linescnt, 1);
}

}  // namespace
