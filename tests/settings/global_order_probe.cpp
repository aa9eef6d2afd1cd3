// The three global objects in a program of their own: probes placed in the gaps of their start-up
// priorities see UtilErrer, makefilelist and conf built in that order and destroyed conf first,
// then makefilelist (which writes the list only when asked), then UtilErrer. A failed check ends
// the process with status 1 and a line on standard error.
// usage: global_order_probe armed|quiet
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conffile.h"
#include "filelist.h"
#include "myutil.h"

namespace {

bool armed = false;
// Plain storage: objects without a priority are gone before the probes' destructors run.
char folder[] = "/tmp/quilmar-global-order-XXXXXX";

#if defined(__SANITIZE_ADDRESS__)
#define PROBE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROBE_UNDER_ASAN 1
#endif
#endif

}  // namespace

// conf's destruction shows only as the release of its paths: this program's free notes when the
// path it watches goes. The sanitizer owns free, so there the check is left out.
#ifndef PROBE_UNDER_ASAN
namespace {
const void* watched_path = nullptr;
bool watched_path_freed = false;
}  // namespace

extern "C" void __libc_free(void* p);
extern "C" void free(void* p) noexcept {
    if (p != nullptr && p == watched_path) watched_path_freed = true;
    __libc_free(p);
}
#endif

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "global order: %s\n", what);
    std::remove("bitmapfilelist.lst");
    if (chdir("/") == 0) rmdir(folder);
    std::_Exit(1);
}

bool list_written() {
    struct stat st;
    return stat("bitmapfilelist.lst", &st) == 0;
}

// Built after UtilErrer, before makefilelist; destroyed after makefilelist, before UtilErrer.
struct AfterRecord {
    AfterRecord() {
        check(UtilErrer.get() == nullptr, "UtilErrer is not empty at start");
        // conf is constant: its defaults are there before its own turn comes.
        check(conf.deltap() == 1.0 && conf.dxffilepath("allaxis") == nullptr,
              "conf lacks its defaults before the first probe");
    }
    ~AfterRecord() {
        check(list_written() == armed, armed ? "makefilelist has not written the list"
                                             : "a list not asked to write wrote bitmapfilelist.lst");
        check(UtilErrer.get() != nullptr && std::strcmp(UtilErrer.get(), "[           probe]  alive") == 0,
              "UtilErrer went before makefilelist");
        std::remove("bitmapfilelist.lst");
        check(chdir("/") == 0 && rmdir(folder) == 0, "the probe's folder is left");
    }
} after_record __attribute__((init_priority(1500)));

// Built after makefilelist, before conf; destroyed after conf, before makefilelist.
struct AfterList {
    AfterList() { check(makefilelist.capacity() == 1024, "makefilelist is not built before conf"); }
    ~AfterList() {
        check(!list_written(), "makefilelist went before conf");
#ifndef PROBE_UNDER_ASAN
        check(watched_path_freed, "conf was not destroyed before this probe");
#endif
    }
} after_list __attribute__((init_priority(2500)));

// Built after all three; destroyed before any of them.
struct AfterAll {
    ~AfterAll() {
        const char* path = conf.dxffilepath("allaxis");
        check(path != nullptr && std::strcmp(path, "after.dxf") == 0, "conf went before the last probe");
        check(!list_written(), "the list was written before the objects went");
#ifndef PROBE_UNDER_ASAN
        watched_path = path;
#endif
    }
} after_all __attribute__((init_priority(3500)));

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "armed") != 0 && std::strcmp(argv[1], "quiet") != 0)) {
        std::fputs("usage: global_order_probe armed|quiet\n", stderr);
        return 2;
    }
    armed = std::strcmp(argv[1], "armed") == 0;
    check(mkdtemp(folder) != nullptr && chdir(folder) == 0, "no folder for the probe");

    char lines[] = "dxf_allaxis after.dxf\n";
    FILE* in = fmemopen(lines, std::strlen(lines), "r");
    std::string message;
    check(in != nullptr && conf.readstream(in, &message), "conf did not take the paths");
    std::fclose(in);
    if (armed) makefilelist.write_at_end();
    char frame[] = "00000screenshot.bmp";
    makefilelist.add_bitmapfile_to_list(frame);
    UtilErrer.set("probe", "alive");
    return 0;
}
