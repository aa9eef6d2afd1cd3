// The followed file: its unnamed file, the writer's and the reader's streams (stdio cookies over
// pwrite and pread), and the copy of the finished file into a named one.
#include "follow_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

// Each reader keeps its own position and reads with pread, so the descriptor it shares with the
// writer needs no common offset. The FollowFile must outlive it.
struct FollowFile::Reader {
    FollowFile* file;
    off_t pos;
};

bool FollowFile::create(const char* folder) {
    // Closes the file of an earlier create, whose descriptor would otherwise be lost when fd_ is
    // overwritten.
    discard();
    fd_ = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    written_ = 0;
    done_ = failed_ = abandoned_ = false;
    return fd_ >= 0;
}

FILE* FollowFile::open_writer() {
    cookie_io_functions_t io = {nullptr, write_cookie, nullptr, nullptr};
    FILE* f = fopencookie(this, "w", io);
    // The writers hand over whole blocks; a stream buffer would only hold them back.
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

ssize_t FollowFile::write_cookie(void* cookie, const char* buf, size_t size) {
    auto* f = static_cast<FollowFile*>(cookie);
    // Only this thread moves written_, so it reads it without the lock.
    const off_t at = f->written_;
    size_t put = 0;
    while (put < size) {
        ssize_t n = pwrite(f->fd_, buf + put, size - put, at + static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    pthread_mutex_lock(&f->lock_);
    // The length moves after the bytes are in the file, so a reader that sees it can read up to it
    // at once. After a short write it covers just the part that was stored.
    f->written_ = at + static_cast<off_t>(put);
    pthread_cond_broadcast(&f->changed_);
    pthread_mutex_unlock(&f->lock_);
    return put == size ? static_cast<ssize_t>(size) : -1;
}

void FollowFile::finish(bool complete) {
    pthread_mutex_lock(&lock_);
    done_ = true;
    // Set under the same lock as done_, so a reader woken by the end also sees whether it was a
    // failure.
    failed_ = !complete;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

FILE* FollowFile::open_reader() {
    auto* r = new (std::nothrow) Reader{this, 0};
    if (!r) return nullptr;
    cookie_io_functions_t io = {read_cookie, nullptr, nullptr, close_reader};
    FILE* stream = fopencookie(r, "r", io);
    // Without a stream no close callback will run, so the Reader is freed here; otherwise
    // close_reader does it.
    if (!stream) delete r;
    return stream;
}

ssize_t FollowFile::read_cookie(void* cookie, char* buf, size_t size) {
    auto* r = static_cast<Reader*>(cookie);
    FollowFile* f = r->file;
    pthread_mutex_lock(&f->lock_);
    while (r->pos >= f->written_ && !f->done_ && !f->abandoned_) pthread_cond_wait(&f->changed_, &f->lock_);
    // Failure wins over bytes still unread: after finish(false) or abandon, the published part is
    // refused too. The state is copied under the lock and the read done outside it, so the writer
    // is not held up.
    const bool failed = f->failed_ || f->abandoned_;
    const off_t available = f->written_ - r->pos;
    pthread_mutex_unlock(&f->lock_);
    if (failed) {
        errno = EIO;
        return -1;
    }
    // Nothing left after the wait means the writer finished completely, and 0 is the stream's end
    // of file.
    if (available <= 0) return 0;
    // Never reads past the published length: with 10000 bytes written, pos at 8192 and size 4096,
    // it asks for 1808.
    size_t want = size < static_cast<size_t>(available) ? size : static_cast<size_t>(available);
    ssize_t n;
    do {
        n = pread(f->fd_, buf, want, r->pos);
    } while (n < 0 && errno == EINTR);
    if (n > 0) r->pos += n;
    if (n == 0) {
        errno = EIO;  // shorter than published
        return -1;
    }
    return n;
}

int FollowFile::close_reader(void* cookie) {
    delete static_cast<Reader*>(cookie);
    return 0;
}

void FollowFile::abandon() {
    pthread_mutex_lock(&lock_);
    abandoned_ = true;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

FollowFile::Copy FollowFile::copy_to(FILE* out) {
    std::fflush(out);
    const int to = fileno(out);
    pthread_mutex_lock(&lock_);
    const off_t size = written_;
    pthread_mutex_unlock(&lock_);
    off_t from = 0;
    while (from < size) {
        // The call advances both from and out's own offset, so if it stops after 1 MiB of 3, the
        // plain copy below carries on from there.
        ssize_t n = copy_file_range(fd_, &from, to, nullptr, static_cast<size_t>(size - from), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // not possible between these files, or an error that the plain copy meets again
    }
    char buf[1 << 16];
    while (from < size) {
        ssize_t got = pread(fd_, buf, sizeof buf, from);
        if (got < 0 && errno == EINTR) continue;
        // Bytes up to size were published, so an early end here counts as a failed read, not as
        // the end of the copy.
        if (got <= 0) return Copy::read_failed;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(to, buf + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Copy::write_failed;
            put += n;
        }
        from += got;
    }
    return Copy::done;
}

void FollowFile::discard() {
    if (fd_ >= 0) close(fd_);
    // The -1 makes a second discard harmless, as when the destructor follows an explicit one.
    fd_ = -1;
}
