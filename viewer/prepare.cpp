// Model preparation: the model's faces, centred, and the displacement of every corner. The delta
// steps run ahead on a second thread into unnamed files while the model is converted; the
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
    centre_offsets(centre);
    shift_model();
}

namespace {

// The delta steps done ahead: makedelta into an unnamed file, its conversion into another, and
// the read of that into an array of its own. The main thread later runs the steps' own opening,
// messages and exits and hands each step what the thread found, or, where the thread could not
// finish a step, lets the step do its work itself. The thread touches no named file but the two
// inputs, no global, and standard output never.
class DeltaAhead {
public:
    bool start(const char* before, const char* after);
    void faces_known(int32_t count);
    void finish();  // makedelta, dxf2dat, the array and read_datfile, in the steps' order
    void stop();    // from any exit: the thread ends before static objects go

private:
    enum Stage { kDelta = 1, kConversion = 2, kRead = 3 };
    enum class Copy { done, write_failed, read_failed };

    static void* run_thread(void* self);
    void run();
    bool make_delta();
    bool convert_delta();
    bool read_delta();
    bool stage_usable(int stage);
    void stage_done(int stage, bool usable);
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    Copy copy_out(int fd, off_t size, FILE* out);
    void close_temps();

    static bool replay_delta(FILE* before, FILE* after, FILE* out, void* self);
    static DxfConversion replay_conversion(FILE* in, FILE* out, FILE* messages, void* self);
    static MiddleFileRead replay_read(FILE* in, int32_t count, FACE_CORNER* faces, void* self);

    const char* before_ = nullptr;
    const char* after_ = nullptr;
    int dxf_fd_ = -1;  // unnamed files in the working directory
    int dat_fd_ = -1;
    pthread_t thread_{};
    bool running_ = false;
    std::atomic<bool> cancel_{false};
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
    // Guarded by lock_.
    int stages_done_ = 0;
    bool usable_[4] = {};
    int32_t faces_ = -1;
    // Written by the thread before it marks the stage done.
    off_t dxf_size_ = 0;
    off_t dat_size_ = 0;
    DxfConversion conversion_;
    char* messages_ = nullptr;  // the conversion's warnings, messages_len_ bytes
    size_t messages_len_ = 0;
    MiddleFileRead read_;
    FACE_CORNER* deltas_ = nullptr;
};

DeltaAhead ahead;

void stop_ahead() { ahead.stop(); }
void faces_known(int32_t count) { ahead.faces_known(count); }

// The thread's working files run to several times the model's size; with less room than this
// it could take the space a working file of the steps needs.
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

// The thread reads both inputs before the model's working file is written and before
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

// A read-only stream over fd at its own offset that fails once the thread is asked to stop.
struct Source {
    int fd;
    bool owns_fd;
    off_t pos;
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
        n = pread(s->fd, buf, size, s->pos);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        s->failed = true;
        return -1;
    }
    s->pos += n;
    return n;
}

int source_close(void* cookie) {
    auto* s = static_cast<Source*>(cookie);
    if (s->owns_fd) close(s->fd);
    delete s;
    return 0;
}

