// The viewer's command line, read from one table of options that also makes the usage.
#include "command_line.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "folder_lock.h"
#include "quilmar_version.h"

namespace {

// Where an option stands: alone as the first argument, after the settings path as the viewer's
// own, or after the settings path for GLUT.
enum class Place { first, own, glut };

// take_run_options compares the ids of the Place::own rows; --help and --version are matched by
// their text in answer_info_option.
enum class Id {
    help, version, print_settings, export_model, check_offscreen, offscreen, frames_to, no_window, fps,
    states_memory, geometry,
    display
};

// A non-empty argument does two jobs: the usage prints it after the name, and take_run_options
// then demands a value.
struct Option {
    Id id;
    const char* name;
    const char* argument;  // "" when it takes none
    Place place;
    const char* help;
};

// A new row shows up in the usage by itself, but a Place::own row also needs its branch in
// take_run_options. Without one the option would be dropped from argv unheeded and its value left
// behind for GLUT.
const Option kOptions[] = {
    {Id::help, "--help", "", Place::first, "show this help and end"},
    {Id::version, "--version", "", Place::first, "show the version and end"},
    {Id::print_settings, "--print-settings", "FILE", Place::first,
     "print every setting as the viewer takes it, and end (frames counted at --fps N after FILE)"},
    {Id::export_model, "--export", "OUT FILE", Place::first,
     "write the model of FILE to OUT (.glb or .html) without a window, and end"},
    {Id::check_offscreen, "--check-offscreen", "", Place::first,
     "status 0 when frames can be drawn without a display, else why and status 1"},
    {Id::offscreen, "--offscreen", "", Place::own,
     "draw the capture window's frames without any display, one after another, and end"},
    {Id::frames_to, "--frames-to", "FILE", Place::own,
     "with --offscreen: the frames as BMP images one after another into FILE (a pipe, a FIFO) "
     "instead of numbered files and their list; no EGL: a line and status 69"},
    {Id::no_window, "--no-window", "", Place::own,
     "with --offscreen: where EGL cannot be had, a line and status 69 instead of the window"},
    {Id::fps, "--fps", "N", Place::own, "ticks per second of animation time, 1 to 999 (default 12)"},
    {Id::states_memory, "--states-memory", "MIB", Place::own,
     "the MiB a states file may take in memory; a larger one streams from the file frame by frame "
     "(default: a quarter of the memory available)"},
    {Id::geometry, "-geometry", "WxH[+X+Y]", Place::glut,
     "window (and frame) size in pixels, and position; default 300x300"},
    {Id::display, "-display", "DISPLAY", Place::glut, "the X display to use instead of $DISPLAY"},
};

// The place is part of the match, so "--help" after the settings path is not found among the
// viewer's own options and stays in argv.
const Option* find_option(const char* arg, Place place) {
    for (const Option& o : kOptions)
        if (o.place == place && std::strcmp(arg, o.name) == 0) return &o;
    return nullptr;
}

void print_usage() {
    std::fputs("usage: quilmar SETTINGSFILE", stdout);
    for (const Option& o : kOptions)
        if (o.place != Place::first) std::printf(" [%s%s%s]", o.name, o.argument[0] != '\0' ? " " : "", o.argument);
    std::fputs("\n"
               "\n"
               "Shows the model named in SETTINGSFILE swinging between its shapes before and after\n"
               "deformation. Working files, frames and bitmapfilelist.lst go to the current directory;\n"
               "one quilmar runs in a directory at a time.\n"
               "\n",
               stdout);
    for (const Option& o : kOptions) {
        // Name and argument are joined first so that the padding to 22 columns covers both; a
        // longer pair would push its help text to the right, not be cut.
        const std::string left = std::string(o.name) + (o.argument[0] != '\0' ? " " : "") + o.argument;
        std::printf("  %-22s %s\n", left.c_str(), o.help);
    }
}

[[noreturn]] void refuse(const std::string& reason) {
    std::fprintf(stderr, "quilmar: %s (see quilmar --help)\n", reason.c_str());
    std::exit(1);
}

// strtol skips leading blanks and accepts a sign, so the first character is tested separately;
// this also refuses "", "0" and "012". "12x" fails because end stops at the x, and an overflowing
// number comes back as LONG_MAX, above 999.
int parse_rate(const char* text) {
    char* end = nullptr;
    const long rate = std::strtol(text, &end, 10);
    if (text[0] < '1' || text[0] > '9' || *end != '\0' || rate > 999)
        refuse(std::string("--fps takes a whole number of ticks per second from 1 to 999, not '") + text + "'");
    return static_cast<int>(rate);
}

// A whole number of MiB, 0 (always stream) to a million.
int64_t parse_mib(const char* text) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // get a good number refused.
    errno = 0;
    const long long mib = std::strtoll(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || mib > 1000000)
        refuse(std::string("--states-memory takes a whole number of MiB from 0 to 1000000, not '") + text + "'");
    // MiB to bytes: 256 becomes 268435456, and the upper limit of 1000000 still fits easily in 64
    // bits. 0 stays 0, distinct from the -1 that stands for the default.
    return static_cast<int64_t>(mib) << 20;
}

}  // namespace

