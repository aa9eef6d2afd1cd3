// The capture list: a heap text of one name per line, grown in steps of 1024 bytes and written to
// "bitmapfilelist.lst" when the object is torn down.
#include "filelist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kStep = 1024;

}  // namespace

// Its buffer is taken at start-up, so it cannot be constant; the priority puts it between
// UtilErrer and conf (see UtilErrer in myutil.cpp).
bitmapfilelist makefilelist __attribute__((init_priority(2000)));

bitmapfilelist::bitmapfilelist()
    : buffer(static_cast<char*>(std::malloc(kStep))), size(0), length(0), writes_file(false) {
    if (buffer) {
        size = kStep;
        buffer[0] = '\0';
    }
}

bool bitmapfilelist::reserve(const char* name) {
    if (!name) return false;
    size_t name_length = std::strlen(name);
    bool add_line_feed = std::strchr(name, '\n') == nullptr;
    uint64_t needed = uint64_t{length} + name_length + (add_line_feed ? 1 : 0) + 1;
    if (needed <= size) return true;
    return grow((needed - size + kStep - 1) / kStep);
}

// realloc rather than take-copy-free: glibc moves a large block by remapping its pages, so a list
// of millions of names grows without copying its text again at every step.
bool bitmapfilelist::grow(uint64_t steps) {
    uint64_t wanted = uint64_t{size} + steps * kStep;
    if (steps == 0 || wanted > UINT32_MAX) return false;
    char* grown = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(wanted)));
    if (!grown) return false;
    if (!buffer) grown[0] = '\0';
    buffer = grown;
    size = static_cast<uint32_t>(wanted);
    return true;
}

bool bitmapfilelist::rememset() { return grow(1); }

int bitmapfilelist::add_bitmapfile_to_list(char* name) {
    if (!reserve(name)) return 1;
    size_t name_length = std::strlen(name);
    std::memcpy(buffer + length, name, name_length);
    length += name_length;
    if (std::memchr(name, '\n', name_length) == nullptr) buffer[length++] = '\n';
    buffer[length] = '\0';
    return 1;
}

bitmapfilelist::~bitmapfilelist() {
    FILE* out = writes_file ? std::fopen("bitmapfilelist.lst", "w") : nullptr;
    if (out) {
        if (length > 0) std::fwrite(buffer, 1, length, out);
        std::fclose(out);
    }
    std::free(buffer);
}
