// A captured frame as the bytes of its BMP file, read straight in the file's own pixel order, so
// that a frame file and a streamed frame are one write each and no pixel is copied after the read.
#pragma once
#include <cstddef>

// Reads the width x height area from the lower left corner of the framebuffer being read into the
// BMP file of that picture (headers, then BGR rows padded to four bytes, bottom row first) and sets
// *bytes and *length to it. The buffer is this module's, reused by the next read. Returns false
// with *reason (a static text) when the picture is too large for a BMP file, or when its memory
// cannot be had (errno ENOMEM then); nothing is read then.
bool read_frame_image(int width, int height, const unsigned char** bytes, size_t* length,
                      const char** reason);

// Writes length bytes to fd, again after a short write or an interrupted one. False with errno
// set when a write fails.
bool write_all(int fd, const unsigned char* bytes, size_t length);
