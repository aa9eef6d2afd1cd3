// Model preparation: the model's faces, centred, and the displacement of every corner. The delta
// steps run ahead on threads of their own into unnamed files while the model is converted; the
// working files, messages and exits still come exactly as the steps give them one after another.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "start_checks.h"
#include "startup.h"
#include "state.h"

static const char* const kModelMiddle = "quilmar_middlefile.dat";
static const char* const kDeltaDxf = "delta.dxf";
static const char* const kDeltaMiddle = "delta.dat";

// Zeroed records, so faces a short or unreadable middle file leaves unfilled stay defined.
static FACE_CORNER* allocate_faces(int32_t count) {
    size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    auto* faces = static_cast<FACE_CORNER*>(std::calloc(n, sizeof(FACE_CORNER)));
    if (faces == nullptr) {
        std::printf("not enough memory for %d faces\n", count);
        std::exit(1);
    }
    return faces;
}

// The drawing always sends four vertices; a triangle's fourth repeats its third.
static void close_triangles(FACE_CORNER* faces, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        FACE_CORNER& f = faces[i];
        if (f.n != 3) continue;
        f.x[3] = f.x[2];
        f.y[3] = f.y[2];
        f.z[3] = f.z[2];
    }
}

static void centre_offsets(const double* centre) {
    if (g_idou_x == 0) g_idou_x = static_cast<float>(centre[0]);
    if (g_idou_y == 0) g_idou_y = static_cast<float>(centre[1]);
    if (g_idou_z == 0) g_idou_z = static_cast<float>(centre[2] - 1.2);
}

static void shift_model() {
    const double dx = g_idou_x, dy = g_idou_y, dz = g_idou_z;
    for (int32_t i = 0; i < g_FaceN; ++i) {
        for (int c = 0; c < 4; ++c) {
            g_faces[i].x[c] -= dx;
            g_faces[i].y[c] -= dy;
            g_faces[i].z[c] -= dz;
        }
    }
    g_idou_x = g_idou_y = g_idou_z = 0;
}

static void amplify_deltas(double deltap) {
    for (int32_t i = 0; i < g_FaceN; ++i) {
        for (int c = 0; c < 4; ++c) {
            g_DeltaFaces[i].x[c] *= deltap;
            g_DeltaFaces[i].y[c] *= deltap;
            g_DeltaFaces[i].z[c] *= deltap;
        }
    }
}

static void load_model(const char* before, void (*faces_known)(int32_t)) {
    g_FaceN = dxf2dat(before, kModelMiddle);
    if (faces_known) faces_known(g_FaceN);
    g_faces = allocate_faces(g_FaceN);
    double centre[3] = {0, 0, 0};
    read_datfile(g_FaceN, g_faces, kModelMiddle, centre);
    close_triangles(g_faces, g_FaceN);
    check_model(before, g_faces, g_FaceN, centre);
    centre_offsets(centre);
    const float offsets[3] = {g_idou_x, g_idou_y, g_idou_z};
    check_offsets(before, g_faces, g_FaceN, offsets);
    shift_model();
}

namespace {

// The bytes one stage writes into its unnamed file, published as they are written so that the
// next stage reads close behind. Guarded by the lock of DeltaAhead.
struct Channel {
    int fd = -1;
    off_t written = 0;
    bool done = false;    // the writer closed it
    bool failed = false;  // the writer could not finish: what was written is not the stage's file
};

// The delta steps done ahead, each on a thread of its own reading behind the one before:
// makedelta into an unnamed file, the conversion of that into another, and the read of that
// into an array of its own. The main thread later runs the steps' own opening, messages and
// exits and hands each step what the threads found or, where they could not finish a step, lets
// the step do its work itself. The threads touch no named file but the two inputs, no global,
// and standard output never.
class DeltaAhead {
public:
    bool start(const char* before, const char* after);
    void faces_known(int32_t count);
    void finish();  // makedelta, dxf2dat, the array and read_datfile, in the steps' order
    void stop();    // also from any exit: the threads end before static objects go

private:
    enum Stage { kDelta = 1, kConversion = 2, kRead = 3 };
    enum class Copy { done, write_failed, read_failed };
    struct Sink;
    struct Follower;

