// Runs of a frame drawn by helper contexts. Depth and colour of every fragment depend on its own
// primitive alone, and with the depth test LESS a pixel keeps the first of its nearest
// fragments; so drawing each run alone and then taking, per pixel, the first run of least depth
// gives the pixels of drawing all runs in order. A helper draws into a GLX pbuffer, which the
// GL treats as it treats the window (rows top first; a framebuffer object's would move outline
// pixels), on its own connection, so that no Xlib state is shared between threads.
#include "plain_split.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framebuffer.h"

namespace {

constexpr int kMostRuns = 4;
// Joining reads every pixel of every run and writes the frame once: below these a frame is drawn
// faster in one run (at 10,000 faces in 1920 x 1080 about 20 ms slower, at 100,000 30 % faster).
constexpr int32_t kSplitFrom = 50000;
constexpr int64_t kPixelsPerFace = 32;

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// What a helper needs to draw as the window's context does: the state the plain look set there.
struct DrawState {
    float projection[16];
    float modelview[16];
    GLint viewport[4];
    float light_position[4];  // eye coordinates
    float light_diffuse[4], light_ambient[4], light_specular[4];
    WindowFormat format;
};

DrawState state_in_force() {
    DrawState s;
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetLightfv(GL_LIGHT0, GL_POSITION, s.light_position);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, s.light_diffuse);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, s.light_ambient);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, s.light_specular);
    s.format = window_format();
    return s;
}

// One run's pixels, rows bottom first.
struct RunPixels {
    std::vector<uint32_t> colour;  // RGBA bytes
    std::vector<GLuint> depth;
};

void read_pixels(int width, int height, RunPixels* out) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    out->colour.resize(n);
    out->depth.resize(n);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out->colour.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, out->depth.data());
}

// A context of the window's format on its own connection and thread, drawing the runs it is given.
class Helper {
public:
    // Opens the connection and makes the context on the helper's thread; false when that failed.
    bool start(const std::string& display, const DrawState& format) {
        thread_ = std::thread([this, display, format] { run(display, format); });
        thread_.detach();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ != State::starting; });
        return state_ == State::idle;
    }

    void draw(const FrameFaces& faces, const EvenLight& light, const float outline[4], const float fill[4],
              const DrawState& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        faces_ = faces;
        light_ = light;
        std::memcpy(outline_, outline, sizeof outline_);
        std::memcpy(fill_, fill, sizeof fill_);
        state_in_ = state;
        state_ = State::drawing;
        changed_.notify_all();
    }

    // Waits for the run given last; false when the helper could not draw it.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ != State::drawing; });
        return state_ == State::idle;
    }

    const RunPixels& pixels() const { return pixels_; }
    FaceWays ways() const { return ways_; }

private:
    enum class State { starting, idle, drawing, failed };

    void set(State s) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = s;
        changed_.notify_all();
    }

    void run(const std::string& display, const DrawState& format) {
        if (!open(display, format)) return set(State::failed);
        set(State::idle);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return state_ == State::drawing; });
            }
            set(draw_run() ? State::idle : State::failed);
        }
    }

    bool open(const std::string& display, const DrawState& state) {
        const WindowFormat& f = state.format;
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) return false;
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_RED_SIZE, f.red, GLX_GREEN_SIZE, f.green, GLX_BLUE_SIZE, f.blue,
                                  GLX_ALPHA_SIZE, f.alpha, GLX_DEPTH_SIZE, f.depth, GLX_STENCIL_SIZE,
                                  f.stencil, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(dpy_, DefaultScreen(dpy_), attributes, &count);
        for (int i = 0; i < count && config_ == nullptr; ++i) {
            int r, g, b, a, d, s;
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_RED_SIZE, &r);
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_GREEN_SIZE, &g);
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_BLUE_SIZE, &b);
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_ALPHA_SIZE, &a);
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_DEPTH_SIZE, &d);
            glXGetFBConfigAttrib(dpy_, configs[i], GLX_STENCIL_SIZE, &s);
            if (r == f.red && g == f.green && b == f.blue && a == f.alpha && d == f.depth && s == f.stencil)
                config_ = configs[i];
        }
        if (configs != nullptr) XFree(configs);
        if (config_ == nullptr) return false;
        context_ = glXCreateNewContext(dpy_, config_, GLX_RGBA_TYPE, nullptr, True);
        return context_ != nullptr && size(state.viewport[2], state.viewport[3]);
    }

    // A pbuffer of the window's size, current with the context.
    bool size(int width, int height) {
        if (pbuffer_ != 0 && width == width_ && height == height_) return true;
        // Beyond these the server would refuse the pbuffer with an X error, which ends the process.
        int most_wide = 0, most_high = 0;
        glXGetFBConfigAttrib(dpy_, config_, GLX_MAX_PBUFFER_WIDTH, &most_wide);
        glXGetFBConfigAttrib(dpy_, config_, GLX_MAX_PBUFFER_HEIGHT, &most_high);
        if (width > most_wide || height > most_high) return false;
        glXMakeContextCurrent(dpy_, None, None, nullptr);
        if (pbuffer_ != 0) glXDestroyPbuffer(dpy_, pbuffer_);
        const int attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
        pbuffer_ = glXCreatePbuffer(dpy_, config_, attributes);
        width_ = width;
        height_ = height;
        if (pbuffer_ == 0 || !glXMakeContextCurrent(dpy_, pbuffer_, pbuffer_, context_)) return false;
        glShadeModel(GL_FLAT);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        return true;
    }

    bool draw_run() {
        const DrawState& s = state_in_;
        if (s.viewport[0] != 0 || s.viewport[1] != 0 || !size(s.viewport[2], s.viewport[3])) return false;
        glViewport(0, 0, width_, height_);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(s.projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();  // the position is in eye coordinates already
        glLightfv(GL_LIGHT0, GL_POSITION, s.light_position);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, s.light_diffuse);
        glLightfv(GL_LIGHT0, GL_AMBIENT, s.light_ambient);
        glLightfv(GL_LIGHT0, GL_SPECULAR, s.light_specular);
        glLoadMatrixf(s.modelview);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ways_ = draw_faces_batched(faces_, light_, outline_, fill_);
        read_pixels(width_, height_, &pixels_);
        return glGetError() == GL_NO_ERROR;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::starting;
    FrameFaces faces_ = {};
    EvenLight light_ = {};
    float outline_[4] = {}, fill_[4] = {};
    DrawState state_in_ = {};

    Display* dpy_ = nullptr;
    GLXFBConfig config_ = nullptr;
    GLXContext context_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    int width_ = 0, height_ = 0;
    RunPixels pixels_;
    FaceWays ways_ = {};
};

