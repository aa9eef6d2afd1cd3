// The delta steps run ahead: when they may, the three threads and their stages; the input streams
// that stop with them and the stream that holds the conversion's warnings.
#include "delta_ahead.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "delta.h"
#include "working_files.h"

namespace {

// Prepares the deltas on three threads while the caller goes on with other work. make_delta writes
// dxf_ from the two models, convert_delta turns it into dat_ and holds the warnings, and
// read_delta fills deltas_ once faces_known has given the count. Each stage reports through
// stage_done, and stage_usable waits for a stage and those before it; lock_ and changed_ guard
// these flags and the count. stop cancels, joins and only then frees, and it also runs at exit.
DeltaAhead ahead;

void stop_ahead() { ahead.stop(); }

// Warnings of the delta conversion held for the main thread; beyond this the step runs again.
constexpr size_t kMessagesMax = size_t(1) << 20;

// A read-only stream over a file of its own that fails once the threads are asked to stop.
struct Source {
    int fd;
    const std::atomic<bool>* cancel;
    bool failed;
};

ssize_t source_read(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<Source*>(cookie);
    // Relaxed order is enough because the flag carries no data with it. It is looked at once per
    // buffer fill, so a stop takes effect at the next read.
    if (s->cancel->load(std::memory_order_relaxed)) {
        s->failed = true;
        return -1;
    }
    ssize_t n;
    do {
        n = read(s->fd, buf, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) s->failed = true;
    return n;
}

int source_close(void* cookie) {
    auto* s = static_cast<Source*>(cookie);
    close(s->fd);
    // The failed flag goes with the Source, so it must be read before the stream is closed.
    delete s;
    return 0;
}

FILE* open_source(const char* path, const std::atomic<bool>* cancel, Source** source) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* s = new (std::nothrow) Source{fd, cancel, false};
    if (!s) {
        close(fd);
        return nullptr;
    }
    cookie_io_functions_t io = {source_read, nullptr, nullptr, source_close};
    FILE* f = fopencookie(s, "r", io);
    if (!f) {
        // When fopencookie fails the cookie is still the caller's, so the descriptor and the
        // Source are released here.
        source_close(s);
        return nullptr;
    }
    *source = s;
    return f;
}

// A stream that collects what is written into a heap buffer of at most kMessagesMax bytes.
struct Collected {
    char* text = nullptr;
    size_t len = 0;
    size_t cap = 0;
};

ssize_t collect_write(void* cookie, const char* buf, size_t size) {
    auto* c = static_cast<Collected*>(cookie);
    // len never exceeds the limit, so this subtraction cannot wrap. Returning 0 marks the stream
    // as failed, which close_stream later reports.
    if (size > kMessagesMax - c->len) return 0;
    if (c->len + size > c->cap) {
        // Doubling from 4096 puts 5000 bytes in 8192; since the limit is a power of two, the
        // capacity does not pass it either.
        size_t cap = c->cap ? c->cap : 4096;
        while (cap < c->len + size) cap *= 2;
        auto* grown = static_cast<char*>(std::realloc(c->text, cap));
        // A failed realloc leaves the old block in c->text, where it is still freed later.
        if (!grown) return 0;
        c->text = grown;
        c->cap = cap;
    }
    std::memcpy(c->text + c->len, buf, size);
    c->len += size;
    return static_cast<ssize_t>(size);
}

bool close_stream(FILE* f) {
    // The error flag has to be read before fclose; fclose writes out what is buffered, so its
    // result counts too.
    bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace

DeltaAhead* start_delta_ahead(const char* before, const char* after) {
    return ahead.start(before, after) ? &ahead : nullptr;
}

bool DeltaAhead::start(const char* before, const char* after) {
    off_t model_size = 0;
    if (!inputs_apart_from_working_files(before, after, &model_size)) return false;
    const bool made = dxf_.create(".") && dat_.create(".");
    if (!made || !room_for_working_files(dxf_.fd(), model_size)) {
        dxf_.discard();
        dat_.discard();
        return false;
    }
    // Only the pointers are kept, and make_delta opens the paths on its own thread, so the strings
    // must outlive it.
    before_ = before;
    after_ = after;
    cancel_.store(false);
    for (int k = 0; k < 4; ++k) done_[k] = usable_[k] = false;
    // -1 means not known yet; 0 is a valid count.
    faces_ = -1;
    conversion_ = DxfConversion();
    read_ = MiddleFileRead();
    // Registered once however often start runs, and before any thread exists, so that an exit in
    // mid-run still joins them.
    static bool stop_at_exit = false;
    if (!stop_at_exit) stop_at_exit = std::atexit(stop_ahead) == 0;
    if (!stop_at_exit) {
        dxf_.discard();
        dat_.discard();
        return false;
    }
    void* (*const bodies[3])(void*) = {stage_thread<&DeltaAhead::make_delta, kDelta>,
                                       stage_thread<&DeltaAhead::convert_delta, kConversion>,
                                       stage_thread<&DeltaAhead::read_delta, kRead>};
    for (auto* body : bodies) {
        if (pthread_create(&threads_[started_], nullptr, body, this) != 0) {
            // started_ counts the successful creations alone, so stop joins just the threads that
            // exist.
            stop();
            return false;
        }
        ++started_;
    }
    return true;
}

template <bool (DeltaAhead::*work)(), int stage>
void* DeltaAhead::stage_thread(void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    // Reported on failure as well, or stage_usable would wait forever.
    d->stage_done(stage, (d->*work)());
    return nullptr;
}

bool DeltaAhead::make_delta() {
    Source* b_src = nullptr;
    Source* a_src = nullptr;
    FILE* b = open_source(before_, &cancel_, &b_src);
    FILE* a = b ? open_source(after_, &cancel_, &a_src) : nullptr;
    FILE* out = a ? dxf_.open_writer() : nullptr;
    bool ok = out != nullptr && makedelta_stream(b, a, out);
    // A cancelled or broken read can look like an early end of input, so a good result from
    // makedelta_stream is not enough. The flags are read before the closes below free them.
    ok = ok && !b_src->failed && !a_src->failed;
    if (out && !close_stream(out)) ok = false;
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    ok = ok && !cancelled();
    dxf_.finish(ok);
    return ok;
}

bool DeltaAhead::convert_delta() {
    FILE* in = dxf_.open_reader();
    FILE* out = in ? dat_.open_writer() : nullptr;
    Collected collected;
    cookie_io_functions_t io = {nullptr, collect_write, nullptr, nullptr};
    FILE* messages = out ? fopencookie(&collected, "w", io) : nullptr;
    bool ok = messages != nullptr;
    if (ok) conversion_ = dxf2dat_stream(in, out, messages);
    if (messages && !close_stream(messages)) ok = false;
    if (out && !close_stream(out)) ok = false;
    if (in && !close_stream(in)) ok = false;
    // Closing the stream has flushed the last warnings into the buffer. It now belongs to
    // messages_, even after a failure, and stop frees it.
    messages_ = collected.text;
    messages_len_ = collected.len;
    ok = ok && !cancelled();
    dat_.finish(ok);
    return ok;
}

bool DeltaAhead::read_delta() {
    pthread_mutex_lock(&lock_);
    while (faces_ < 0 && !cancelled()) pthread_cond_wait(&changed_, &lock_);
    int32_t count = faces_;
    pthread_mutex_unlock(&lock_);
    if (cancelled()) return false;
    // At least one element is asked for, because calloc may return null for none and that would
    // pass for a lack of memory.
    deltas_ = static_cast<FACE_CORNER*>(
        std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(FACE_CORNER)));
    FILE* in = deltas_ ? dat_.open_reader() : nullptr;
    if (!in) return false;
    read_ = read_datfile_stream(in, count, deltas_);
    return close_stream(in) && !cancelled();
}

void DeltaAhead::stage_done(int stage, bool usable) {
    pthread_mutex_lock(&lock_);
    done_[stage] = true;
    usable_[stage] = usable;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

bool DeltaAhead::stage_usable(int stage) {
    pthread_mutex_lock(&lock_);
    bool usable = true;
    // A stage is usable only when those before it are too, so one failure early in the chain rules
    // out the later ones.
    for (int k = kDelta; k <= stage; ++k) {
        while (!done_[k]) pthread_cond_wait(&changed_, &lock_);
        usable = usable && usable_[k];
    }
    pthread_mutex_unlock(&lock_);
    return usable;
}

FACE_CORNER* DeltaAhead::take_deltas() {
    if (!stage_usable(kRead)) return nullptr;
    FACE_CORNER* taken = deltas_;
    // Ownership passes to the caller; clearing the pointer keeps stop from freeing the array, and
    // a second call returns null.
    deltas_ = nullptr;
    return taken;
}

void DeltaAhead::faces_known(int32_t count) {
    pthread_mutex_lock(&lock_);
    faces_ = count;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

void DeltaAhead::stop() {
    if (started_ > 0) {
        cancel_.store(true);
        dxf_.abandon();
        dat_.abandon();
        // read_delta tests the cancel flag and starts waiting under this lock, so holding it here
        // keeps the wake-up from falling between the two.
        pthread_mutex_lock(&lock_);
        pthread_cond_broadcast(&changed_);
        pthread_mutex_unlock(&lock_);
        for (int k = 0; k < started_; ++k) pthread_join(threads_[k], nullptr);
        // A second stop, such as the one at exit, then skips the joins.
        started_ = 0;
    }
    dxf_.discard();
    dat_.discard();
    std::free(messages_);
    messages_ = nullptr;
    messages_len_ = 0;
    std::free(deltas_);
    deltas_ = nullptr;
}
