// The ticks that capture, found by running the capture clock exactly as the timer runs it.
#include "ticks.h"

static double step_now = kTickStep;

void set_ticks_per_second(int rate) { step_now = rate == kTicksPerSecond ? kTickStep : 1.0 / rate; }

double tick_step() { return step_now; }

int64_t capture_frames(bool on, double start, double end, double step) {
    if (!on) return 0;
    double now = 0.0;
    int64_t frames = 0;
    for (int64_t tick = 1; tick <= kTickLimit; ++tick) {
        now = now + step;
        if (!(end > now)) return frames;
        if (now > start) ++frames;
    }
    return -1;
}
