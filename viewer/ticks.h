// The animation clock's arithmetic without a window: its step, and the ticks that capture.
#pragma once
#include <cmath>
#include <cstdint>

// Animation time each tick adds to both clocks, in seconds: one twelfth.
constexpr double kTickStep = 0.08333333333333333;
// The ticks per second of animation time that kTickStep makes, and the bounds of a chosen rate.
constexpr int kTicksPerSecond = 12;
constexpr int kMaxTicksPerSecond = 999;

// Makes every tick worth 1/rate seconds of animation time (1 to kMaxTicksPerSecond); 12 gives
// kTickStep exactly. Only a command-line option calls it: the clock's delay between ticks stays.
void set_ticks_per_second(int rate);
// Animation time each tick adds: kTickStep unless set_ticks_per_second chose another rate.
double tick_step();

// The full turn of the phase: this decimal, not the double nearest to two pi.
constexpr double kFullTurn = 6.283185308;

// Returns the deformation factor at the phase angle (radians): its sine for the swing,
// (1 - cos) / 2 for the static motion, which runs 0 to 1 and back.
inline double swing_factor(double angle, bool static_motion) {
    return static_motion ? (1 - std::cos(angle)) / 2 : std::sin(angle);
}

// Ticks capture_frames follows before it calls a window endless (about 96 days of running).
constexpr int64_t kTickLimit = 100000000;

// Returns how many ticks capture when capture is on and the window is (start, end): the ticks
// whose capture clock, summed step by step as the timer sums it, lies strictly inside. 0 when
// capture is off; -1 when the clock does not reach end within kTickLimit ticks.
int64_t capture_frames(bool on, double start, double end, double step = kTickStep);
