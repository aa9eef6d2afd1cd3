// Utility module: the line-feed and flag helpers of the settings reader, and the one-message error
// record with the allocation routine that reports into it.
#include "myutil.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void del_linefeed(char* text) {
    char* last = std::strrchr(text, '\n');
    if (last != nullptr) *last = '\0';
}

bool switchflg(bool flag) { return !flag; }

// The three global objects take their destructors' turn from their priorities (lower ones first
// at start, last at exit): UtilErrer 1000, makefilelist 2000, conf 3000.
_UtilErrer UtilErrer __attribute__((init_priority(1000)));

_UtilErrer::~_UtilErrer() { std::free(message); }

const char* _UtilErrer::get() const { return message; }

void _UtilErrer::set(const char* place, const char* text) {
    std::free(message);
    message = nullptr;
    const size_t place_len = std::strlen(place);
    const size_t need = std::strlen(text) + (place_len > 16 ? place_len : 16) + 5;
    // A size beyond int is refused like memory that cannot be had.
    char* buffer = create_strbuf(need > INT_MAX ? -1 : static_cast<int>(need));
    // On failure create_strbuf may already have left its own message here; keep that one.
    if (buffer == nullptr) return;
    std::snprintf(buffer, need, "[%16s]  %s", place, text);
    message = buffer;
}

const char* get_utilerrer() { return UtilErrer.get(); }

// Set while create_strbuf records its own failure, whose message needs a buffer too: a second
// failure then goes unrecorded instead of recursing.
static bool recording_failure = false;

char* create_strbuf(int size) {
    char* buffer = nullptr;
    if (size >= 0) buffer = static_cast<char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (buffer == nullptr && !recording_failure) {
        recording_failure = true;
        UtilErrer.set("create_strbuf", "Can't create memory buffer");
        recording_failure = false;
    }
    return buffer;
}
