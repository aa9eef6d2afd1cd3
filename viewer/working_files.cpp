// When the preparation may read its inputs ahead of writing its working files, and the room
// that doing so needs.
#include "working_files.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Files written ahead run to several times the model's size; with less room than this they could
// take the space a working file of the steps needs.
constexpr off_t kRoomPerModelByte = 16;
constexpr off_t kRoomSpare = off_t(64) << 20;

struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

// A working file may be absent or a plain file of its own; anything else (a link, a device, a
// directory, a second name of another file) leaves the steps to run in sequence.
bool working_file(const char* name, FileId* id) {
    struct stat st;
    if (lstat(name, &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    *id = {true, st.st_dev, st.st_ino};
    return true;
}

bool same(const FileId& a, const FileId& b) {
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

bool inputs_apart_from_working_files(const char* before, const char* after, off_t* model_size) {
    if (!before || !after) return false;
    struct stat st;
    FileId inputs[2];
    const char* paths[2] = {before, after};
    for (int k = 0; k < 2; ++k) {
        if (stat(paths[k], &st) != 0 || !S_ISREG(st.st_mode)) return false;
        inputs[k] = {true, st.st_dev, st.st_ino};
        if (k == 0) *model_size = st.st_size;
    }
    FileId working[3];
    const char* names[3] = {kModelMiddle, kDeltaDxf, kDeltaMiddle};
    for (int k = 0; k < 3; ++k) {
        if (!working_file(names[k], &working[k])) return false;
        if (same(working[k], inputs[0]) || same(working[k], inputs[1])) return false;
    }
    return true;
}

bool room_for_working_files(int fd, off_t model_size) {
    struct statvfs fs;
    return fstatvfs(fd, &fs) == 0 &&
           static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) >=
               static_cast<double>(model_size) * kRoomPerModelByte + static_cast<double>(kRoomSpare);
}
