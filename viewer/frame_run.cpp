// The offscreen frame mode: the window's timer and display passes, in the order the window runs
// them, drawn into a pbuffer.
#include "frame_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture_record.h"
#include "clock.h"
#include "conffile.h"
#include "frame_stream.h"
#include "look.h"
#include "offscreen_context.h"
#include "scene.h"
#include "signals.h"
#include "state.h"
#include "ticks.h"

// Status of a run whose frames were to be streamed where no offscreen context can be had, so
// that the caller can draw them another way (sysexits' EX_UNAVAILABLE).
const int kNoOffscreenStatus = 69;

bool open_offscreen_frames(bool asked, const char* frames_to, bool no_window, int width, int height) {
    if (!asked) return false;
    if (capture_frames(conf.avioutput(), conf.avioutputtime("start"), conf.avioutputtime("end"), tick_step()) == 0) {
        std::fprintf(stderr, "quilmar: --offscreen draws only captured frames, and these settings capture none "
                             "(aviout on and a tick between avi_start and avi_end are needed)\n");
        std::exit(1);
    }
    std::string reason;
    if (make_offscreen_context(width, height, &reason)) {
        int error = 0;
        if (frames_to == nullptr || open_frame_stream(frames_to, &error)) return true;
        std::fprintf(stderr, "quilmar: cannot write frames to %s: %s\n", frames_to, std::strerror(error));
        std::exit(1);
    }
    if (frames_to != nullptr) {
        std::fprintf(stderr, "quilmar: no offscreen frames: %s\n", reason.c_str());
        std::exit(kNoOffscreenStatus);
    }
    if (no_window) {
        std::fprintf(stderr, "quilmar: no offscreen frames: %s\n", reason.c_str());
        // The list is armed and would be written at exit; the caller draws these frames elsewhere.
        std::fflush(nullptr);
        std::_Exit(kNoOffscreenStatus);
    }
    std::fprintf(stderr, "quilmar: no offscreen frames: %s; drawing in a window instead\n", reason.c_str());
    return false;
}

int check_offscreen() {
    std::string reason;
    if (make_offscreen_context(16, 16, &reason)) return 0;
    std::fprintf(stderr, "quilmar: frames cannot be drawn without a display: %s\n", reason.c_str());
    return 1;
}

LookRenderer& start_offscreen_look(int width, int height) {
    g_window_width = width;
    g_window_height = height;
    keep_shown_frames(true);
    set_up_scene();
    LookRenderer& look = chosen_look();
    look.start(width, height);
    return look;
}

// The window's loop runs the first tick before the first display pass, then one display pass
// after every tick, and a capture reads the pass before it. Every pass but the first leaves the
// look as the pass before it left it (the first one changes the plain look's clear colour), so
// the first pass is drawn, and after it only the passes that a capture reads.
void run_offscreen_frames(int width, int height) {
    LookRenderer& look = start_offscreen_look(width, height);
    install_stop_signals();
    for (long tick = 1;; ++tick) {
        if (int sig = pending_stop_signal()) std::exit(128 + sig);
        advance_capture_clock();
        if (capture_due()) {
            capture_frame();
            if (frame_stream_open() && !frame_stream_may_go_on()) std::exit(end_frame_stream());
            if (!frame_stream_open() && !capture_may_go_on()) std::exit(0);
        } else if (capture_window_passed()) {
            std::exit(frame_stream_open() ? end_frame_stream() : 0);
        }
        advance_phase();
        if (tick == 1 || next_tick_captures()) look.draw_unshown();
    }
}