    static void* delta_thread(void* self);
    static void* conversion_thread(void* self);
    static void* read_thread(void* self);
    bool make_delta();
    bool convert_delta();
    bool read_delta();
    FILE* open_sink(Channel* channel);
    FILE* open_follower(Channel* channel, Follower** follower);
    void close_channel(Channel* channel, bool ok);
    bool stage_usable(int stage);
    void stage_done(int stage, bool usable);
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    Copy copy_out(const Channel& channel, FILE* out);
    void close_temps();

    static ssize_t sink_write(void* cookie, const char* buf, size_t size);
    static int sink_close(void* cookie);
    static ssize_t follower_read(void* cookie, char* buf, size_t size);
    static int follower_close(void* cookie);
    static bool replay_delta(FILE* before, FILE* after, FILE* out, void* self);
    static DxfConversion replay_conversion(FILE* in, FILE* out, FILE* messages, void* self);
    static MiddleFileRead replay_read(FILE* in, int32_t count, FACE_CORNER* faces, void* self);

    const char* before_ = nullptr;
    const char* after_ = nullptr;
    pthread_t threads_[3] = {};
    int started_ = 0;
    std::atomic<bool> cancel_{false};
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Guarded by lock_.
    Channel dxf_, dat_;
    bool done_[4] = {};
    bool usable_[4] = {};
    int32_t faces_ = -1;
    // Written by a stage's thread before it marks the stage done.
    DxfConversion conversion_;
    char* messages_ = nullptr;  // the conversion's warnings, messages_len_ bytes
    size_t messages_len_ = 0;
    MiddleFileRead read_;
    FACE_CORNER* deltas_ = nullptr;
};

DeltaAhead ahead;

void stop_ahead() { ahead.stop(); }
void faces_known(int32_t count) { ahead.faces_known(count); }

// The threads' files run to several times the model's size; with less room than this they
// could take the space a working file of the steps needs.
constexpr off_t kRoomPerModelByte = 16;
constexpr off_t kRoomSpare = off_t(64) << 20;
// Warnings of the delta conversion held for the main thread; beyond this the step runs again.
constexpr size_t kMessagesMax = size_t(1) << 20;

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

bool same(const FileId& a, const FileId& b) { return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino; }

// The threads read both inputs before the model's working file is written and before
// "delta.dxf" exists; that reads the same bytes as the steps in sequence only when both are plain
// files that no working file names.
bool may_run_ahead(const char* before, const char* after, off_t* model_size) {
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

int unnamed_file() { return open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); }

// A read-only stream over a file of its own that fails once the threads are asked to stop.
struct Source {
    int fd;
    const std::atomic<bool>* cancel;
    bool failed;
};

ssize_t source_read(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<Source*>(cookie);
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
    if (size > kMessagesMax - c->len) return 0;
    if (c->len + size > c->cap) {
        size_t cap = c->cap ? c->cap : 4096;
        while (cap < c->len + size) cap *= 2;
        auto* grown = static_cast<char*>(std::realloc(c->text, cap));
        if (!grown) return 0;
        c->text = grown;
        c->cap = cap;
    }
    std::memcpy(c->text + c->len, buf, size);
    c->len += size;
    return static_cast<ssize_t>(size);
}

bool close_stream(FILE* f) {
    bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Starts the output again from nothing, as if only now opened, for a step that does its own work.
void restart_output(FILE* out) {
    std::fflush(out);
    if (ftruncate(fileno(out), 0) == 0) lseek(fileno(out), 0, SEEK_SET);
}

bool DeltaAhead::start(const char* before, const char* after) {
    off_t model_size = 0;
    if (!may_run_ahead(before, after, &model_size)) return false;
    dxf_ = Channel();
    dat_ = Channel();
    dxf_.fd = unnamed_file();
    dat_.fd = unnamed_file();
    struct statvfs fs;
    bool room = dxf_.fd >= 0 && fstatvfs(dxf_.fd, &fs) == 0 &&
                static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) >=
                    static_cast<double>(model_size) * kRoomPerModelByte + static_cast<double>(kRoomSpare);
    if (dat_.fd < 0 || !room) {
        close_temps();
        return false;
    }
    before_ = before;
    after_ = after;
    cancel_.store(false);
    for (int k = 0; k < 4; ++k) done_[k] = usable_[k] = false;
    faces_ = -1;
    conversion_ = DxfConversion();
    read_ = MiddleFileRead();
    static bool stop_at_exit = false;
    if (!stop_at_exit) stop_at_exit = std::atexit(stop_ahead) == 0;
    if (!stop_at_exit) {
        close_temps();
        return false;
    }
    void* (*const bodies[3])(void*) = {delta_thread, conversion_thread, read_thread};
    for (auto* body : bodies) {
        if (pthread_create(&threads_[started_], nullptr, body, this) != 0) {
            stop();
            return false;
        }
        ++started_;
    }
    return true;
}

void* DeltaAhead::delta_thread(void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    bool ok = d->make_delta();
    d->close_channel(&d->dxf_, ok);
    d->stage_done(kDelta, ok);
    return nullptr;
}

void* DeltaAhead::conversion_thread(void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    bool ok = d->convert_delta();
    d->close_channel(&d->dat_, ok);
    d->stage_done(kConversion, ok);
    return nullptr;
}

void* DeltaAhead::read_thread(void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    d->stage_done(kRead, d->read_delta());
    return nullptr;
}

bool DeltaAhead::make_delta() {
    Source* b_src = nullptr;
    Source* a_src = nullptr;
    FILE* b = open_source(before_, &cancel_, &b_src);
    FILE* a = b ? open_source(after_, &cancel_, &a_src) : nullptr;
    FILE* out = a ? open_sink(&dxf_) : nullptr;
    bool ok = out != nullptr && makedelta_stream(b, a, out);
    ok = ok && !b_src->failed && !a_src->failed;
    if (out && !close_stream(out)) ok = false;
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return ok && !cancelled();
}

bool DeltaAhead::convert_delta() {
    Follower* follower = nullptr;
    FILE* in = open_follower(&dxf_, &follower);
    FILE* out = in ? open_sink(&dat_) : nullptr;
    Collected collected;
    cookie_io_functions_t io = {nullptr, collect_write, nullptr, nullptr};
    FILE* messages = out ? fopencookie(&collected, "w", io) : nullptr;
    bool ok = messages != nullptr;
    if (ok) conversion_ = dxf2dat_stream(in, out, messages);
    if (messages && !close_stream(messages)) ok = false;
    if (out && !close_stream(out)) ok = false;
    if (in && !close_stream(in)) ok = false;
    messages_ = collected.text;
    messages_len_ = collected.len;
    return ok && !cancelled();
}

bool DeltaAhead::read_delta() {
    pthread_mutex_lock(&lock_);
    while (faces_ < 0 && !cancelled()) pthread_cond_wait(&changed_, &lock_);
    int32_t count = faces_;
    pthread_mutex_unlock(&lock_);
    if (cancelled()) return false;
    deltas_ = static_cast<FACE_CORNER*>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(FACE_CORNER)));
    Follower* follower = nullptr;
    FILE* in = deltas_ ? open_follower(&dat_, &follower) : nullptr;
    if (!in) return false;
    read_ = read_datfile_stream(in, count, deltas_);
    return close_stream(in) && !cancelled();
}

