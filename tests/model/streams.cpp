// Streams for the model file tests, and the conversion and delta of a text.
#include "streams.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "delta.h"
#include "run.h"

namespace {

// Supplies the model file tests with input streams and with the text that the stream functions
// produce. open_generated hands a heap-allocated Generated to fopencookie; from then on the stream
// owns it, generated_read moves its pos forward at each refill, and generated_close frees it at
// fclose. convert and delta_text wrap strings in memory streams, run one call over them and
// collect the output as strings. A setup step that fails aborts the test program instead of
// returning an error.
struct Generated {
    std::string head;
    char fill;
    size_t fill_len;
    std::string tail;
    size_t pos = 0;
};

// One call may cross from head to fill to tail. With a head of 3, a fill of 10, a tail of 2 and
// size 8, the first call gives 3 + 5 bytes, the second 5 + 2, and the third 0, which stdio takes
// as end of file.
ssize_t generated_read(void* cookie, char* buf, size_t size) {
    auto* g = static_cast<Generated*>(cookie);
    size_t total = g->head.size() + g->fill_len + g->tail.size();
    size_t n = 0;
    while (n < size && g->pos < total) {
        size_t p = g->pos;
        if (p < g->head.size()) {
            size_t k = std::min(size - n, g->head.size() - p);
            std::memcpy(buf + n, g->head.data() + p, k);
            n += k;
            g->pos += k;
        } else if (p < g->head.size() + g->fill_len) {
            size_t k = std::min(size - n, g->head.size() + g->fill_len - p);
            std::memset(buf + n, g->fill, k);
            n += k;
            g->pos += k;
        } else {
            size_t off = p - g->head.size() - g->fill_len;
            size_t k = std::min(size - n, g->tail.size() - off);
            std::memcpy(buf + n, g->tail.data() + off, k);
            n += k;
            g->pos += k;
        }
    }
    return static_cast<ssize_t>(n);
}

int generated_close(void* cookie) {
    delete static_cast<Generated*>(cookie);
    return 0;
}

}  // namespace

FILE* open_generated(const std::string& head, char fill, size_t fill_len, const std::string& tail) {
    auto* g = new Generated{head, fill, fill_len, tail};
    // The zeroed struct leaves seek null, so the stream can only be read forward.
    cookie_io_functions_t io{};
    io.read = generated_read;
    io.close = generated_close;
    FILE* f = fopencookie(g, "r", io);
    if (!f) std::abort();
    return f;
}

std::string model_fixture(const std::string& name) {
    std::string path = std::string(QUILMAR_TEST_DATA) + "/model/" + name;
    if (!file_exists(path)) {
        std::fprintf(stderr, "missing test data %s\n", path.c_str());
        std::abort();
    }
    return read_file(path);
}

// Runs of white space count as one separator: "a  b" gives "a\nb\n", and blank input gives an
// empty string.
std::string tokens_per_line(const std::string& words) {
    std::istringstream in(words);
    std::string word, out;
    while (in >> word) out += word + "\n";
    return out;
}

Converted convert(const std::string& dxf) {
    InputStream in(dxf);
    OutputStream out;
    OutputStream messages;
    Converted c;
    c.result = dxf2dat_stream(in.get(), out.get(), messages.get());
    c.middle = out.text();
    c.messages = messages.text();
    return c;
}

std::string delta_text(const std::string& before, const std::string& after) {
    InputStream b(before);
    InputStream a(after);
    OutputStream out;
    // Memory streams take every write; false here is the pairing's own fault.
    if (!makedelta_stream(b.get(), a.get(), out.get())) std::abort();
    return out.text();
}
