// Names of capture files: the capture number with at least five digits, then "screenshot.bmp".
#pragma once
#include <cstddef>
#include <cstdint>

// Room for the longest name, "-2147483648screenshot.bmp", and its terminator.
constexpr size_t kCaptureNameSize = 32;

// Writes the name of capture number into name, NUL-terminated.
void format_capture_name(int32_t number, char* name);
