// quilmar_clean: removes the frames named in "bitmapfilelist.lst", then the middle file, then the
// list itself, all in the current directory.
#include <unistd.h>

#include <cstdio>

#include "cleanlist.h"

namespace {

// unlink, not remove: a directory that happens to carry a listed name must stay.
void remove_file(const char* name, void*) { unlink(name); }

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fputs("quilmar bitmapfile clean program\n", stdout);
    std::fputs("--------------------------------\n", stdout);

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
