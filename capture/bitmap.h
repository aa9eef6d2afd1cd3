// BMP writer: 24-bit uncompressed BMP files from bottom-up RGB pixel buffers.
#pragma once
#include <cstdint>
#include <cstdio>

struct _bitmapheader {
    uint8_t type0;
    uint8_t type1;
    uint32_t size;
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t offbits;
};

struct _bitmapinfoheader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitcount;
    uint32_t compression;
    uint32_t sizeimage;
    int32_t xpelspermeter;
    int32_t ypelspermeter;
    uint32_t clrused;
    uint32_t clrimportant;
};

// Sets both headers to their fixed values; file size, width and height to 0.
void init_headers(_bitmapheader* header, _bitmapinfoheader* info);
// Writes the 14-byte file header field by field, little-endian.
void write_header(_bitmapheader* header, FILE* out);
// Writes the 40-byte information header field by field, little-endian.
void write_info_header(_bitmapinfoheader* info, FILE* out);

// Writes pixels (width x height, RGB, bottom row first; the caller keeps the buffer) to path as
// a BMP file. Returns false when the file cannot be opened, or when a write or the close fails
// (the file may then be short). Returns false without creating a file for a negative size, for a
// picture whose file would pass 4 GiB, or for a null buffer with pixels to write.
bool write_bitmap(const char* path, unsigned char* pixels, int width, int height);

// Bytes of the BMP file of a width x height picture, headers included; 0 for a negative size.
uint64_t bitmap_file_size(int width, int height);
