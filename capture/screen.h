// Screen capture: the frame's picture as the next numbered BMP file, listed in makefilelist.
#pragma once
#include <cstdint>

// Number of the next capture file.
extern int32_t g_picturenum;

// Saves the width x height area from the lower left corner of the framebuffer being read as
// "%05dscreenshot.bmp" and lists it. When memory for the pixels or the list cannot be had, no
// file and no line are made and the capture stops as on a failed write, naming the frame's size.
// Once a frame or the list could not be written, nothing more is captured in this run (see
// capture_record.h).
void capture_screen(int width, int height);
