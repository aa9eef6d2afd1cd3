// The ticks that capture, found by running the capture clock exactly as the timer runs it.
#include "ticks.h"

int64_t capture_frames(bool on, double start, double end) {
    if (!on) return 0;
    double now = 0.0;
    int64_t frames = 0;
    for (int64_t tick = 1; tick <= kTickLimit; ++tick) {
        now = now + kTickStep;
        if (!(end > now)) return frames;
        if (now > start) ++frames;
    }
    return -1;
}