int runs_wanted = 0;  // 0: as many as CPUs
int runs_last = 0;
int32_t split_from = kSplitFrom;
bool split_by_pixels = true;
// Made once and kept to the end: their threads wait for work as long as the process lives.
std::vector<Helper*>* helpers = nullptr;
bool helpers_failed = false;

// The helpers for runs - 1 runs, made at the first need; false when they cannot be had.
bool have_helpers(size_t count, const DrawState& format) {
    if (helpers_failed) return false;
    if (helpers == nullptr) helpers = new std::vector<Helper*>;
    Display* dpy = glXGetCurrentDisplay();
    if (dpy == nullptr) return false;
    const char* name = DisplayString(dpy);
    while (helpers->size() < count) {
        auto* h = new Helper;
        if (!h->start(name, format)) {
            helpers_failed = true;  // its thread, connection and context stay as they are
            return false;
        }
        helpers->push_back(h);
    }
    return true;
}

void add(FaceWays* total, const FaceWays& w) {
    total->batched += w.batched;
    total->line_loop += w.line_loop;
    total->literal += w.literal;
    total->none += w.none;
}

// Writes the joined frame over the window's, as it is, pixel for pixel.
void write_pixels(int width, int height, const uint32_t* colour) {
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glWindowPos2i(0, 0);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, colour);
    if (depth_test) glEnable(GL_DEPTH_TEST);
    if (lighting) glEnable(GL_LIGHTING);
}

}  // namespace

int last_frame_runs() { return runs_last; }

void set_frame_split(int runs, int32_t min_faces) {
    runs_wanted = runs;
    split_from = min_faces;
    split_by_pixels = false;
}

FaceWays draw_faces_split(const FrameFaces& frame, const EvenLight& light, const float outline[4],
                          const float fill[4]) {
    static const int cpus = usable_cpus();
    const int runs = std::min(runs_wanted > 0 ? runs_wanted : std::min(cpus, kMostRuns), std::max(frame.count, 1));
    GLint draw_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    runs_last = 1;
    if (runs < 2 || frame.count < split_from || draw_fbo != 0 || glXGetCurrentContext() == nullptr)
        return draw_faces_batched(frame, light, outline, fill);
    const DrawState state = state_in_force();
    const int64_t pixels = static_cast<int64_t>(state.viewport[2]) * state.viewport[3];
    if (state.viewport[0] != 0 || state.viewport[1] != 0 || state.format.samples != 0 || (split_by_pixels && frame.count * kPixelsPerFace < pixels) ||
        !have_helpers(static_cast<size_t>(runs - 1), state))
        return draw_faces_batched(frame, light, outline, fill);

    // Equal runs in Draw's order; the first is drawn here while the others are drawn.
    auto run_start = [&](int r) { return static_cast<int32_t>(static_cast<int64_t>(frame.count) * r / runs); };
    for (int r = 1; r < runs; ++r) {
        const int32_t a = run_start(r), b = run_start(r + 1);
        (*helpers)[static_cast<size_t>(r - 1)]->draw({frame.faces + a, frame.deltas + a, b - a, frame.factor}, light,
                                                     outline, fill, state);
    }
    FaceWays ways = draw_faces_batched({frame.faces, frame.deltas, run_start(1), frame.factor}, light, outline, fill);

    const int width = state.viewport[2], height = state.viewport[3];
    GLint read_fbo = 0, read_buffer = 0, draw_buffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(static_cast<GLenum>(draw_buffer));
    static RunPixels joined;
    read_pixels(width, height, &joined);
    glReadBuffer(static_cast<GLenum>(read_buffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));

    bool all_drawn = true;
    for (int r = 1; r < runs; ++r) all_drawn = (*helpers)[static_cast<size_t>(r - 1)]->wait() && all_drawn;
    if (!all_drawn) {
        // Drawn here instead, after the first run, which is Draw's order.
        helpers_failed = true;
        add(&ways, draw_faces_batched({frame.faces + run_start(1), frame.deltas + run_start(1),
                                       frame.count - run_start(1), frame.factor},
                                      light, outline, fill));
        return ways;
    }
    const size_t n = joined.depth.size();
    for (int r = 1; r < runs; ++r) {
        const Helper& h = *(*helpers)[static_cast<size_t>(r - 1)];
        const RunPixels& p = h.pixels();
        for (size_t i = 0; i < n; ++i) {
            if (p.depth[i] < joined.depth[i]) {
                joined.depth[i] = p.depth[i];
                joined.colour[i] = p.colour[i];
            }
        }
        add(&ways, h.ways());
    }
    write_pixels(width, height, joined.colour.data());
    runs_last = runs;
    return ways;
}
