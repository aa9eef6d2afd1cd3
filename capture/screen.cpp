// Screen capture: the window's picture as the next numbered BMP file, listed in makefilelist.
#include "screen.h"

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bitmap.h"
#include "capture_name.h"
#include "capture_record.h"
#include "filelist.h"

int32_t g_picturenum = 0;

void capture_screen(int width, int height) {
    if (width < 0 || height < 0 || !capture_has_room(width, height)) return;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    char name[kCaptureNameSize];
    format_capture_name(g_picturenum, name);
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
    if (pixels == nullptr) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "no memory for its %d x %d pixels (%.1f MiB)", width, height,
                      static_cast<double>(bytes) / (1 << 20));
        record_unmade_frame(name, reason);
        return;
    }
    if (!makefilelist.reserve(name)) {
        std::free(pixels);
        record_unmade_frame(name, "no memory to list it");
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    errno = 0;
    const bool written = write_bitmap(name, pixels, width, height);
    record_frame(name, written, errno);
    ++g_picturenum;
    std::free(pixels);
}