void answer_info_option(const char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        print_usage();
        std::exit(0);
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("quilmar %s\n", QUILMAR_VERSION);
        std::exit(0);
    }
}

RunOptions take_run_options(int* argc, char** argv) {
    RunOptions run;
    if (*argc <= 2) return run;
    // argv is compacted in place: kept never runs ahead of i, so no unread entry is overwritten.
    // "quilmar s --fps 24 -geometry 600x600" becomes "quilmar s -geometry 600x600" with argc 4.
    int kept = 2;
    for (int i = 2; i < *argc; ++i) {
        const Option* own = find_option(argv[i], Place::own);
        // GLUT's options, and whatever else it is given, stay as they were.
        if (own == nullptr) {
            argv[kept++] = argv[i];
            continue;
        }
        // Whatever follows counts as the value, even another option's name: "--frames-to
        // --offscreen" names a file and does not turn offscreen on.
        if (own->argument[0] != '\0' && i + 1 >= *argc) refuse(std::string(own->name) + " needs a value");
        if (own->id == Id::offscreen) run.offscreen = true;
        // The check above guarantees that argv[++i] exists. The pointer goes on referring to the
        // argument string itself, and a repeated option overrides the earlier one.
        if (own->id == Id::frames_to) run.frames_to = argv[++i];
        if (own->id == Id::no_window) run.no_window = true;
        if (own->id == Id::fps) run.ticks_per_second = parse_rate(argv[++i]);
        if (own->id == Id::states_memory) run.states_budget = parse_mib(argv[++i]);
    }
    // Tested after the loop so that the two options may come in either order.
    if (run.frames_to != nullptr && !run.offscreen) refuse("--frames-to needs --offscreen");
    if (run.no_window && !run.offscreen) refuse("--no-window needs --offscreen");
    *argc = kept;
    // Restores the null that ends an argument vector; kept is at most the old argc, so the slot
    // exists.
    argv[kept] = nullptr;
    return run;
}

int take_print_options(int argc, char** argv, int from) {
    if (from == argc) return 12;
    // Exactly two arguments must be left; a lone "--fps" or something after the number falls
    // through to the refusal.
    if (from + 2 == argc && std::strcmp(argv[from], "--fps") == 0) return parse_rate(argv[from + 1]);
    refuse(std::string("--print-settings takes a settings file and at most --fps N, not '") + argv[from] + "'");
}

void claim_current_folder() {
    int error = 0;
    const FolderLock lock = lock_current_folder(&error);
    if (lock == FolderLock::taken) return;
    char folder[PATH_MAX];
    // The folder's name serves the messages alone, so when it cannot be had "." stands in and the
    // run is not stopped for it.
    if (getcwd(folder, sizeof folder) == nullptr) std::strcpy(folder, ".");
    if (lock == FolderLock::busy) {
        std::fprintf(stderr, "quilmar: another quilmar runs in %s; its working files and frames "
                             "are there, so this one stops (run it in another directory)\n",
                     folder);
        std::exit(1);
    }
    // Neither taken nor busy: the lock could not be tried, and the run goes on without that
    // protection after a warning.
    std::fprintf(stderr, "quilmar: warning: cannot lock %s (%s); make sure no other quilmar "
                         "runs there\n",
                 folder, std::strerror(error));
}
