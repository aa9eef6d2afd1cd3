// Fuzz harness for the capture list: names of any bytes and length (the input split at NUL
// bytes), added to a fresh list, give exactly the text and capacity that the growth rules give,
// and the list's teardown writes that text. An empty piece between two NULs grows the buffer by
// one step (rememset) instead, up to 16 times a run. The harness works in a temporary folder of
// its own, where every teardown of its armed list writes "bitmapfilelist.lst"; give it absolute paths.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "filelist.h"
#include "fuzz_streams.h"

namespace {

std::string folder;

void remove_folder() {
    std::remove((folder + "/bitmapfilelist.lst").c_str());
    rmdir(folder.c_str());
}

std::string read_list() {
    std::ifstream in("bitmapfilelist.lst", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/quilmar-fuzz-filelist-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) std::abort();
    folder = name;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string want;
    uint64_t capacity = 1024;
    int steps_left = 16;
    {
        bitmapfilelist list;
        list.write_at_end();
        if (list.capacity() != 1024 || std::strcmp(list.text(), "") != 0)
            fuzz_fail("fresh list", list.text(), "");
        size_t start = 0;
        while (start <= size) {
            const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data + start, '\0', size - start));
            const size_t end = nul ? static_cast<size_t>(nul - data) : size;
            std::string name(reinterpret_cast<const char*>(data) + start, end - start);
            if (name.empty() && nul && steps_left > 0) {
                --steps_left;
                if (!list.rememset()) fuzz_fail("rememset refused", "", "");
                capacity += 1024;
            } else if (!name.empty()) {
                const bool line_feed = name.find('\n') == std::string::npos;
                const uint64_t needed = want.size() + name.size() + (line_feed ? 1 : 0) + 1;
                if (needed > capacity) capacity += (needed - capacity + 1023) / 1024 * 1024;
                if (list.add_bitmapfile_to_list(name.data()) != 1) fuzz_fail("result", "not 1", "1");
                want += name + (line_feed ? "\n" : "");
            }
            start = end + 1;
        }
        if (list.text() != want) fuzz_fail("list text", list.text(), want);
        if (list.capacity() != capacity)
            fuzz_fail("capacity", std::to_string(list.capacity()), std::to_string(capacity));
    }
    const std::string written = read_list();
    if (written != want) fuzz_fail("bitmapfilelist.lst", written, want);
    return 0;
}
