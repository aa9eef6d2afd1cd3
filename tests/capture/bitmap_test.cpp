// write_bitmap: the bytes of small pictures, row padding by width, size guards and write failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "run.h"

namespace {

// The two headers as they must stand in a file, byte for byte.
std::string expected_headers(uint32_t file_size, int32_t width, int32_t height) {
    // Builds both headers by hand, 2 + 4 + 2 + 2 + 4 = 14 bytes and then 40, so the tests compare
    // against bytes that owe nothing to the code under test.
    std::string h;
    // Lowest byte first whatever the host's byte order: 154 becomes 9A 00 00 00.
    auto u32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&h](uint16_t v) {
        h.push_back(static_cast<char>(v & 0xFF));
        h.push_back(static_cast<char>(v >> 8));
    };
    h += "BM";
    u32(file_size);
    u16(0);
    u16(0);
    // The offset of the first pixel, 14 + 40 bytes of headers.
    u32(54);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    // One plane, 24 bits per pixel.
    u16(1);
    u16(24);
    // Six zero fields fill the second header: 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes.
    for (int i = 0; i < 6; ++i) u32(0);
    return h;
}

// A picture given top row first, 'F' red and '.' blue, as the RGB buffer a capture reads: bottom
// row first.
std::vector<unsigned char> red_on_blue(const std::vector<std::string>& top_first) {
    std::vector<unsigned char> pixels;
    // Walks the rows backwards, so the last string given becomes the first row of the buffer.
    for (auto row = top_first.rbegin(); row != top_first.rend(); ++row) {
        for (char c : *row) {
            bool red = c == 'F';
            pixels.push_back(red ? 255 : 0);
            pixels.push_back(0);
            pixels.push_back(red ? 0 : 255);
        }
    }
    return pixels;
}

// The letter F is symmetric neither left to right nor top to bottom, so a mirrored row or a
// flipped picture changes the bytes, and red against blue shows a swapped channel order.
TEST(WriteBitmap, LetterFKeepsColourOrderPaddingAndRowOrder) {
    TempDir dir;
    auto pixels = red_on_blue({
        ".FFFF.",
        ".F....",
        ".FFF..",
        ".F....",
        ".F....",
    });
    std::string path = dir.file("f.bmp");
    ASSERT_TRUE(write_bitmap(path.c_str(), pixels.data(), 6, 5));

    // In the file: bottom row first, each pixel blue-green-red, two zero bytes after each row.
    const std::string b("\xff\x00\x00", 3);
    // The explicit length is needed because the literal starts with a zero byte, at which a plain
    // C string would end.
    const std::string r("\x00\x00\xff", 3);
    const std::string pad(2, '\0');
    // Six pixels take 18 bytes, padded to 20; five such rows and the headers make 54 + 100 = 154.
    std::string expected = expected_headers(154, 6, 5);
    expected += b + r + b + b + b + b + pad;
    expected += b + r + b + b + b + b + pad;
    expected += b + r + r + r + b + b + pad;
    expected += b + r + b + b + b + b + pad;
    // The top row of the picture, the one with four red pixels, comes last.
    expected += b + r + r + r + r + b + pad;
    EXPECT_EQ(read_file(path), expected);
}

TEST(WriteBitmap, OnePixelGivesFiftyEightBytes) {
    TempDir dir;
    unsigned char pixel[3] = {10, 20, 30};
    std::string path = dir.file("one.bmp");
    ASSERT_TRUE(write_bitmap(path.c_str(), pixel, 1, 1));
    // Red 10, green 20, blue 30 are stored as 1e 14 0a, and one zero fills the row to four bytes:
    // 54 + 4 = 58.
    EXPECT_EQ(read_file(path), expected_headers(58, 1, 1) + std::string("\x1e\x14\x0a\x00", 4));
}

// A picture size with its expected layout: padded_row is width * 3 rounded up to a multiple of
// four, and file_size is 54 + padded_row * height. For width 5, 15 bytes become 16 and three rows
// give 102.
struct WidthCase {
    int width;
    int height;
    size_t padded_row;
    uint32_t file_size;
};

// Cases show by size in test listings, not as raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class WriteBitmapWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WriteBitmapWidth, PadsEveryRowWithZerosToFourBytes) {
    const WidthCase& c = GetParam();
    TempDir dir;
    // Every pixel byte is 0xAB, never zero, so padding cannot be mistaken for picture data.
    // Channel and row order cannot show here.
    std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 3, 0xAB);
    std::string path = dir.file("w.bmp");
    ASSERT_TRUE(write_bitmap(path.c_str(), pixels.data(), c.width, c.height));
    std::string file = read_file(path);
    // Must hold before the rows are cut out: substr throws when its start lies past the end of the
    // string.
    ASSERT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file.substr(0, 54), expected_headers(c.file_size, c.width, c.height));
    const size_t raw_row = static_cast<size_t>(c.width) * 3;
    for (int j = 0; j < c.height; ++j) {
        // Row j starts after the headers and j padded rows; for width 5, row 2 starts at 54 + 2 *
        // 16 = 86.
        std::string row = file.substr(54 + j * c.padded_row, c.padded_row);
        EXPECT_EQ(row.substr(0, raw_row), std::string(raw_row, '\xAB')) << "row " << j;
        EXPECT_EQ(row.substr(raw_row), std::string(c.padded_row - raw_row, '\0')) << "row " << j;
    }
}

