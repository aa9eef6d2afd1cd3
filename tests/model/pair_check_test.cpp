// Structure check of a model pair: pairs of small DXF files against the first difference found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pair_check.h"
#include "run.h"
#include "streams.h"

namespace {

// A 3DFACE entity of corners at (k, k, lift); extra pairs go right after "0 3DFACE".
std::string face(int k, int corners = 4, double lift = 0, const std::string& extra = "") {
    // Built as one line of tokens. face(2, 3) gives 10 2 20 2 30 0.000000, then 11 3 21 2 31
    // 0.000000 and so on: six tokens per corner, so four corners plus "0 3DFACE" make 26.
    std::string s = "0 3DFACE " + extra;
    for (int c = 0; c < corners; ++c) {
        // The corner number is the second digit of each group code, which holds for up to ten
        // corners. The blanks double up between corners, so whoever splits this text must skip
        // empty words.
        s += " 1" + std::to_string(c) + " " + std::to_string(k + c) + " 2" + std::to_string(c) + " " +
             std::to_string(k) + " 3" + std::to_string(c) + " " + std::to_string(lift) + " ";
    }
    return s;
}

// The default tail closes the section and the file. Cases pass another tail to end early or to go
// on after ENDSEC.
std::string model(const std::string& faces, const std::string& tail = "0 ENDSEC 0 EOF") {
    return "0 SECTION 2 ENTITIES " + faces + " " + tail;
}

// One pair of files and the result expected. Faces count from 1, and 0 goes with
// PairMismatch::none, where says stays unused.
struct PairCase {
    const char* name;
    std::string before;
    std::string after;
    PairMismatch kind;
    int64_t face;
    std::string says;  // part of the warning
};

// GoogleTest finds this by the argument's namespace and prints the case name in failures instead
// of the bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::vector<PairCase> pair_cases() {
    const std::string three = model(face(1) + face(2) + face(3));
    // The face expected is the first that differs. With one face left of three it is face 2, and a
    // file cut inside its second face gives fewer_faces at 2 as well. A triangle meets code 0
    // where the other file has 13, yet counts as corner_count, not as group_code.
    return {
        {"IdenticalFiles", three, three, PairMismatch::none, 0, ""},
        {"OtherNumbersAndLayout", three, model(face(1, 4, 0.5) + face(2, 4, 1e-3) + face(3, 4, -2)),
         PairMismatch::none, 0, ""},
        {"ExponentAgainstFixedPoint", model("0 3DFACE 10 1 20 1 30 0 0 3DFACE"),
         model("0 3DFACE 10 1e-3 20 -1.5E+2 30 .5 0 3DFACE"), PairMismatch::none, 0, ""},
        {"DifferenceAfterEndsecIsNotRead", three, model(face(1) + face(2) + face(3), "0 ENDSEC 0 SECTION 2 OBJECTS"),
         PairMismatch::none, 0, ""},
        {"AfterWithoutEof", three, model(face(1) + face(2) + face(3), "0 ENDSEC"), PairMismatch::none, 0, ""},
        {"AfterWithFewerFaces", three, model(face(1)), PairMismatch::fewer_faces, 2, "holds 1 face, b.dxf 3; a.dxf has nothing for faces 2 to 3"},
        {"AfterCutInsideAFace", three, model(face(1) + "0 3DFACE 10 1 20", ""), PairMismatch::fewer_faces, 2,
         "a.dxf ends inside face 2 of 3"},
        {"AfterWithMoreFaces", model(face(1) + face(2)), three, PairMismatch::more_faces, 3,
         "holds 3 faces, b.dxf only 2; face 3 of a.dxf not used"},
        {"TriangleAgainstQuadrilateral", three, model(face(1) + face(2, 3) + face(3)), PairMismatch::corner_count, 2,
         "face 2 has 4 corners in b.dxf but 3 in a.dxf"},
        {"ExtraPairInsideAFace", three, model(face(1, 4, 0, "8 0") + face(2) + face(3)), PairMismatch::group_code, 1,
         "group code 10 in b.dxf meets group code 8 in a.dxf; from there on"},
        {"TextForANumber", three, model(face(1) + "0 3DFACE 10 2 20 x2 30 0" + face(3)), PairMismatch::number_with_text,
         2, "the value '2' in b.dxf meets 'x2' in a.dxf"},
        {"OtherEntityType", three, model(face(1) + "0 LINE 10 2 20 2 30 0" + face(3)), PairMismatch::other_token, 2,
         "'3DFACE' in b.dxf meets 'LINE' in a.dxf"},
    };
}

class PairCheckTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairCheckTest, FindsTheFirstFaceWhereTheStructuresDiffer) {
    const PairCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("b.dxf"), tokens_per_line(c.before));
    write_file(dir.file("a.dxf"), tokens_per_line(c.after));
    const std::string b = dir.file("b.dxf"), a = dir.file("a.dxf");
    PairCheck r = check_pair_structure(b.c_str(), a.c_str(), nullptr);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.face, c.face);
    // An equal structure has no warning to look at.
    if (c.kind == PairMismatch::none) return;
    // The bare names go in here, not the paths, so the expected texts hold in whatever directory
    // the files lie.
    std::string line = describe_pair_mismatch(r, "b.dxf", "a.dxf");
    EXPECT_NE(line.find("b.dxf and a.dxf differ in structure at face " + std::to_string(c.face)), std::string::npos)
        << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_NE(line.find("check the pair with quilmar_import --pair"), std::string::npos) << line;
    // The warning has to stay on one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, PairCheckTest, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairCheck, GivesTheLinesOfTheDifferingTokensWhateverTheLayout) {
    TempDir dir;
    write_file(dir.file("b.dxf"), tokens_per_line(model(face(1) + face(2))));
    // The same tokens with CR LF line ends and indented group codes, then a layer pair in face 2.
    std::string after = "0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
    // The extra pair puts code 8 where the other file has 10, right after "0 3DFACE" of face 2.
    std::string words = face(1) + face(2, 4, 0, "8 L") + "0 ENDSEC 0 EOF";
    for (size_t p = 0; p < words.size();) {
        size_t q = words.find(' ', p);
        if (q == std::string::npos) q = words.size();
        // Empty words from doubled blanks are dropped; an empty line here would shift the line
        // numbers expected below.
        if (q > p) after += "  " + words.substr(p, q - p) + "\r\n";
        p = q + 1;
    }
    write_file(dir.file("a.dxf"), after);
    PairCheck r = check_pair_structure(dir.file("b.dxf").c_str(), dir.file("a.dxf").c_str(), nullptr);
    EXPECT_EQ(r.kind, PairMismatch::group_code);
    EXPECT_EQ(r.face, 2);
    // Four opening lines, the 26 of face 1, then "0 3DFACE": the group code is line 33.
    EXPECT_EQ(r.line_before, 33);
    // The line is the same in both files, since line ends and indents add no lines and the extra
    // pair starts exactly at the difference.
    EXPECT_EQ(r.line_after, 33);
}

TEST(PairCheck, MissingFileOrCancelledCheckIsUnreadable) {
    TempDir dir;
    write_file(dir.file("b.dxf"), tokens_per_line(model(face(1))));
    EXPECT_EQ(check_pair_structure(dir.file("b.dxf").c_str(), dir.file("none.dxf").c_str(), nullptr).kind,
              PairMismatch::unreadable);
    std::atomic<bool> cancel{true};
    // Both paths name the same readable file, so only the flag, set before the call, can make the
    // result unreadable.
    EXPECT_EQ(check_pair_structure(dir.file("b.dxf").c_str(), dir.file("b.dxf").c_str(), &cancel).kind,
              PairMismatch::unreadable);
}

}  // namespace
