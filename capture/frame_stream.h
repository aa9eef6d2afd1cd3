// Captured frames as one stream of BMP images, one after another, for an encoder that reads them
// as they come (a pipe or a FIFO), instead of numbered files and their list.
#pragma once

// Opens path for writing (created when missing). Returns false with *error set when it cannot be.
bool open_frame_stream(const char* path, int* error);
// Whether open_frame_stream succeeded in this run.
bool frame_stream_open();

// Reads the width x height area from the lower left corner of the framebuffer being read and
// writes it to the stream as one whole BMP image. A failed write says why on standard error and
// stops the stream for good.
void stream_screen(int width, int height);
// False once a frame could not be made or written.
bool frame_stream_may_go_on();
// Closes the stream and returns the run's status: 0 when every frame went out whole and at least
// one of them shows more than one colour, else 1 with the reason on standard error.
int end_frame_stream();