// Widths 1 to 4 need 1, 2, 3 and 0 padding bytes, which covers each remainder; 640 x 480 adds a
// size whose rows need none, 54 + 1920 * 480 = 921654.
INSTANTIATE_TEST_SUITE_P(Widths, WriteBitmapWidth,
                         ::testing::Values(WidthCase{1, 3, 4, 54 + 4 * 3},
                                           WidthCase{2, 3, 8, 54 + 8 * 3},
                                           WidthCase{3, 3, 12, 54 + 12 * 3},
                                           WidthCase{4, 3, 12, 54 + 12 * 3},
                                           WidthCase{5, 3, 16, 54 + 16 * 3},
                                           WidthCase{6, 3, 20, 54 + 20 * 3},
                                           WidthCase{7, 3, 24, 54 + 24 * 3},
                                           WidthCase{640, 480, 1920, 921654}));

// A size of zero is a valid picture without rows: the call succeeds, and the headers keep the
// other dimension as given, such as 0 x 7.
TEST(WriteBitmap, ZeroSizesGiveTheHeadersOnly) {
    TempDir dir;
    unsigned char pixel[3] = {1, 2, 3};
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
        std::string path = dir.file("zero.bmp");
        ASSERT_TRUE(write_bitmap(path.c_str(), pixel, w, h)) << w << " x " << h;
        EXPECT_EQ(read_file(path), expected_headers(54, w, h)) << w << " x " << h;
    }
}

// Negative sizes and pictures whose file size passes 32 bits cannot be a BMP file of this kind.
TEST(WriteBitmap, RejectsSizesTheFormatCannotHoldWithoutCreatingAFile) {
    TempDir dir;
    // Holds a single pixel, so a refusal has to come before any row is read from it.
    unsigned char pixel[3] = {1, 2, 3};
    struct {
        // 65536 x 65536 needs 196608 * 65536 bytes, about 12.9 billion, and INT_MAX x 1 passes 32
        // bits within one row. The two INT_MIN have a positive product, so a check of the
        // product's sign alone would let them through.
        int width, height;
    } cases[] = {{-1, 1}, {1, -1}, {INT_MIN, INT_MIN}, {65536, 65536}, {INT_MAX, INT_MAX},
                 {INT_MAX, 1}};
    for (auto c : cases) {
        std::string path = dir.file("bad.bmp");
        EXPECT_FALSE(write_bitmap(path.c_str(), pixel, c.width, c.height))
            << c.width << " x " << c.height;
        EXPECT_FALSE(file_exists(path)) << c.width << " x " << c.height;
    }
    // A null buffer is refused when there are pixels to read, again before the file is created.
    EXPECT_FALSE(write_bitmap(dir.file("null.bmp").c_str(), nullptr, 2, 2));
    EXPECT_FALSE(file_exists(dir.file("null.bmp")));
}

TEST(WriteBitmap, PathInMissingDirectoryFailsAndLeavesNoFile) {
    TempDir dir;
    unsigned char pixel[3] = {1, 2, 3};
    std::string path = dir.file("missing/one.bmp");
    EXPECT_FALSE(write_bitmap(path.c_str(), pixel, 1, 1));
    EXPECT_FALSE(file_exists(path));
    // The missing directory is not created on the way either.
    EXPECT_FALSE(file_exists(dir.file("missing")));
}

// A small file fails only when the stream is closed, a large one already while rows are written.
TEST(WriteBitmap, ReportsAFailedWriteOrClose) {
    TempDir dir;
    std::string path = dir.file("full.bmp");
    // On Linux each write to /dev/full fails with "no space left", and opening the link for
    // writing leads there.
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    std::vector<unsigned char> pixels(640 * 480 * 3, 7);
    EXPECT_FALSE(write_bitmap(path.c_str(), pixels.data(), 1, 1));
    EXPECT_FALSE(write_bitmap(path.c_str(), pixels.data(), 640, 480));
}

TEST(WriteBitmap, OverwritingReplacesTheOldFileCompletely) {
    TempDir dir;
    std::string path = dir.file("again.bmp");
    std::vector<unsigned char> big(100 * 100 * 3, 9);
    // Leaves 54 + 100 * 300 = 30054 bytes, so a second write that did not truncate the file would
    // keep a long tail behind its own 58.
    ASSERT_TRUE(write_bitmap(path.c_str(), big.data(), 100, 100));
    unsigned char pixel[3] = {10, 20, 30};
    ASSERT_TRUE(write_bitmap(path.c_str(), pixel, 1, 1));
    EXPECT_EQ(read_file(path), expected_headers(58, 1, 1) + std::string("\x1e\x14\x0a\x00", 4));
}

}  // namespace
