// quilmar_clean: removes the frames named in "bitmapfilelist.lst", then the middle file, then the
// list itself, all in the current directory.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cleanlist.h"
#include "folder_lock.h"
#include "quilmar_version.h"

namespace {

const char kUsage[] =
    "usage: quilmar_clean\n"
    "\n"
    "Removes every file named in bitmapfilelist.lst of the current directory (the frames of the\n"
    "last quilmar run), then quilmar_middlefile.dat, then the list. Other arguments are ignored.\n"
    "While a quilmar viewer runs in the directory, nothing is removed and the status is 1.\n"
    "\n"
    "  -h, --help  show this help and end; nothing is removed\n"
    "  --version   show the version and end; nothing is removed\n";

// unlink, not remove: a directory that happens to carry a listed name must stay.
void remove_file(const char* name, void*) { unlink(name); }

std::string current_folder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : ".";
}

// Asking for help must never delete what it asks about; only these exact words are options.
bool answer_info_option(const char* arg) {
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("quilmar_clean %s\n", QUILMAR_VERSION);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; ++i) {
        if (answer_info_option(argv[i])) return 0;
    }
    std::fputs("quilmar bitmapfile clean program\n", stdout);
    std::fputs("--------------------------------\n", stdout);

    // A running viewer holds the folder and still writes frames and names into the list.
    int error = 0;
    const FolderLock lock = lock_current_folder(&error);
    if (lock == FolderLock::busy) {
        std::fprintf(stderr, "quilmar_clean: a quilmar viewer is running in %s and still writes its frames "
                             "and bitmapfilelist.lst there; nothing removed (run quilmar_clean after it ends)\n",
                     current_folder().c_str());
        return 1;
    }
    if (lock == FolderLock::failed) {
        std::fprintf(stderr, "quilmar_clean: warning: cannot lock %s (%s), so a running viewer cannot be "
                             "told apart; removing the listed files anyway\n",
                     current_folder().c_str(), std::strerror(error));
    }

    FILE* list = std::fopen("bitmapfilelist.lst", "r");
    if (!list) {
        std::fputs("errer\n", stdout);
        return 0;
    }
    read_cleanlist(list, remove_file, nullptr);
    remove_file("quilmar_middlefile.dat", nullptr);
    remove_file("bitmapfilelist.lst", nullptr);
    std::fclose(list);
    return 0;
}
