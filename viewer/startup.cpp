// Settings intake: the settings file into conf, then the view's start values into the state.
#include "startup.h"

#include <cstdio>
#include <cstdlib>

#include "conffile.h"
#include "state.h"

static void stop_start_up(const char* line) {
    std::fputs(line, stdout);
    std::exit(1);
}

// The clock divides by the period at every tick; 0 would make every vertex NaN. The evaluator keeps
// six decimals, so any period shorter than a millionth of a second arrives here as 0.
bool cycle_drives_the_clock(const char* path) {
    if (conf.cycle() != 0) return true;
    const char* smallest = "the smallest cycle allowed is 0.000001 (seconds; a negative cycle swings the other way)";
    if (const RejectedSetting* set = conf.cycle_line()) {
        std::fprintf(stderr, "quilmar: %s line %ld: %s `%s` gives a period of 0, as values keep six decimals; %s\n",
                     path, set->line, set->key, set->value, smallest);
    } else {
        std::fprintf(stderr, "quilmar: %s: cycle is not set, so the period is 0; %s\n", path, smallest);
    }
    return false;
}

StartSettings take_settings(const char* path) {
    conf.readfile(path);
    StartSettings s;
    s.before = conf.dxffilepath("nonallaxis");
    s.after = conf.dxffilepath("allaxis");
    s.deltap = conf.deltap();
    theta_x = static_cast<float>(conf.angle("x"));
    theta_y = static_cast<float>(conf.angle("y"));
    theta_z = static_cast<float>(conf.angle("z"));
    g_bairitu = conf.scale();
    g_idou_x = static_cast<float>(conf.positiond("x"));
    g_idou_y = static_cast<float>(conf.positiond("y"));
    g_idou_z = static_cast<float>(conf.positiond("z"));
    g_passtime = 0;

    if (!cycle_drives_the_clock(path)) stop_start_up("cycle must not be 0\n");
    if (s.before == nullptr) stop_start_up("dxf_nonallaxis is not set\n");
    if (s.after == nullptr) stop_start_up("dxf_allaxis is not set\n");
    return s;
}
