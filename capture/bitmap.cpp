// BMP writer: the two headers, field by field in little-endian order, then the pixel rows in
// blue-green-red order with each row padded to a multiple of four bytes.
#include "bitmap.h"

#include <cstdlib>

namespace {

// Turns a tightly packed RGB buffer into a BMP file, passing each header field through the put_
// helpers so that neither struct padding nor the host's byte order reaches the disk. write_bitmap
// checks its arguments, allocates one row, opens the file, and then writes headers and rows.
// init_headers leaves the dimensions and file size at 0, so they must be filled in between that
// call and the header writers.
constexpr uint32_t kHeadersSize = 14 + 40;

void put_u8(uint8_t value, FILE* out) { std::fputc(value, out); }

void put_u16(uint16_t value, FILE* out) {
    unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, sizeof bytes, out);
}

void put_u32(uint32_t value, FILE* out) {
    unsigned char bytes[4];
    // Lowest byte first: 54 becomes 36 00 00 00 in hexadecimal.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    std::fwrite(bytes, 1, sizeof bytes, out);
}

// The cast keeps the two's complement bits, so -1 is written as four FF bytes.
void put_i32(int32_t value, FILE* out) { put_u32(static_cast<uint32_t>(value), out); }

}  // namespace

void init_headers(_bitmapheader* header, _bitmapinfoheader* info) {
    header->type0 = 'B';
    header->type1 = 'M';
    header->size = 0;
    header->reserved1 = 0;
    header->reserved2 = 0;
    // Pixels start at byte 54, directly after both headers, as no palette is written.
    header->offbits = kHeadersSize;

    info->size = 40;
    info->width = 0;
    info->height = 0;
    info->planes = 1;
    info->bitcount = 24;
    info->compression = 0;
    // Zero is allowed here for uncompressed pictures.
    info->sizeimage = 0;
    info->xpelspermeter = 0;
    info->ypelspermeter = 0;
    info->clrused = 0;
    info->clrimportant = 0;
}

// The order of these calls is the file layout, and their widths add up to 14 bytes.
void write_header(_bitmapheader* header, FILE* out) {
    put_u8(header->type0, out);
    put_u8(header->type1, out);
    put_u32(header->size, out);
    put_u16(header->reserved1, out);
    put_u16(header->reserved2, out);
    put_u32(header->offbits, out);
}

void write_info_header(_bitmapinfoheader* info, FILE* out) {
    put_u32(info->size, out);
    put_i32(info->width, out);
    put_i32(info->height, out);
    put_u16(info->planes, out);
    put_u16(info->bitcount, out);
    put_u32(info->compression, out);
    put_u32(info->sizeimage, out);
    put_i32(info->xpelspermeter, out);
    put_i32(info->ypelspermeter, out);
    put_u32(info->clrused, out);
    put_u32(info->clrimportant, out);
}

uint64_t bitmap_file_size(int width, int height) {
    if (width < 0 || height < 0) return 0;
    // Rounds up to a multiple of four: width 5 needs 15 bytes and takes 16. The 64-bit arithmetic
    // holds the result for any int width and height.
    const uint64_t padded_row = (uint64_t{3} * static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    return kHeadersSize + padded_row * static_cast<uint64_t>(height);
}

// Sizes are checked before the file is opened, so a picture the format cannot hold (negative
// sizes, a file past 4 GiB) leaves no file behind. One staging row keeps the writes few without
// copying the image.
bool write_bitmap(const char* path, unsigned char* pixels, int width, int height) {
    if (!path || width < 0 || height < 0) return false;
    uint64_t raw_row = uint64_t{3} * static_cast<uint64_t>(width);
    uint64_t padded_row = (raw_row + 3) & ~uint64_t{3};
    uint64_t file_size = bitmap_file_size(width, height);
    if (file_size > UINT32_MAX) return false;
    // A picture with a zero side is still written, as headers alone.
    bool has_pixels = padded_row > 0 && height > 0;
    if (has_pixels && !pixels) return false;

    unsigned char* row = nullptr;
    if (has_pixels) {
        // Zeroed once, and the pixel loop never touches the padding bytes, so they stay zero in
        // each row.
        row = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(padded_row), 1));
        if (!row) return false;
    }
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::free(row);
        return false;
    }

    _bitmapheader header;
    _bitmapinfoheader info;
    init_headers(&header, &info);
    info.width = width;
    info.height = height;
    header.size = static_cast<uint32_t>(file_size);
    write_header(&header, out);
    write_info_header(&info, out);

    bool written = true;
    if (has_pixels) {
        const size_t row_pixels = static_cast<size_t>(width);
        const unsigned char* source = pixels;
        for (int j = 0; j < height && written; ++j) {
            // The source has no row padding: at width 5 it advances 15 bytes while 16 are written.
            for (size_t k = 0; k < row_pixels; ++k, source += 3) {
                row[3 * k + 0] = source[2];
                row[3 * k + 1] = source[1];
                row[3 * k + 2] = source[0];
            }
            written = std::fwrite(row, 1, static_cast<size_t>(padded_row), out) == padded_row;
        }
    }
    // The put_ helpers do not report failures, so the stream's error flag is what reveals a failed
    // header write.
    written = written && !std::ferror(out);
    // Closing flushes buffered data and can itself fail, for instance on a full disk, so its
    // result counts too.
    bool closed = std::fclose(out) == 0;
    std::free(row);
    return written && closed;
}
