// The little-endian 32-bit floats of the binary files beside a pair (states, face values).
#pragma once
#include <cstdint>
#include <cstring>

// The float whose four bytes, least significant first, begin at b.
inline float little_endian_float(const unsigned char* b) {
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
