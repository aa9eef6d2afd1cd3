// The settings print-out for scripts: the settings reader's lines plus the clock's frame count.
#include "print_settings.h"

#include <cinttypes>
#include <cstdio>

#include "conffile.h"
#include "startup.h"
#include "ticks.h"

int print_settings(const char* path) {
    conf.readfile(path);
    // Scripts take these lines for a run's settings; a run that would stop prints none of them.
    if (!cycle_drives_the_clock(path)) return 1;
    std::fputs(conf.effective_settings().c_str(), stdout);
    const int64_t frames =
        capture_frames(conf.avioutput(), conf.avioutputtime("start"), conf.avioutputtime("end"), tick_step());
    if (frames < 0) {
        std::puts("capture_frames unbounded");
    } else {
        std::printf("capture_frames %" PRId64 "\n", frames);
    }
    return 0;
}
