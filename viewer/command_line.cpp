// The viewer's own options and its claim on the folder, both settled before any file is touched.
#include "command_line.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "folder_lock.h"
#include "quilmar_version.h"

namespace {

const char kUsage[] =
    "usage: quilmar SETTINGSFILE [-geometry WxH[+X+Y]] [-display DISPLAY]\n"
    "\n"
    "Shows the model named in SETTINGSFILE swinging between its shapes before and after\n"
    "deformation. Working files, frames and bitmapfilelist.lst go to the current directory;\n"
    "one quilmar runs in a directory at a time.\n"
    "\n"
    "  --help                 show this help and end\n"
    "  --version              show the version and end\n"
    "  --print-settings FILE  print every setting as the viewer takes it, and end\n"
    "  --export OUT FILE      write the model of FILE to OUT (.glb or .html) without a window, and end\n"
    "  -geometry WxH[+X+Y]    window (and frame) size in pixels, and position; default 300x300\n"
    "  -display DISPLAY       the X display to use instead of $DISPLAY\n";

}  // namespace

void answer_info_option(const char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("quilmar %s\n", QUILMAR_VERSION);
        std::exit(0);
    }
}

void claim_current_folder() {
    int error = 0;
    const FolderLock lock = lock_current_folder(&error);
    if (lock == FolderLock::taken) return;
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) std::strcpy(folder, ".");
    if (lock == FolderLock::busy) {
        std::fprintf(stderr, "quilmar: another quilmar runs in %s; its working files and frames "
                             "are there, so this one stops (run it in another directory)\n",
                     folder);
        std::exit(1);
    }
    std::fprintf(stderr, "quilmar: warning: cannot lock %s (%s); make sure no other quilmar "
                         "runs there\n",
                 folder, std::strerror(error));
}
