// The capture list's line handling for the clean-up program: a line of at most 1023 characters
// before its line feed names one file, taken byte for byte.
#include "cleanlist.h"

namespace {

constexpr size_t kLineBuffer = 1024;

void skip_rest_of_line(FILE* in) {
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') {
    }
}

}  // namespace

// A line is read whole before it is judged: a name that is too long or holds a zero byte is not a
// file the viewer listed, and any piece of it could name an unrelated file.
void read_cleanlist(FILE* in, cleanlist_take take, void* context) {
    char line[kLineBuffer];
    for (;;) {
        size_t used = 0;
        bool has_zero = false;
        bool too_long = false;
        int c;
        while ((c = std::getc(in)) != EOF && c != '\n') {
            if (used == kLineBuffer - 1) {
                too_long = true;
                break;
            }
            if (c == '\0') has_zero = true;
            line[used++] = static_cast<char>(c);
        }
        if (too_long) skip_rest_of_line(in);
        if (std::ferror(in)) return;
        if (used > 0 && !has_zero && !too_long) {
            line[used] = '\0';
            take(line, context);
        }
        if (c == EOF) return;
    }
}
