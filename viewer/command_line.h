// The viewer's command line: the options of the one table, and its claim on the folder, both
// settled before any file is touched.
#pragma once
#include <cstdint>

// Prints the usage or the version on standard output and ends the process with status 0 when
// arg is "--help" or "--version"; returns otherwise. Called before the capture list is armed,
// so no file is touched.
void answer_info_option(const char* arg);

// The options that may follow the settings path and are the viewer's own, not GLUT's.
struct RunOptions {
    bool offscreen = false;           // --offscreen
    const char* frames_to = nullptr;  // --frames-to FILE
    bool no_window = false;           // --no-window
    int ticks_per_second = 12;        // --fps
    int64_t states_budget = -1;       // --states-memory in bytes; -1: the default
};

// Takes the viewer's own options after argv[1] out of argc and argv, so that GLUT is handed the
// command line without them. A wrong option ends the process with a line on standard error and
// status 1, before any file is touched.
RunOptions take_run_options(int* argc, char** argv);

// Takes "--fps N" at argv[from] for --print-settings; returns the rate, 12 when from == argc.
// Anything else ends the process as take_run_options does.
int take_print_options(int argc, char** argv, int from);

// Takes the lock of the current folder; when another quilmar holds it, prints a line naming the
// folder on standard error and ends the process with status 1. Called before the capture list is
// armed, so the other run's files stay untouched.
void claim_current_folder();
