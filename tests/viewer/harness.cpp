// Viewer test harness: a private Xvfb server, the viewer as a child process, BMP frames.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Starts Xvfb, viewers and short tools as child processes and collects what they print, measuring
// timeouts against steady-clock deadlines. XServer::instance brings the server up on first use,
// and its display name goes into the environment of the children that run_tool and ViewerRun
// spawn. Children lead process groups of their own, so a kill on the negated pid also reaches
// their descendants. ViewerRun has no reader thread: output arrives only when a waiting or reading
// method calls drain. read_bitmap checks the layout that Bitmap::rgb later relies on.
long long ms_left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// The pointers lead into items, which must outlive the result unchanged; execvp needs the closing
// null.
std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> v;
    for (auto& s : items) v.push_back(s.data());
    v.push_back(nullptr);
    return v;
}

// fork + exec with standard output on a pipe; returns the read end through *out_fd.
pid_t spawn(std::vector<std::string> argv, const std::string& cwd,
            const std::vector<std::string>& env_extra, int* out_fd, bool own_group,
            const std::string& err_file = "") {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (own_group) setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        // An error file that cannot be opened falls back to /dev/null.
        int err = err_file.empty() ? devnull : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err >= 0 ? err : devnull, 2);
        close(fds[0]);
        close(fds[1]);
        // A failed chdir ends the child with 126 and a failed exec with 127, which callers see as
        // ordinary exit statuses.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer it is given, so each entry gets a copy that lasts until exec.
        for (const auto& e : env_extra) putenv(strdup(e.c_str()));
        auto args = c_strings(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held this write end, reading the pipe would never reach end of file.
    close(fds[1]);
    *out_fd = fds[0];
    return pid;
}

}  // namespace

std::string run_tool(const std::vector<std::string>& argv, int timeout_ms, int* status) {
    int fd = -1;
    std::vector<std::string> env = {"DISPLAY=" + XServer::instance().display()};
    pid_t pid = spawn(argv, "", env, &fd, true);
    std::string out;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[4096];
    for (;;) {
        long long left = ms_left(deadline);
        if (left <= 0) {
            kill(-pid, SIGKILL);
            break;
        }
        pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        // A poll that merely timed out goes back to the deadline check, which alone decides when
        // to give up.
        if (r <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A tool ended by a signal, such as the SIGKILL above, gives -1.
    if (status) *status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return out;
}

XServer& XServer::instance() {
    static XServer server;
    return server;
}

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it to the pipe,
        // followed by a newline, once it is ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
               "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    auto deadline = Clock::now() + std::chrono::seconds(20);
    std::string number;
    char c;
    while (ms_left(deadline) > 0) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(ms_left(deadline))) <= 0) continue;
        // If Xvfb cannot be executed, the pipe closes without a byte, number stays empty and so
        // does name. Otherwise "99" and a newline give ":99".
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
}

XServer::~XServer() {
    if (pid > 0) {
        kill(-pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

ViewerRun::ViewerRun(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& cwd, const std::string& err_file) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"DISPLAY=" + XServer::instance().display(),
                                    "LIBGL_ALWAYS_SOFTWARE=1"};
    child = spawn(argv, cwd, env, &out_fd, true, err_file);
    // drain reads until nothing is left, which would block on an ordinary descriptor.
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
}

ViewerRun::~ViewerRun() {
    // Once wait_exit has reaped the child, its pid may belong to another process, so it must not
    // be signalled again.
    if (!exited && child > 0) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (out_fd >= 0) close(out_fd);
}

// Waits up to timeout_ms for the first bytes, then takes all that is ready. End of file sets
// out_fd to -1, which tells the callers that no more output can come; an empty pipe leaves it
// open.
void ViewerRun::drain(int timeout_ms) {
    if (out_fd < 0) return;
    pollfd p = {out_fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[65536];
    for (;;) {
        ssize_t n = read(out_fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            close(out_fd);
            out_fd = -1;
        }
        return;
    }
}

bool ViewerRun::wait_lines(size_t count, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (lines().size() >= count) return true;
        if (out_fd < 0 || ms_left(deadline) <= 0) return false;
        drain(static_cast<int>(std::min<long long>(ms_left(deadline), 100)));
    }
}

std::string ViewerRun::wait_window(const std::string& title, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string pattern = "^";
    for (char c : title) {
        // xdotool takes a regular expression, so special characters are escaped: the title a.b
        // becomes ^a\.b$ and does not match axb.
        if (std::strchr(".^$*+?()[]{}|\\", c)) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    while (ms_left(deadline) > 0) {
        std::string id = run_tool({"xdotool", "search", "--name", pattern}, 5000);
        if (!id.empty()) return id.substr(0, id.find('\n'));
        // Also keeps the viewer from blocking on a full pipe between searches.
        drain(100);
    }
    return "";
}

bool ViewerRun::keys(const std::string& window, const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "key", "--window", window};
    argv.insert(argv.end(), names.begin(), names.end());
    int st = -1;
    run_tool(argv, 20000, &st);
    return st == 0;
}

void ViewerRun::signal(int sig) {
    if (!exited) kill(child, sig);
}

int ViewerRun::wait_exit(int timeout_ms) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (exited) return status;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ms_left(deadline) > 0) {
        // A child stuck writing to a full pipe would never exit, so its output is read while
        // waiting.
        drain(20);
        int ws = 0;
        pid_t r = waitpid(child, &ws, WNOHANG);
        if (r == child) {
            exited = true;
            // Death by SIGKILL, signal 9, gives 137.
            status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            while (out_fd >= 0) drain(100);
            return status;
        }
        // Once the output is closed drain returns at once, and this pause alone keeps the loop
        // from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ViewerRun::output() {
    drain(0);
    return out;
}

// Text after the last newline is left out until its own newline arrives.
std::vector<std::string> ViewerRun::lines() {
    drain(0);
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        result.push_back(out.substr(start, nl - start));
    return result;
}

// The casts through unsigned char keep bytes above 127 from being sign-extended.
static uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

Bitmap read_bitmap(const std::string& path) {
    Bitmap bmp;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    bmp.bytes = s.str();
    // The pixels are taken to start at 54, after a 14-byte file header and a 40-byte info header.
    if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M') return bmp;
    bmp.file_size = le32(bmp.bytes, 2);
    bmp.width = static_cast<int32_t>(le32(bmp.bytes, 18));
    bmp.height = static_cast<int32_t>(le32(bmp.bytes, 22));
    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    size_t row = (static_cast<size_t>(bmp.width) * 3 + 3) / 4 * 4;
    const unsigned bits = static_cast<unsigned char>(bmp.bytes[28]);
    bmp.ok = bits == 24 && bmp.width >= 0 && bmp.height >= 0 &&
             bmp.bytes.size() >= 54 + row * static_cast<size_t>(bmp.height);
    return bmp;
}

// Pixels are stored as blue, green, red. Nothing is checked here, so call it only when ok is set
// and x and y lie inside the image.
void Bitmap::rgb(int x, int y, int* r, int* g, int* b) const {
    size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    size_t at = 54 + row * static_cast<size_t>(y) + static_cast<size_t>(x) * 3;
    *b = static_cast<unsigned char>(bytes[at]);
    *g = static_cast<unsigned char>(bytes[at + 1]);
    *r = static_cast<unsigned char>(bytes[at + 2]);
}
