// The animation clock: a fixed step of animation time per tick, capture inside the window.
#include "clock.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "capture_record.h"
#include "conffile.h"
#include "frame_stream.h"
#include "look.h"
#include "look_prepare.h"
#include "screen.h"
#include "signals.h"
#include "states.h"
#include "state.h"
#include "ticks.h"

static const unsigned kTickMs = 83;

void advance_capture_clock() { g_nowtime = g_nowtime + tick_step(); }

static bool inside_window(double now) {
    if (!conf.avioutput()) return false;
    if (!(now > conf.avioutputtime("start"))) return false;
    return conf.avioutputtime("end") > now;
}

bool capture_due() { return inside_window(g_nowtime); }

bool next_tick_captures() { return inside_window(g_nowtime + tick_step()); }

bool capture_window_passed() { return !(conf.avioutputtime("end") > g_nowtime); }

void capture_frame() {
    const double start = conf.avioutputtime("start"), end = conf.avioutputtime("end");
    std::printf("%lf %lf %lf\n", start, g_nowtime, end);
    // Counting the window's ticks walks the clock once; the first capture's count stands.
    static const bool planned = (plan_capture(capture_frames(true, start, end, tick_step())), true);
    (void)planned;
    chosen_look().frame_for_capture();
    if (frame_stream_open())
        stream_screen(g_window_width, g_window_height);
    else
        capture_screen(g_window_width, g_window_height);
}

void advance_phase() {
    const double before = g_passtime;
    g_passtime = std::fmod(g_passtime + tick_step(), phase_period());
    advance_states(before, g_passtime);
    g_Multipie = history_playing() ? 1 : motion_factor((kFullTurn / conf.cycle()) * g_passtime);
}

void timer(int) {
    // A signal only leaves its number; ending here runs the same exit path as the quit key.
    if (int sig = pending_stop_signal()) std::exit(128 + sig);
    advance_capture_clock();
    if (capture_due()) capture_frame();
    glutTimerFunc(kTickMs, timer, 1);
    advance_phase();
    glutPostRedisplay();
}
