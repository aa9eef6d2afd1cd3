// One viewer per folder: flock on the directory, which every ending of the holder releases.
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FolderLock lock_current_folder(int* error) {
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return FolderLock::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::taken;
    *error = errno;
    close(fd);
    return *error == EWOULDBLOCK ? FolderLock::busy : FolderLock::failed;
}
