// What a run's captures leave behind: the list on disk kept true frame by frame, the first
// failure reported once, and the run's status forced to 1 at its end when anything was lost.
#include "capture_record.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap.h"
#include "filelist.h"

namespace {

const char kListName[] = "bitmapfilelist.lst";

enum class Capture { not_begun, going, stopped };

Capture state = Capture::not_begun;
int list_fd = -1;
off_t list_length = 0;
unsigned frames_kept = 0;

// Frames appended to a list that another process removed or replaced: the first one's name and
// their number. The clean-up finds none of them.
char first_unlisted[64] = "";
unsigned frames_unlisted = 0;

bool watching_at_end = false;
int folder_fd = -1;  // the folder of the list, which the run may leave

bool list_was_removed() {
    struct stat open_list, named;
    if (fstat(list_fd, &open_list) != 0) return false;
    if (open_list.st_nlink == 0) return true;
    if (folder_fd < 0) return false;
    return fstatat(folder_fd, kListName, &named, 0) != 0 || named.st_ino != open_list.st_ino ||
           named.st_dev != open_list.st_dev;
}

void report_removed_list() {
    if (frames_unlisted == 0) {
        std::fprintf(stderr, "quilmar: %s was removed or replaced by another process during the capture; "
                             "the frames it named are listed nowhere now\n",
                     kListName);
    } else {
        std::fprintf(stderr, "quilmar: %s was removed or replaced by another process during the capture; "
                             "%u %s from %s on %s listed nowhere\n",
                     kListName, frames_unlisted, frames_unlisted == 1 ? "frame" : "frames", first_unlisted,
                     frames_unlisted == 1 ? "is" : "are");
    }
}

// exit's status cannot be changed once exit runs, so a run that lost something ends here, before
// the destructors; they only give memory back, and the list on disk is already complete.
void end_with_failure_status() {
    if (state == Capture::going && (frames_unlisted > 0 || (watching_at_end && list_was_removed()))) {
        report_removed_list();
        state = Capture::stopped;
    }
    if (state != Capture::stopped) return;
    std::fflush(nullptr);
    _exit(1);
}

void stop_for(const char* name, const char* reason) {
    std::fprintf(stderr, "quilmar: cannot write %s: %s; capture stopped, %u %s kept and listed\n", name, reason,
                 frames_kept, frames_kept == 1 ? "frame" : "frames");
    state = Capture::stopped;
}

void stop(const char* name, int error) {
    stop_for(name, error != 0 ? std::strerror(error) : "the picture cannot be saved");
}

// A frame that is not listed must not stay behind as if it were one; a directory or a link of
// that name is the user's and stays.
void remove_cut_frame(const char* name) {
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISREG(st.st_mode)) unlink(name);
}

// One write per name: a kill between two frames leaves whole lines only.
bool append_line(const char* name) {
    char line[1100];
    const int length = std::snprintf(line, sizeof line, "%s\n", name);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof line) {
        errno = ENAMETOOLONG;
        return false;
    }
    const ssize_t done = write(list_fd, line, static_cast<size_t>(length));
    if (done == length) {
        list_length += length;
        return true;
    }
    if (done >= 0) errno = ENOSPC;
    return false;
}

// Takes a failed append back so the list stays true; a list that cannot be mended goes away.
void withdraw_line() {
    const int saved = errno;
    if (ftruncate(list_fd, list_length) != 0) unlink(kListName);
    errno = saved;
}

}  // namespace

namespace {

bool planned = false;
bool room_checked = false;
int64_t planned_frames = 0;

// Bytes in the units people read on a disk's label.
std::string bytes_text(long double bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 6) {
        bytes /= 1000;
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0Lf %s" : bytes < 10 ? "%.1Lf %s" : "%.0Lf %s", bytes,
                  units[unit]);
    return text;
}

std::string current_folder() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? folder : ".";
}

}  // namespace

void plan_capture(int64_t frames) {
    if (planned) return;
    planned = true;
    planned_frames = frames;
}

bool capture_has_room(int width, int height) {
    if (!capture_may_go_on()) return false;
    if (!planned || room_checked) return true;
    room_checked = true;
    const uint64_t frame = bitmap_file_size(width, height);
    struct statvfs disk;
    const bool known = statvfs(".", &disk) == 0;
    const long double free_bytes = known ? static_cast<long double>(disk.f_bavail) * disk.f_frsize : 0;
    const std::string folder = current_folder();
    std::string free_text = known ? "; " + bytes_text(free_bytes) + " free in " + folder : "";
    if (planned_frames < 0) {
        std::fprintf(stderr, "quilmar: the capture writes frames of %s each (%d x %d) until it is ended%s\n",
                     bytes_text(frame).c_str(), width, height, free_text.c_str());
        return true;
    }
    const long double total = static_cast<long double>(frame) * planned_frames;
    std::fprintf(stderr, "quilmar: the capture writes %lld %s, %s (%s each, %d x %d)%s\n",
                 static_cast<long long>(planned_frames), planned_frames == 1 ? "frame" : "frames",
                 bytes_text(total).c_str(), bytes_text(frame).c_str(), width, height, free_text.c_str());
    if (!known || total <= free_bytes) return true;
    std::fprintf(stderr, "quilmar: the capture's %lld frames need %s, more than the %s free in %s; nothing "
                         "captured\n",
                 static_cast<long long>(planned_frames), bytes_text(total).c_str(), bytes_text(free_bytes).c_str(),
                 folder.c_str());
    state = Capture::stopped;
    return false;
}

bool capture_may_go_on() {
    if (state == Capture::not_begun) {
        std::atexit(end_with_failure_status);
        list_fd = open(kListName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (list_fd < 0) {
            stop(kListName, errno);
            return false;
        }
        folder_fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        makefilelist.keep_on_disk();
        state = Capture::going;
    }
    return state == Capture::going;
}

void watch_list_until_the_end() { watching_at_end = true; }

void record_unmade_frame(const char* name, const char* reason) {
    if (state == Capture::going) stop_for(name, reason);
}

void record_frame(char* name, bool written, int error) {
    if (!written) {
        remove_cut_frame(name);
        stop(name, error);
        return;
    }
    if (!append_line(name)) {
        const int reason = errno;
        withdraw_line();
        remove_cut_frame(name);
        stop(kListName, reason);
        return;
    }
    makefilelist.add_bitmapfile_to_list(name);
    ++frames_kept;
    if (frames_unlisted > 0 || list_was_removed()) {
        if (frames_unlisted++ == 0) std::snprintf(first_unlisted, sizeof first_unlisted, "%s", name);
    }
}