struct DeltaAhead::Sink {
    DeltaAhead* d;
    Channel* channel;
};

struct DeltaAhead::Follower {
    DeltaAhead* d;
    const Channel* channel;
    off_t pos;
};

// Writing to the channel's file from its start; every write is published at once.
FILE* DeltaAhead::open_sink(Channel* channel) {
    auto* s = new (std::nothrow) Sink{this, channel};
    if (!s) return nullptr;
    cookie_io_functions_t io = {nullptr, sink_write, nullptr, sink_close};
    FILE* f = fopencookie(s, "w", io);
    if (!f) {
        delete s;
        return nullptr;
    }
    // The writers hand over whole blocks; a stream buffer would only hold them back.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

ssize_t DeltaAhead::sink_write(void* cookie, const char* buf, size_t size) {
    auto* s = static_cast<Sink*>(cookie);
    DeltaAhead* d = s->d;
    // Only this thread moves written, so it reads it without the lock.
    const off_t at = s->channel->written;
    size_t put = 0;
    while (put < size) {
        ssize_t n = pwrite(s->channel->fd, buf + put, size - put, at + static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    pthread_mutex_lock(&d->lock_);
    s->channel->written = at + static_cast<off_t>(put);
    pthread_cond_broadcast(&d->changed_);
    pthread_mutex_unlock(&d->lock_);
    return put == size ? static_cast<ssize_t>(size) : -1;
}

int DeltaAhead::sink_close(void* cookie) {
    delete static_cast<Sink*>(cookie);
    return 0;
}

// Reading the channel's file behind its writer: waits for more, ends where the writer ended,
// and fails when the writer failed or the threads are asked to stop.
FILE* DeltaAhead::open_follower(Channel* channel, Follower** follower) {
    auto* f = new (std::nothrow) Follower{this, channel, 0};
    if (!f) return nullptr;
    cookie_io_functions_t io = {follower_read, nullptr, nullptr, follower_close};
    FILE* stream = fopencookie(f, "r", io);
    if (!stream) {
        delete f;
        return nullptr;
    }
    *follower = f;
    return stream;
}

ssize_t DeltaAhead::follower_read(void* cookie, char* buf, size_t size) {
    auto* f = static_cast<Follower*>(cookie);
    DeltaAhead* d = f->d;
    pthread_mutex_lock(&d->lock_);
    while (f->pos >= f->channel->written && !f->channel->done && !d->cancelled()) {
        pthread_cond_wait(&d->changed_, &d->lock_);
    }
    const bool failed = f->channel->failed || d->cancelled();
    const off_t available = f->channel->written - f->pos;
    pthread_mutex_unlock(&d->lock_);
    if (failed) {
        errno = EIO;
        return -1;
    }
    if (available <= 0) return 0;
    size_t want = size < static_cast<size_t>(available) ? size : static_cast<size_t>(available);
    ssize_t n;
    do {
        n = pread(f->channel->fd, buf, want, f->pos);
    } while (n < 0 && errno == EINTR);
    if (n > 0) f->pos += n;
    if (n == 0) {
        errno = EIO;  // shorter than published
        return -1;
    }
    return n;
}

int DeltaAhead::follower_close(void* cookie) {
    delete static_cast<Follower*>(cookie);
    return 0;
}

void DeltaAhead::close_channel(Channel* channel, bool ok) {
    pthread_mutex_lock(&lock_);
    channel->done = true;
    channel->failed = !ok;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

void DeltaAhead::stage_done(int stage, bool usable) {
    pthread_mutex_lock(&lock_);
    done_[stage] = true;
    usable_[stage] = usable;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

// Waits until the stage and those before it are done; a stage is usable only when they all are.
bool DeltaAhead::stage_usable(int stage) {
    pthread_mutex_lock(&lock_);
    bool usable = true;
    for (int k = kDelta; k <= stage; ++k) {
        while (!done_[k]) pthread_cond_wait(&changed_, &lock_);
        usable = usable && usable_[k];
    }
    pthread_mutex_unlock(&lock_);
    return usable;
}

void DeltaAhead::faces_known(int32_t count) {
    pthread_mutex_lock(&lock_);
    faces_ = count;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

void DeltaAhead::finish() {
    makedelta_with(before_, after_, kDeltaDxf, replay_delta, this);
    dxf2dat_with(kDeltaDxf, kDeltaMiddle, replay_conversion, this);
    bool staged = stage_usable(kRead);
    if (staged) {
        g_DeltaFaces = deltas_;
        deltas_ = nullptr;
    } else {
        g_DeltaFaces = allocate_faces(g_FaceN);
    }
    double unused_centre[3] = {0, 0, 0};
    if (!read_datfile_with(g_FaceN, g_DeltaFaces, kDeltaMiddle, unused_centre, replay_read, this) && staged) {
        // The step could not open its file, so the records stay as allocated.
        std::memset(g_DeltaFaces, 0, sizeof(FACE_CORNER) * static_cast<size_t>(g_FaceN > 0 ? g_FaceN : 1));
    }
    stop();
}

// Copies the channel's file into out from its start, past out's buffer, which is empty.
DeltaAhead::Copy DeltaAhead::copy_out(const Channel& channel, FILE* out) {
    std::fflush(out);
    const int to = fileno(out);
    const off_t size = channel.written;
    off_t from = 0;
    while (from < size) {
        ssize_t n = copy_file_range(channel.fd, &from, to, nullptr, static_cast<size_t>(size - from), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // not possible between these files, or an error that the plain copy meets again
    }
    char buf[1 << 16];
    while (from < size) {
        ssize_t got = pread(channel.fd, buf, sizeof buf, from);
        if (got < 0 && errno == EINTR) continue;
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

bool DeltaAhead::replay_delta(FILE* before, FILE* after, FILE* out, void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    if (d->stage_usable(kDelta)) {
        Copy c = d->copy_out(d->dxf_, out);
        if (c != Copy::read_failed) return c == Copy::done;
        restart_output(out);
    }
    return makedelta_stream(before, after, out);
}

DxfConversion DeltaAhead::replay_conversion(FILE* in, FILE* out, FILE* messages, void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    if (d->stage_usable(kConversion)) {
        Copy c = d->copy_out(d->dat_, out);
        if (c != Copy::read_failed) {
            if (d->messages_len_ > 0) std::fwrite(d->messages_, 1, d->messages_len_, messages);
            DxfConversion result = d->conversion_;
            result.write_failed = c == Copy::write_failed;
            return result;
        }
        restart_output(out);
    }
    return dxf2dat_stream(in, out, messages);
}

MiddleFileRead DeltaAhead::replay_read(FILE* in, int32_t count, FACE_CORNER* faces, void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    if (d->stage_usable(kRead)) return d->read_;
    return read_datfile_stream(in, count, faces);
}

void DeltaAhead::stop() {
    if (started_ > 0) {
        cancel_.store(true);
        pthread_mutex_lock(&lock_);
        pthread_cond_broadcast(&changed_);
        pthread_mutex_unlock(&lock_);
        for (int k = 0; k < started_; ++k) pthread_join(threads_[k], nullptr);
        started_ = 0;
    }
    close_temps();
    std::free(messages_);
    messages_ = nullptr;
    messages_len_ = 0;
    std::free(deltas_);
    deltas_ = nullptr;
}

void DeltaAhead::close_temps() {
    if (dxf_.fd >= 0) close(dxf_.fd);
    if (dat_.fd >= 0) close(dat_.fd);
    dxf_.fd = dat_.fd = -1;
}

}  // namespace

void prepare_model(const char* before, const char* after, double deltap) {
    refuse_non_files(before, after);
    start_pair_check(before, after);
    if (!ahead.start(before, after)) {
        load_model(before, nullptr);
        makedelta(before, after, kDeltaDxf);
        dxf2dat(kDeltaDxf, kDeltaMiddle);
        g_DeltaFaces = allocate_faces(g_FaceN);
        double unused_centre[3] = {0, 0, 0};
        read_datfile(g_FaceN, g_DeltaFaces, kDeltaMiddle, unused_centre);
    } else {
        load_model(before, faces_known);
        ahead.finish();
    }
    close_triangles(g_DeltaFaces, g_FaceN);
    check_displacements(before, after, g_faces, g_DeltaFaces, g_FaceN, deltap);
    amplify_deltas(deltap);
    report_start(before, after);
}
