// The frame's BMP file in memory: the headers through the BMP writer's own functions, the pixels
// through one read.
#include "frame_image.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "bitmap.h"

namespace {

constexpr size_t kHeaderBytes = 54;

std::vector<unsigned char> image;  // the last frame's file
// The size the headers in image were made for; -1 means none are ready. Frames of one size reuse
// the headers and the zeroed padding, and a change of size builds them again.
int image_width = -1, image_height = -1;

// The memory stream ends at the 54 header bytes, so the header writers cannot run into the pixels.
// The position must then be exactly 54, and the close counts too, because buffered bytes may reach
// the memory at that point.
bool put_headers(unsigned char* at, int width, int height, uint32_t file_size) {
    FILE* out = fmemopen(at, kHeaderBytes, "wb");
    if (out == nullptr) return false;
    _bitmapheader header;
    _bitmapinfoheader info;
    init_headers(&header, &info);
    info.width = width;
    info.height = height;
    header.size = file_size;
    write_header(&header, out);
    write_info_header(&info, out);
    const bool whole = std::ftell(out) == static_cast<long>(kHeaderBytes) && !std::ferror(out);
    return std::fclose(out) == 0 && whole;
}

}  // namespace

bool read_frame_image(int width, int height, const unsigned char** bytes, size_t* length,
                      const char** reason) {
    const uint64_t file_size = bitmap_file_size(width, height);
    if (width < 0 || height < 0 || file_size > UINT32_MAX) {
        *reason = "the picture is too large for a BMP image";
        return false;
    }
    if (width != image_width || height != image_height) {
        // Forgotten before the buffer changes: if the memory or the headers fail below, a later
        // call with the old size must not take the buffer as ready.
        image_width = image_height = -1;
        try {
            // Zeros once: the read leaves the rows' padding bytes alone.
            image.assign(static_cast<size_t>(file_size), 0);
        } catch (const std::bad_alloc&) {
            image.clear();
            image.shrink_to_fit();
            *reason = "no memory for its pixels";
            errno = ENOMEM;
            return false;
        }
        if (!put_headers(image.data(), width, height, static_cast<uint32_t>(file_size))) {
            *reason = "its headers cannot be made";
            return false;
        }
        image_width = width;
        image_height = height;
    }
    // Matches the BMP row padding: at width 5 a row has 15 bytes and the next one starts at 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, image.data() + kHeaderBytes);
    *bytes = image.data();
    *length = image.size();
    return true;
}

bool write_all(int fd, const unsigned char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            // A return of 0 sets no errno, and trying again could loop for ever, so it is told as
            // a full device.
            errno = ENOSPC;
            return false;
        }
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}
