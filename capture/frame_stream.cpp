// The frame stream: each frame read straight in the BMP file's own pixel order (BGR, rows padded
// to four bytes, bottom row first), so that its bytes go out behind the headers unchanged.
#include "frame_stream.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bitmap.h"

namespace {

int stream_fd = -1;
std::string stream_path;
bool stopped = false;
bool any_shows_something = false;
unsigned frames_sent = 0;
std::vector<unsigned char> image;  // headers and pixels of one frame, reused

bool write_all(const unsigned char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = write(stream_fd, bytes, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

void stop(const char* reason) {
    std::fprintf(stderr, "quilmar: cannot write frame %u to %s: %s; capture stopped after %u %s\n", frames_sent + 1,
                 stream_path.c_str(), reason, frames_sent, frames_sent == 1 ? "frame" : "frames");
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

// The headers through the BMP writer's own functions, into the frame's first 54 bytes.
bool put_headers(unsigned char* at, int width, int height, uint32_t file_size) {
    FILE* out = fmemopen(at, 54, "wb");
    if (out == nullptr) return false;
    _bitmapheader header;
    _bitmapinfoheader info;
    init_headers(&header, &info);
    info.width = width;
    info.height = height;
    header.size = file_size;
    write_header(&header, out);
    write_info_header(&info, out);
    const bool whole = std::ftell(out) == 54 && !std::ferror(out);
    return std::fclose(out) == 0 && whole;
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
    const uint64_t file_size = bitmap_file_size(width, height);
    if (width <= 0 || height <= 0 || file_size > UINT32_MAX) {
        stop("the picture is too large for a BMP image");
        return;
    }
    const size_t header_bytes = 54;
    const size_t row_bytes = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    try {
        // Zeros once: the read leaves the rows' padding bytes alone.
        if (image.size() != file_size) image.assign(static_cast<size_t>(file_size), 0);
    } catch (const std::bad_alloc&) {
        stop("no memory for its pixels");
        return;
    }
    if (!put_headers(image.data(), width, height, static_cast<uint32_t>(file_size))) {
        stop("its headers cannot be made");
        return;
    }
    unsigned char* pixels = image.data() + header_bytes;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    if (!any_shows_something && !single_colour(pixels, row_bytes, width, height)) any_shows_something = true;
    if (!write_all(image.data(), image.size())) {
        stop(std::strerror(errno));
        return;
    }
    ++frames_sent;
}

int end_frame_stream() {
    const bool closed = close(stream_fd) == 0 || errno == EINTR;
    stream_fd = -1;
    if (!closed && !stopped) stop(std::strerror(errno));
    if (stopped) return 1;
    if (frames_sent > 0 && !any_shows_something) {
        std::fprintf(stderr, "quilmar: all %u frames are a single colour: nothing of the model is in view\n",
                     frames_sent);
        return 1;
    }
    return 0;
}
