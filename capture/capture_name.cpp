// Names of capture files: the capture number with at least five digits, then "screenshot.bmp".
#include "capture_name.h"

#include <cstdio>

void format_capture_name(int32_t number, char* name) {
    std::snprintf(name, kCaptureNameSize, "%05dscreenshot.bmp", static_cast<int>(number));
}
