// Screen capture: the window's picture as the next numbered BMP file, listed in makefilelist.
#include "screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_name.h"
#include "capture_record.h"
#include "filelist.h"
#include "frame_image.h"

int32_t g_picturenum = 0;

namespace {

// The file in one write, created as fopen's "wb" creates it.
bool write_frame_file(const char* name, const unsigned char* bytes, size_t length) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write_all(fd, bytes, length);
    const int write_error = errno;
    const bool closed = close(fd) == 0;
    if (!written) errno = write_error;
    return written && closed;
}

}  // namespace

void capture_screen(int width, int height) {
    if (width < 0 || height < 0 || !capture_has_room(width, height)) return;
    char name[kCaptureNameSize];
    format_capture_name(g_picturenum, name);
    if (!makefilelist.reserve(name)) {
        record_unmade_frame(name, "no memory to list it");
        return;
    }
    const unsigned char* bytes = nullptr;
    size_t length = 0;
    const char* failure = nullptr;
    errno = 0;
    bool written = read_frame_image(width, height, &bytes, &length, &failure);
    // A picture too large for the format is a frame that cannot be saved, as a failed write.
    if (!written && errno == ENOMEM) {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
        char reason[128];
        std::snprintf(reason, sizeof reason, "no memory for its %d x %d pixels (%.1f MiB)", width, height,
                      static_cast<double>(pixels) / (1 << 20));
        record_unmade_frame(name, reason);
        return;
    }
    if (written) {
        errno = 0;
        written = write_frame_file(name, bytes, length);
    }
    record_frame(name, written, errno);
    ++g_picturenum;
}
