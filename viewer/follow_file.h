// A file written by one thread and read close behind by another: an unnamed file whose written
// length is published at every write, so a reader waits for more instead of taking what is
// there yet for the whole file.
#pragma once
#include <pthread.h>
#include <sys/types.h>

#include <cstdio>

class FollowFile {
public:
    FollowFile() = default;
    ~FollowFile() { discard(); }
    FollowFile(const FollowFile&) = delete;
    FollowFile& operator=(const FollowFile&) = delete;

    // Makes a new unnamed file in folder (it never appears there), empty and not done. Returns
    // false when the file system offers none.
    bool create(const char* folder);
    // The file's descriptor, -1 before create and after discard.
    int fd() const { return fd_; }

    // Returns an unbuffered stream that writes the file from its start, each write published at
    // once; null when none can be had. Closing the stream does not end the file: finish does.
    FILE* open_writer();
    // The writer's end: complete when what it wrote is the whole file, false when it could not
    // finish it. Wakes the readers.
    void finish(bool complete);

    // Returns a stream that reads the file from its start behind the writer: a read waits for
    // more, gives the end where the writer finished completely, and fails (EIO) when the writer
    // did not or the file was abandoned. Null when none can be had.
    FILE* open_reader();
    // From now on every read fails; waiting readers wake. For stopping the threads early.
    void abandon();

    enum class Copy { done, write_failed, read_failed };
    // After finish: copies the whole file into out, past out's buffer (flushed first), by
    // copy_file_range where the file systems allow it. read_failed leaves out partly written.
    Copy copy_to(FILE* out);

    // Closes the file and gives its space back; the object can be created again.
    void discard();

private:
    struct Reader;
    static ssize_t write_cookie(void* cookie, const char* buf, size_t size);
    static ssize_t read_cookie(void* cookie, char* buf, size_t size);
    static int close_reader(void* cookie);

    int fd_ = -1;
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Guarded by lock_; written_ moves only on the writer's thread.
    off_t written_ = 0;
    bool done_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
};
