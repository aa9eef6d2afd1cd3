// Middle file reader: records and centre of small middle files, the reader's limits, and the
// file entry point with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxf2dat.h"
#include "middlefile.h"
#include "run.h"
#include "streams.h"

namespace {

// Values that no test file contains, so a record or corner slot that the reader left alone can be
// told from one it filled.
FACE_CORNER sentinel_record() {
    FACE_CORNER f;
    f.n = -7;
    for (int k = 0; k < 4; ++k) f.x[k] = f.y[k] = f.z[k] = 99.0;
    return f;
}

// The records and the totals of one reading, kept together so that a test can check what was
// stored and what was counted apart from each other.
struct Read {
    std::vector<FACE_CORNER> faces;
    MiddleFileRead totals;
};

// Reads text with room for `slots` records, of which `count` may be filled.
Read read_text(const std::string& text, int32_t count, size_t slots) {
    Read r;
    // slots may be larger than count. The extra records then act as guards that must still hold
    // their sentinel values afterwards.
    r.faces.assign(slots, sentinel_record());
    InputStream in(text);
    r.totals = read_datfile_stream(in.get(), count, r.faces.data());
    return r;
}

// Sizes the array to the count, so count must not be negative here; as a size_t it would become
// huge. Tests of zero or negative counts use the form with slots.
Read read_text(const std::string& text, int32_t count) { return read_text(text, count, static_cast<size_t>(count)); }

void expect_corner(const FACE_CORNER& f, int k, double x, double y, double z) {
    EXPECT_EQ(f.x[k], x) << "corner " << k;
    EXPECT_EQ(f.y[k], y) << "corner " << k;
    EXPECT_EQ(f.z[k], z) << "corner " << k;
}

void expect_centre(const MiddleFileRead& t, double x, double y, double z) {
    // Exact comparison works because the tests use means that a double holds exactly, such as 0.75
    // or 5.5.
    EXPECT_EQ(t.centre[0], x);
    EXPECT_EQ(t.centre[1], y);
    EXPECT_EQ(t.centre[2], z);
}

const std::string kSquare =
    "4\n0.000000000000000 0.000000000000000 0.000000000000000 2.000000000000000 0.000000000000000 "
    "0.000000000000000 2.000000000000000 2.000000000000000 0.000000000000000 0.000000000000000 "
    "2.000000000000000 4.000000000000000\n";

TEST(MiddleFile, FourCornerFaceGivesItsCornersAndTheMeanCorner) {
    Read r = read_text(kSquare, 1);
    ASSERT_EQ(r.totals.records, 1);
    EXPECT_EQ(r.faces[0].n, 4);
    expect_corner(r.faces[0], 0, 0, 0, 0);
    expect_corner(r.faces[0], 1, 2, 0, 0);
    expect_corner(r.faces[0], 2, 2, 2, 0);
    expect_corner(r.faces[0], 3, 0, 2, 4);
    // The centre is the mean over the corners: x is (0 + 2 + 2 + 0) / 4 and z is (0 + 0 + 0 + 4) /
    // 4, both 1.
    expect_centre(r.totals, 1, 1, 1);
    EXPECT_EQ(r.totals.counts[0], 4);
}

TEST(MiddleFile, SharedCornersWeighOncePerFace) {
    // The faces share the corners (2, 0, 0) and (2, 2, 0), and these count twice. The z values add
    // up to 6 over eight corners, which gives 0.75.
    Read r = read_text("4\n0 0 0 2 0 0 2 2 0 0 2 0\n4\n2 0 0 4 0 0 4 2 6 2 2 0\n", 2);
    ASSERT_EQ(r.totals.records, 2);
    expect_centre(r.totals, 2, 1, 0.75);  // over distinct points z would be 1
}

TEST(MiddleFile, ThreeCornerFaceLeavesFourthSlotAndCountsItsNumbersOnly) {
    Read r = read_text("3\n1 2 3 4 5 6 7 8 12\n", 1);
    ASSERT_EQ(r.totals.records, 1);
    EXPECT_EQ(r.faces[0].n, 3);
    expect_corner(r.faces[0], 2, 7, 8, 12);
    // The fourth slot keeps its sentinel, so users of a record must go by n and not read past it.
    expect_corner(r.faces[0], 3, 99, 99, 99);
    expect_centre(r.totals, 4, 5, 7);
    EXPECT_EQ(r.totals.counts[2], 3);
}

TEST(MiddleFile, MissingNumbersAreZeroAndUncounted) {
    Read r = read_text("4\n1 2 3 4 5 6 7 8 9\n", 1);
    EXPECT_EQ(r.faces[0].n, 4);
    expect_corner(r.faces[0], 3, 0, 0, 0);
    // The absent fourth corner is stored as zeros but is not averaged: x is (1 + 4 + 7) / 3 = 4,
    // where counting the zero would give 3.
    expect_centre(r.totals, 4, 5, 6);
}

TEST(MiddleFile, CountLinesOtherThanFourGiveThreeCorners) {
    // Only the first character decides, so "12" and " 4" mean three corners, while "4x" below
    // means four.
    for (const std::string count_line : {"12", " 4", "", "3", "x"}) {
        Read r = read_text(count_line + "\n1 2 3 4 5 6 7 8 9 10 11 12\n", 1);
        ASSERT_EQ(r.totals.records, 1) << count_line;
        EXPECT_EQ(r.faces[0].n, 3) << count_line;
        expect_corner(r.faces[0], 3, 99, 99, 99);
        // The totals don't depend on the corner count: x is (1 + 4 + 7 + 10) / 4 = 5.5, although
        // the fourth corner is not stored.
        expect_centre(r.totals, 5.5, 6.5, 7.5);  // all twelve numbers count
    }
    EXPECT_EQ(read_text("4x\n1 2 3\n", 1).faces[0].n, 4);
}

TEST(MiddleFile, TwoBlanksInARowGiveANumberZero) {
    // Each single blank ends a number, so the line holds 2, an empty number read as 0, 4 and 6.
    // They go to x, y, z and then x of the next corner.
    Read r = read_text("3\n2  4 6\n", 1);
    expect_corner(r.faces[0], 0, 2, 0, 4);
    expect_corner(r.faces[0], 1, 6, 0, 0);
    EXPECT_EQ(r.totals.counts[0], 2);
    EXPECT_EQ(r.totals.counts[1], 1);
    EXPECT_EQ(r.totals.counts[2], 1);
    expect_centre(r.totals, 4, 0, 4);
}

TEST(MiddleFile, EmptyFileGivesCentreZeroAndNoRecords) {
    Read r = read_text("", 2);
    EXPECT_EQ(r.totals.records, 0);
    EXPECT_EQ(r.faces[0].n, -7);
    // With no numbers at all the mean is set to 0 rather than being 0 divided by 0, which would be
    // NaN.
    expect_centre(r.totals, 0, 0, 0);
}

TEST(MiddleFile, CountLineWithoutCornerLineIsDropped) {
    // A record needs both of its lines. The tails cover a count line with and without its line
    // feed, and neither may touch the second record or the centre.
    for (const std::string tail : {"4\n", "4", "3\n"}) {
        Read r = read_text("3\n1 2 3 4 5 6 7 8 9\n" + tail, 3);
        EXPECT_EQ(r.totals.records, 1) << tail;
        EXPECT_EQ(r.faces[1].n, -7) << tail;
        expect_centre(r.totals, 4, 5, 6);
    }
}

TEST(MiddleFile, LastCornerLineWithoutLineFeedCounts) {
    Read r = read_text("3\n1 2 3", 1);
    ASSERT_EQ(r.totals.records, 1);
    expect_corner(r.faces[0], 0, 1, 2, 3);
}

TEST(MiddleFile, StopsAtTheCount) {
    // Three records in the text and three slots, but a count of two: the third slot must stay
    // untouched and the nines must not enter the centre.
    Read r = read_text("3\n1 1 1\n3\n2 2 2\n3\n9 9 9\n", 2, 3);
    EXPECT_EQ(r.totals.records, 2);
    EXPECT_EQ(r.faces[2].n, -7);
    expect_centre(r.totals, 1.5, 1.5, 1.5);
    EXPECT_EQ(read_text("3\n1 1 1\n", 0, 1).faces[0].n, -7);
    // A negative count reads nothing, just like zero.
    EXPECT_EQ(read_text("3\n1 1 1\n", -5, 1).totals.records, 0);
}

TEST(MiddleFile, LongLinesAndHugeNumbersAreReadWhole) {
    char huge[400];
    std::snprintf(huge, sizeof huge, "%.15lf", 1e300);
    ASSERT_GT(std::strlen(huge), 300u);
    std::string padded_half = std::string(600, '0') + "0.5";
    // Long digits and padding push the line past 1500 characters. The numbers 13, 14 and 15 come
    // after the twelfth and must change neither corners nor sums.
    Read r = read_text("4\n" + std::string(huge) + " " + padded_half + " -" + huge + " 1 2 3 4 5 6 7 8 9 13 14 15\n", 1);
    ASSERT_EQ(r.totals.records, 1);
    expect_corner(r.faces[0], 0, 1e300, 0.5, -1e300);
    expect_corner(r.faces[0], 3, 7, 8, 9);
    EXPECT_EQ(r.totals.counts[0], 4);  // the numbers after the twelfth are ignored
    EXPECT_EQ(r.totals.sums[1], 0.5 + 2 + 5 + 8);
}

TEST(MiddleFile, NumberLongerThanItsBufferIsCut) {
    // The first number has 1024 characters and loses its final 5, so it reads as 0. The second has
    // 1023 characters and keeps it.
    Read r = read_text("3\n" + std::string(1023, '0') + "5 " + std::string(1022, '0') + "5 1\n", 1);
    expect_corner(r.faces[0], 0, 0, 5, 1);
}

TEST(MiddleFile, NulEndsTheCornerLineAndItsRestIsPassedOver) {
    // The NUL cuts the line after "1 2", and the 5 and 6 behind it are passed over up to the line
    // feed. The next record therefore starts at its own count line.
    Read r = read_text(std::string("4\n1 2\0 5 6\n3\n7 8 9\n", 19), 2);
    ASSERT_EQ(r.totals.records, 2);
    EXPECT_EQ(r.faces[0].n, 4);
    expect_corner(r.faces[0], 0, 1, 2, 0);
    expect_corner(r.faces[1], 0, 7, 8, 9);
    // The first record gives no z value, so the only one counted is the 9 of the second.
    EXPECT_EQ(r.totals.counts[2], 1);
}

TEST(MiddleFile, TabsAndCarriageReturnsBelongToTheNumbers) {
    Read r = read_text("4\r\n1\t2 3\r\n", 1);
    EXPECT_EQ(r.faces[0].n, 4);
    // Only blanks part the numbers. "1", tab, "2" is one number, which atof reads as 1, and "3"
    // with its carriage return reads as 3, so y is 3 and z has no number.
    expect_corner(r.faces[0], 0, 1, 3, 0);
    EXPECT_EQ(r.totals.counts[2], 0);
}

TEST(MiddleFile, HundredMegabyteNumberIsCutAndReadingGoesOn) {
    // The hundred million zeros are cut to the buffer and read as 0. The 5 and 6 after them, and
    // the next record, must still be found in their places.
    FILE* in = open_generated("3\n", '0', 100u * 1024 * 1024, " 5 6\n3\n7 8 9\n");
    std::vector<FACE_CORNER> faces(2, sentinel_record());
    MiddleFileRead t = read_datfile_stream(in, 2, faces.data());
    std::fclose(in);
    ASSERT_EQ(t.records, 2);
    expect_corner(faces[0], 0, 0, 5, 6);
    expect_corner(faces[1], 0, 7, 8, 9);
}

TEST(MiddleFile, ReadsBackExactlyWhatTheConversionWrote) {
    // Each value survives being printed with 15 decimals and read again, even 1e-7, whose digits
    // all fit in them.
    const double values[] = {1e300, -0.0, 0.5, -1234567.25, 1e-7, 4503599627370497.0};
    std::string dxf = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n";
    char text[400];
    for (int k = 0; k < 2; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            // 17 significant digits are enough to give any double back exactly, so a difference
            // can't come from the input text.
            std::snprintf(text, sizeof text, "%d\n%.17g\n", 10 * (axis + 1) + k, values[3 * k + axis]);
            dxf += text;
        }
    }
    dxf += "0\nENDSEC\n";
    InputStream in(dxf);
    OutputStream middle;
    OutputStream messages;
    ASSERT_EQ(dxf2dat_stream(in.get(), middle.get(), messages.get()).faces, 1);
    Read r = read_text(middle.text(), 1);
    ASSERT_EQ(r.totals.records, 1);
    for (int k = 0; k < 2; ++k) expect_corner(r.faces[0], k, values[3 * k], values[3 * k + 1], values[3 * k + 2]);
    // 0.0 == -0.0 holds, so the comparison above can't see a lost sign.
    EXPECT_TRUE(std::signbit(r.faces[0].y[0]));
}

