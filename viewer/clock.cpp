// The animation clock: a fixed step of animation time per tick, capture inside the window.
#include "clock.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "conffile.h"
#include "look.h"
#include "look_prepare.h"
#include "screen.h"
#include "signals.h"
#include "state.h"
#include "ticks.h"

static const unsigned kTickMs = 83;

static void capture_if_due() {
    if (!conf.avioutput()) return;
    const double start = conf.avioutputtime("start");
    if (!(g_nowtime > start)) return;
    const double end = conf.avioutputtime("end");
    if (!(end > g_nowtime)) return;
    std::printf("%lf %lf %lf\n", start, g_nowtime, end);
    chosen_look().frame_for_capture();
    capture_screen(g_window_width, g_window_height);
}

void timer(int) {
    // A signal only leaves its number; ending here runs the same exit path as the quit key.
    if (int sig = pending_stop_signal()) std::exit(128 + sig);
    g_nowtime = g_nowtime + tick_step();
    capture_if_due();
    glutTimerFunc(kTickMs, timer, 1);
    g_passtime = std::fmod(g_passtime + tick_step(), conf.cycle());
    g_Multipie = motion_factor((kFullTurn / conf.cycle()) * g_passtime);
    glutPostRedisplay();
}
