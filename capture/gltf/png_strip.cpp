// Stored deflate blocks keep the encoder a page long; a strip of 256 colours is under 1 KiB anyway.
#include "png_strip.h"

#include <algorithm>

namespace {

// Bitwise CRC-32, low bit first. The complement on entry undoes the one on exit, so a previous
// result passed as crc continues that checksum over more bytes.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the CRC covers type and data; start is therefore taken
// after the length is written.
void chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put32(out, crc32(out->data() + start, out->size() - start));
}

}  // namespace

std::vector<uint8_t> png_strip(const unsigned char (*colours)[3], int count) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put32(&header, static_cast<uint32_t>(count));
    put32(&header, 1);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk(&png, "IHDR", header);

    std::vector<uint8_t> row{0};  // filter type none
    for (int i = 0; i < count; ++i) row.insert(row.end(), colours[i], colours[i] + 3);
    std::vector<uint8_t> z{0x78, 0x01};
    for (size_t at = 0; at < row.size() || at == 0;) {
        // A stored block's length field has 16 bits, so a longer row is split at 65535 bytes.
        const size_t part = std::min<size_t>(row.size() - at, 65535);
        const bool last = at + part == row.size();
        z.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike put32: 256 colours make a row of 769
        // bytes, written 01 03 fe fc.
        z.insert(z.end(), {static_cast<uint8_t>(part), static_cast<uint8_t>(part >> 8),
                           static_cast<uint8_t>(~part), static_cast<uint8_t>(~part >> 8)});
        z.insert(z.end(), row.begin() + static_cast<long>(at), row.begin() + static_cast<long>(at + part));
        at += part;
        if (last) break;
    }
    // Adler-32 of the uncompressed row, filter byte included but block headers not; zlib wants it
    // after the last block, high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t v : row) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32(&z, b << 16 | a);
    chunk(&png, "IDAT", z);
    chunk(&png, "IEND", {});
    return png;
}
