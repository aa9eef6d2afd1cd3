// A read stream over a descriptor that fails once it passes a byte limit.
#include "size_limit.h"

#include <errno.h>
#include <unistd.h>

#include <new>

namespace {

struct Limited {
    int fd;
    size_t left;
    bool* exceeded;
};

ssize_t limited_read(void* cookie, char* buf, size_t size) {
    auto* l = static_cast<Limited*>(cookie);
    // One byte more than the limit allows is read to tell a file of exactly the limit from a longer one.
    const size_t want = size < l->left + 1 ? size : l->left + 1;
    ssize_t n;
    do {
        n = read(l->fd, buf, want);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    if (static_cast<size_t>(n) > l->left) {
        *l->exceeded = true;
        errno = EFBIG;
        return -1;
    }
    l->left -= static_cast<size_t>(n);
    return n;
}

int limited_close(void* cookie) {
    delete static_cast<Limited*>(cookie);
    return 0;
}

}  // namespace

FILE* open_size_limited(FILE* in, size_t limit, bool* exceeded) {
    *exceeded = false;
    auto* l = new (std::nothrow) Limited{fileno(in), limit, exceeded};
    if (l == nullptr) return nullptr;
    cookie_io_functions_t io = {limited_read, nullptr, nullptr, limited_close};
    FILE* f = fopencookie(l, "r", io);
    if (f == nullptr) delete l;
    return f;
}
