// quilmar: shows the deformation of a DXF surface model as an oscillation in a GLUT window.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_record.h"
#include "clock.h"
#include "command_line.h"
#include "conffile.h"
#include "export.h"
#include "filelist.h"
#include "frame_run.h"
#include "heap.h"
#include "keys.h"
#include "memory_limit.h"
#include "look.h"
#include "look_prepare.h"
#include "look_window.h"
#include "print_settings.h"
#include "scene.h"
#include "screen.h"
#include "signals.h"
#include "start_checks.h"
#include "startup.h"
#include "state.h"
#include "ticks.h"
#include "states.h"

int main(int argc, char** argv) {
    keep_freed_heap();
    // Capture lines are watched by scripts as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    prepare_for_memory_limit();
    ignore_broken_pipe();
    if (argc >= 2) answer_info_option(argv[1]);
    if (argc >= 3 && std::strcmp(argv[1], "--print-settings") == 0) {
        set_ticks_per_second(take_print_options(argc, argv, 3));
        return print_settings(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--export") == 0) {
        // The preparation writes the working files, but no frame list.
        claim_current_folder();
        return export_model(argv[2], argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--check-offscreen") == 0) return check_offscreen();
    const RunOptions run = take_run_options(&argc, argv);
    set_ticks_per_second(run.ticks_per_second);
    // The list is armed only once this viewer holds the folder.
    claim_current_folder();
    // Streamed frames leave the folder's list alone.
    if (run.frames_to == nullptr) {
        makefilelist.write_at_end();
        watch_list_until_the_end();
    }
    if (argc < 2) {
        std::printf("usage: quilmar SETTINGSFILE\n");
        std::exit(1);
    }
    const size_t len = std::strlen(argv[1]);
    char* settingspath = static_cast<char*>(std::malloc(len + 1));
    if (settingspath == nullptr) {
        std::printf("not enough memory\n");
        std::exit(1);
    }
    std::memcpy(settingspath, argv[1], len + 1);

    const StartSettings settings = take_settings(settingspath);
    int start_width, start_height;
    start_window_size(argc, argv, &start_width, &start_height);
    // Before the model, so that a missing EGL costs no preparation twice.
    const bool offscreen =
        open_offscreen_frames(run.offscreen, run.frames_to, run.no_window, start_width, start_height);
    prepare_model(settings.before, settings.after, settings.deltap);
    set_states_budget(run.states_budget);
    start_states();
    prepare_look();
    begin_states();
    warn_out_of_view(start_width, start_height);
    if (offscreen) run_offscreen_frames(start_width, start_height);

    // Before glutInit, so that a -geometry option still decides.
    request_window_size();
    begin_gl_set_up();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(settingspath);
    glutTimerFunc(0, timer, 1);
    glutDisplayFunc(displayCallback);
    glutKeyboardFunc(keyboardCallback);
    glutReshapeFunc(reshapeCallback);
    glutMouseFunc(mouseCallback);
    glutMotionFunc(motionCallback);
    keep_shown_frames(conf.avioutput());
    initGL();
    chosen_look().start(g_window_width, g_window_height);
    install_stop_signals();
    end_gl_set_up();
    glutMainLoop();

    std::free(g_faces);
    std::free(g_DeltaFaces);
    std::free(settingspath);
    return 0;
}
