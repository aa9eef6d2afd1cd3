// A colour map as a PNG image one pixel high, so that a 3D file can carry it as a texture.
#pragma once
#include <cstdint>
#include <vector>

// Returns the PNG (8-bit RGB, uncompressed deflate blocks) of count colours side by side.
std::vector<uint8_t> png_strip(const unsigned char (*colours)[3], int count);
