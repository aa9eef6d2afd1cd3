// The frame stream: each frame's BMP file goes out whole, one after another.
#include "frame_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_image.h"

namespace {

int stream_fd = -1;
std::string stream_path;
bool stopped = false;
// Turns true at the first frame with two colours and stays so. Later frames then skip the pixel
// scan, and end_frame_stream reads it for the status.
bool any_shows_something = false;
unsigned frames_sent = 0;

// The message counts from 1: when the third frame fails, frames_sent is 2, so it names frame 3 and
// says 2 frames went out. The flag is not cleared again, so later calls of stream_screen return at
// once.
void stop(const char* reason) {
    std::fprintf(stderr, "quilmar: cannot write frame %u to %s: %s; capture stopped after %u %s\n",
                 frames_sent + 1, stream_path.c_str(), reason, frames_sent,
                 frames_sent == 1 ? "frame" : "frames");
    stopped = true;
}

// One colour: every pixel of every row equals the first pixel; padding bytes are not pixels.
bool single_colour(const unsigned char* pixels, size_t row_bytes, int width, int height) {
    for (int j = 0; j < height; ++j) {
        const unsigned char* row = pixels + row_bytes * static_cast<size_t>(j);
        for (int k = 0; k < width; ++k)
            if (std::memcmp(row + 3 * static_cast<size_t>(k), pixels, 3) != 0) return false;
    }
    return true;
}

}  // namespace

bool open_frame_stream(const char* path, int* error) {
    stream_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (stream_fd < 0) {
        *error = errno;
        return false;
    }
    stream_path = path;
    return true;
}

bool frame_stream_open() { return stream_fd >= 0; }

bool frame_stream_may_go_on() { return !stopped; }

void stream_screen(int width, int height) {
    if (stopped) return;
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    const char* reason = nullptr;
    if (width <= 0 || height <= 0) {
        stop("the picture is too large for a BMP image");
        return;
    }
    if (!read_frame_image(width, height, &bytes, &length, &reason)) {
        stop(reason);
        return;
    }
    // Rounds the row up to four bytes: width 5 gives 15 + 3 = 18, masked to 16.
    const size_t row_bytes = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    const unsigned char* pixels =
        bytes + (length - row_bytes * static_cast<size_t>(height));  // behind the headers
    if (!any_shows_something && !single_colour(pixels, row_bytes, width, height)) any_shows_something = true;
    if (!write_all(stream_fd, bytes, length)) {
        stop(std::strerror(errno));
        return;
    }
    // Counted after the whole write, so a frame cut short is not among those sent.
    ++frames_sent;
}

int end_frame_stream() {
    // EINTR counts as closed: Linux has released the descriptor by then, and a second close could
    // hit another file.
    const bool closed = close(stream_fd) == 0 || errno == EINTR;
    stream_fd = -1;
    if (!closed && !stopped) stop(std::strerror(errno));
    // Comes before the colour test, so a stopped stream ends with the one reason already printed.
    if (stopped) return 1;
    if (frames_sent > 0 && !any_shows_something) {
        std::fprintf(stderr, "quilmar: all %u frames are a single colour: nothing of the model is in view\n",
                     frames_sent);
        return 1;
    }
    return 0;
}