FILE* open_source(int fd, bool owns_fd, const std::atomic<bool>* cancel, Source** source) {
    auto* s = new (std::nothrow) Source{fd, owns_fd, 0, cancel, false};
    if (!s) {
        if (owns_fd) close(fd);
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

// Writing to fd's file from its start; the stream owns a second descriptor of it.
FILE* open_sink(int fd) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    FILE* f = fdopen(copy, "w");
    if (!f) close(copy);
    return f;
}

bool close_sink(FILE* f) {
    bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

off_t size_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Starts the output again from nothing, as if only now opened, for a step that does its own work.
void restart_output(FILE* out) {
    std::fflush(out);
    if (ftruncate(fileno(out), 0) == 0) lseek(fileno(out), 0, SEEK_SET);
}

bool DeltaAhead::start(const char* before, const char* after) {
    off_t model_size = 0;
    if (!may_run_ahead(before, after, &model_size)) return false;
    dxf_fd_ = unnamed_file();
    dat_fd_ = unnamed_file();
    struct statvfs fs;
    bool room = dxf_fd_ >= 0 && fstatvfs(dxf_fd_, &fs) == 0 &&
                static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) >=
                    static_cast<double>(model_size) * kRoomPerModelByte + static_cast<double>(kRoomSpare);
    if (dat_fd_ < 0 || !room) {
        close_temps();
        return false;
    }
    before_ = before;
    after_ = after;
    cancel_.store(false);
    stages_done_ = 0;
    faces_ = -1;
    for (bool& u : usable_) u = false;
    conversion_ = DxfConversion();
    read_ = MiddleFileRead();
    static bool stop_at_exit = false;
    if (!stop_at_exit) stop_at_exit = std::atexit(stop_ahead) == 0;
    if (!stop_at_exit || pthread_create(&thread_, nullptr, run_thread, this) != 0) {
        close_temps();
        return false;
    }
    running_ = true;
    return true;
}

void* DeltaAhead::run_thread(void* self) {
    static_cast<DeltaAhead*>(self)->run();
    return nullptr;
}

void DeltaAhead::run() {
    bool ok = make_delta();
    stage_done(kDelta, ok);
    ok = ok && convert_delta();
    stage_done(kConversion, ok);
    ok = ok && read_delta();
    stage_done(kRead, ok);
}

bool DeltaAhead::make_delta() {
    Source* b_src = nullptr;
    Source* a_src = nullptr;
    int b_fd = open(before_, O_RDONLY | O_CLOEXEC);
    FILE* b = b_fd >= 0 ? open_source(b_fd, true, &cancel_, &b_src) : nullptr;
    int a_fd = b ? open(after_, O_RDONLY | O_CLOEXEC) : -1;
    FILE* a = a_fd >= 0 ? open_source(a_fd, true, &cancel_, &a_src) : nullptr;
    FILE* out = a ? open_sink(dxf_fd_) : nullptr;
    bool ok = out != nullptr && makedelta_stream(b, a, out);
    ok = ok && !b_src->failed && !a_src->failed;
    if (out && !close_sink(out)) ok = false;
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    dxf_size_ = size_of(dxf_fd_);
    return ok && dxf_size_ >= 0 && !cancelled();
}

bool DeltaAhead::convert_delta() {
    Source* src = nullptr;
    FILE* in = open_source(dxf_fd_, false, &cancel_, &src);
    FILE* out = in ? open_sink(dat_fd_) : nullptr;
    Collected collected;
    cookie_io_functions_t io = {nullptr, collect_write, nullptr, nullptr};
    FILE* messages = out ? fopencookie(&collected, "w", io) : nullptr;
    bool ok = messages != nullptr;
    if (ok) {
        conversion_ = dxf2dat_stream(in, out, messages);
        ok = !src->failed;
    }
    if (messages && !close_sink(messages)) ok = false;
    if (out && !close_sink(out)) ok = false;
    if (in) std::fclose(in);
    messages_ = collected.text;
    messages_len_ = collected.len;
    dat_size_ = size_of(dat_fd_);
    return ok && dat_size_ >= 0 && !cancelled();
}

bool DeltaAhead::read_delta() {
    pthread_mutex_lock(&lock_);
    while (faces_ < 0 && !cancelled()) pthread_cond_wait(&changed_, &lock_);
    int32_t count = faces_;
    pthread_mutex_unlock(&lock_);
    if (cancelled()) return false;
    deltas_ = static_cast<FACE_CORNER*>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(FACE_CORNER)));
    Source* src = nullptr;
    FILE* in = deltas_ ? open_source(dat_fd_, false, &cancel_, &src) : nullptr;
    if (!in) return false;
    read_ = read_datfile_stream(in, count, deltas_);
    bool ok = !src->failed;
    std::fclose(in);
    return ok && !cancelled();
}

void DeltaAhead::stage_done(int stage, bool usable) {
    pthread_mutex_lock(&lock_);
    stages_done_ = stage;
    usable_[stage] = usable;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&lock_);
}

// Waits for the thread to finish the stage, which it does at once after a stage it could not.
bool DeltaAhead::stage_usable(int stage) {
    pthread_mutex_lock(&lock_);
    while (stages_done_ < stage) pthread_cond_wait(&changed_, &lock_);
    bool usable = usable_[stage];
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
        std::free(deltas_);
        deltas_ = nullptr;
        g_DeltaFaces = allocate_faces(g_FaceN);
    }
    double unused_centre[3] = {0, 0, 0};
    if (!read_datfile_with(g_FaceN, g_DeltaFaces, kDeltaMiddle, unused_centre, replay_read, this) && staged) {
        // The step could not open its file, so the records stay as allocated.
        std::memset(g_DeltaFaces, 0, sizeof(FACE_CORNER) * static_cast<size_t>(g_FaceN > 0 ? g_FaceN : 1));
    }
    stop();
}

// Copies the thread's file into out from its start, past out's buffer, which is empty.
DeltaAhead::Copy DeltaAhead::copy_out(int fd, off_t size, FILE* out) {
    std::fflush(out);
    const int to = fileno(out);
    off_t from = 0;
    while (from < size) {
        ssize_t n = copy_file_range(fd, &from, to, nullptr, static_cast<size_t>(size - from), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // not possible between these files, or an error that the plain copy meets again
    }
    char buf[1 << 16];
    while (from < size) {
        ssize_t got = pread(fd, buf, sizeof buf, from);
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
        Copy c = d->copy_out(d->dxf_fd_, d->dxf_size_, out);
        if (c != Copy::read_failed) return c == Copy::done;
        restart_output(out);
    }
    return makedelta_stream(before, after, out);
}

DxfConversion DeltaAhead::replay_conversion(FILE* in, FILE* out, FILE* messages, void* self) {
    auto* d = static_cast<DeltaAhead*>(self);
    if (d->stage_usable(kConversion)) {
        Copy c = d->copy_out(d->dat_fd_, d->dat_size_, out);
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
    if (running_) {
        cancel_.store(true);
        pthread_mutex_lock(&lock_);
        pthread_cond_broadcast(&changed_);
        pthread_mutex_unlock(&lock_);
        pthread_join(thread_, nullptr);
        running_ = false;
    }
    close_temps();
    std::free(messages_);
    messages_ = nullptr;
    messages_len_ = 0;
    std::free(deltas_);
    deltas_ = nullptr;
}

void DeltaAhead::close_temps() {
    if (dxf_fd_ >= 0) close(dxf_fd_);
    if (dat_fd_ >= 0) close(dat_fd_);
    dxf_fd_ = dat_fd_ = -1;
}

}  // namespace

void prepare_model(const char* before, const char* after, double deltap) {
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
    amplify_deltas(deltap);
}
