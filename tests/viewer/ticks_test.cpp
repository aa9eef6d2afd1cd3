// The frames a capture window holds, counted as the timer's clock reaches them.
#include <gtest/gtest.h>

#include <cmath>

#include "ticks.h"

namespace {

TEST(CaptureFrames, CountsTheTicksStrictlyInsideTheWindow) {
    const struct {
        const char* what;
        bool on;
        double start, end;
        int64_t frames;
    } cases[] = {
        {"first second", true, 0, 1, 11},
        // The 24th tick's clock sums to just below 2 and still captures.
        {"second second, last tick just below its end", true, 1, 2, 12},
        {"two seconds as 1+1 gives them", true, 0, 2, 24},
        {"empty window", true, 2, 2, 0},
        {"end before start", true, 3, 1, 0},
        {"window between two ticks", true, 0.01, 0.02, 0},
        {"capture off", false, 0, 1, 0},
        {"start before the clock", true, -5, 0.1, 1},
        {"window that never ends", true, 0, 1e12, -1},
        {"end not a number", true, 0, NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(capture_frames(c.on, c.start, c.end), c.frames) << c.what;
}

TEST(CaptureFrames, CountsTheTicksOfAChosenRate) {
    const struct {
        int rate;
        double start, end;
        int64_t frames;
    } cases[] = {
        {12, 0, 2, 24},
        {60, 0, 2, 120},
        // Seven sevenths sum to just below 1.
        {7, 0, 1, 7},
        {999, 0, 0.01, 9},
    };
    for (const auto& c : cases) {
        set_ticks_per_second(c.rate);
        EXPECT_EQ(capture_frames(true, c.start, c.end, tick_step()), c.frames) << c.rate;
    }
    set_ticks_per_second(12);
    EXPECT_EQ(tick_step(), kTickStep);
}

}  // namespace
