// Address-space limits: one malloc arena under a limit, and the out-of-memory sentence for the
// endings that the GL driver and the C++ library would otherwise turn into a crash.
#include "memory_limit.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "conffile.h"
#include "state.h"

namespace {

// A fault counts as running out of memory when less than this was left of the limit: the driver's
// failed reservations (thread stacks, arenas, buffers) are of this order.
constexpr unsigned long long kHeadroom = 256ull << 20;

// What a run needs of address space under a limit with one arena, measured with the plain look
// under Xvfb and llvmpipe: the GL driver and the program, then each face's share.
constexpr unsigned long long kDriverBytes = 450000000;
unsigned long long needed_bytes(long faces) {
    return kDriverBytes + (faces > 0 ? 450ull * static_cast<unsigned long long>(faces) : 0);
}
bool setting_up_gl = false;

unsigned long long address_limit = 0;  // 0: none
alignas(16) char fault_stack[64 * 1024];

// Bytes of address space mapped now, from /proc/self/statm; 0 when unknown. Async-signal-safe.
unsigned long long mapped_bytes() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    unsigned long long pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// A line built without the C library's formatting, which a signal handler may not use.
struct Line {
    char text[768];
    size_t length = 0;
    Line& operator<<(const char* s) {
        while (s != nullptr && *s != '\0' && length + 1 < sizeof text) text[length++] = *s++;
        return *this;
    }
    Line& operator<<(unsigned long long v) {
        char digits[24];
        int n = 0;
        do digits[n++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
        while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
        return *this;
    }
};

unsigned long long megabytes(unsigned long long bytes) { return (bytes + 500000) / 1000000; }

void on_fault(int) {
    if (address_limit != 0 && mapped_bytes() + kHeadroom >= address_limit) {
        stop_out_of_memory("the GL driver set up or drew the model");
    }
    // Any other fault is a fault: SA_RESETHAND has put back the default, which ends the process
    // when the instruction runs again.
}

// The GL driver that cannot be loaded or make its context ends the process through exit, after
// lines of its own that do not say why.
void after_failed_set_up() {
    if (setting_up_gl && mapped_bytes() + kHeadroom >= address_limit) stop_out_of_memory("the GL driver was loaded");
}

void on_terminate() {
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            stop_out_of_memory("memory was allocated");
        } catch (const std::system_error& e) {
            // A thread whose stack cannot be mapped under the limit.
            if (address_limit != 0 && e.code() == std::errc::resource_unavailable_try_again)
                stop_out_of_memory("a thread was started");
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

void prepare_for_memory_limit() {
    std::set_terminate(on_terminate);
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    address_limit = limit.rlim_cur;
    mallopt(M_ARENA_MAX, 1);
    std::atexit(after_failed_set_up);

    stack_t alternate = {};
    alternate.ss_sp = fault_stack;
    alternate.ss_size = sizeof fault_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
    // The driver's compiler aborts when it cannot map the memory for its code.
    sigaction(SIGABRT, &sa, nullptr);
}

void begin_gl_set_up() {
    setting_up_gl = true;
    if (address_limit == 0 || needed_bytes(g_FaceN) <= address_limit) return;
    const char* model = conf.dxffilepath("nonallaxis");
    std::fprintf(stderr, "quilmar: warning: the %d %s of %s and the GL driver need about %llu MB of address space; "
                         "this process may use %llu MB (ulimit -v)\n",
                 g_FaceN, g_FaceN == 1 ? "face" : "faces", model != nullptr ? model : "the model",
                 megabytes(needed_bytes(g_FaceN)), megabytes(address_limit));
}

void end_gl_set_up() { setting_up_gl = false; }

void stop_out_of_memory(const char* what) {
    const char* model = conf.dxffilepath("nonallaxis");
    const unsigned long long in_use = mapped_bytes();
    Line line;
    line << "quilmar: out of memory while " << what << ": the ";
    // Before the model is read its faces are not counted yet.
    if (g_FaceN > 0) line << static_cast<unsigned long long>(g_FaceN) << (g_FaceN == 1 ? " face " : " faces ");
    else line << "faces ";
    line << "of " << (model != nullptr ? model : "the model");
    if (address_limit != 0) {
        line << " and the GL driver need more than the " << megabytes(address_limit)
             << " MB of address space this process may use (ulimit -v), " << megabytes(in_use)
             << " MB of which were in use; about " << megabytes(needed_bytes(g_FaceN))
             << " MB are needed\n";
    } else {
        line << " need more memory than the system gives (" << megabytes(in_use) << " MB were in use)\n";
    }
    ssize_t ignored = write(STDERR_FILENO, line.text, line.length);
    (void)ignored;
    _exit(1);
}