TEST(ReadDatfile, ReadsFileAndResetsTotalsBetweenCalls) {
    TempDir dir;
    write_file(dir.file("a.dat"), kSquare);
    write_file(dir.file("b.dat"), "3\n3 3 3 3 3 3 3 3 3\n");
    std::vector<FACE_CORNER> faces(1, sentinel_record());
    double centre[3] = {-1, -1, -1};
    ASSERT_TRUE(read_datfile(1, faces.data(), dir.file("a.dat").c_str(), centre));
    EXPECT_EQ(centre[2], 1.0);
    ASSERT_TRUE(read_datfile(1, faces.data(), dir.file("b.dat").c_str(), centre));
    // With totals left over from the first file, x would be (4 + 9) / (4 + 3) instead of 9 / 3.
    EXPECT_EQ(centre[0], 3.0);
    EXPECT_EQ(centre[2], 3.0);
    EXPECT_EQ(faces[0].n, 3);
}

TEST(ReadDatfile, UnreadableFileLeavesRecordsAndCentreAndSaysSo) {
    TempDir dir;
    std::vector<FACE_CORNER> faces(1, sentinel_record());
    // Three different values, so a write to the centre on the failing path would show.
    double centre[3] = {-1, -2, -3};
    // The message goes to standard output, so capturing has to begin before the call. It ends when
    // the captured text is fetched.
    testing::internal::CaptureStdout();
    bool ok = read_datfile(1, faces.data(), dir.file("missing.dat").c_str(), centre);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "中間ファイルが読み込めません\n");
    EXPECT_EQ(faces[0].n, -7);
    EXPECT_EQ(faces[0].x[0], 99.0);
    EXPECT_EQ(centre[0], -1.0);
    EXPECT_EQ(centre[2], -3.0);
}

TEST(Cachedata, SplitsOneLineIntoTheThreeAxes) {
    double xs[4] = {7, 7, 7, 7}, ys[4] = {7, 7, 7, 7}, zs[4] = {7, 7, 7, 7};
    cachedata("1 2 3 4 5 6 7 8 9\n", xs, ys, zs);
    EXPECT_EQ(xs[0], 1);
    EXPECT_EQ(ys[1], 5);
    EXPECT_EQ(zs[2], 9);
    // Numbers the line lacks are set to 0 and don't keep the 7 from before, so arrays can be used
    // again from line to line.
    EXPECT_EQ(xs[3], 0);
    EXPECT_EQ(zs[3], 0);
    // Here the line has no line feed and two numbers too many: the end of the string closes the
    // last number, and 13 and 14 are ignored.
    cachedata("1 2 3 4 5 6 7 8 9 10 11 12 13 14", xs, ys, zs);
    EXPECT_EQ(xs[3], 10);
    EXPECT_EQ(zs[3], 12);
}

}  // namespace
