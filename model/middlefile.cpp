// Middle file reader: turns the two-line faces of a middle file into FACE_CORNER records and
// keeps the sums and counts from which the mean corner of the model comes.
#include "middlefile.h"

#include <cstring>

#include "chunks.h"
#include "numtext.h"

namespace {

constexpr int kMaxNumbers = 12;
// Longer than any number the middle file writer produces, so huge coordinates read back whole.
constexpr size_t kNumberMax = 1023;

int32_t g_cnt_pointx = 0, g_cnt_pointy = 0, g_cnt_pointz = 0;
double g_sum_x = 0.0, g_sum_y = 0.0, g_sum_z = 0.0;
double g_average_x = 0.0, g_average_y = 0.0, g_average_z = 0.0;

// The numbers of one corner line, x0 y0 z0 x1 ... in order; those not present stay 0.
struct CornerNumbers {
    double v[kMaxNumbers] = {};
    int n = 0;
    void add(const char* begin, const char* end) {
        if (n >= kMaxNumbers) return;
        if (static_cast<size_t>(end - begin) > kNumberMax) end = begin + kNumberMax;
        v[n++] = parse_atof(begin, end);
    }
};

// The lines of a middle file, read in chunks (ChunkReader) that end in a NUL sentinel.
class LineChunks {
public:
    explicit LineChunks(FILE* in) : chunks_(in, '\0') {}
    LineChunks(const LineChunks&) = delete;
    LineChunks& operator=(const LineChunks&) = delete;
    int first_char();
    bool skip_line();
    bool corner_line(CornerNumbers* numbers);

private:
    ChunkReader chunks_;
};

struct Totals {
    int64_t counts[3] = {0, 0, 0};
    double sums[3] = {0, 0, 0};
    void add(const CornerNumbers& numbers) {
        for (int j = 0; j < numbers.n; ++j) {
            sums[j % 3] += numbers.v[j];
            ++counts[j % 3];
        }
    }
};

void store_record(const CornerNumbers& numbers, int32_t corners, FACE_CORNER* record);
int32_t narrow_count(int64_t count);

}  // namespace

bool read_datfile(int32_t count, FACE_CORNER* faces, const char* path, double* centre) {
    auto plain = [](FILE* in, int32_t n, FACE_CORNER* records, void*) { return read_datfile_stream(in, n, records); };
    return read_datfile_with(count, faces, path, centre, plain, nullptr);
}

bool read_datfile_with(int32_t count, FACE_CORNER* faces, const char* path, double* centre,
                       MiddleFileReader read_step, void* context) {
    g_cnt_pointx = g_cnt_pointy = g_cnt_pointz = 0;
    g_sum_x = g_sum_y = g_sum_z = 0.0;
    g_average_x = g_average_y = g_average_z = 0.0;
    FILE* in = path ? std::fopen(path, "r") : nullptr;
    if (!in) {
        std::fputs("中間ファイルが読み込めません\n", stdout);
        return false;
    }
    MiddleFileRead read = read_step(in, count, faces, context);
    std::fclose(in);
    g_cnt_pointx = read.counts[0];
    g_cnt_pointy = read.counts[1];
    g_cnt_pointz = read.counts[2];
    g_sum_x = read.sums[0];
    g_sum_y = read.sums[1];
    g_sum_z = read.sums[2];
    g_average_x = read.centre[0];
    g_average_y = read.centre[1];
    g_average_z = read.centre[2];
    centre[0] = g_average_x;
    centre[1] = g_average_y;
    centre[2] = g_average_z;
    return true;
}

MiddleFileRead read_datfile_stream(FILE* in, int32_t count, FACE_CORNER* faces) {
    MiddleFileRead result;
    Totals totals;
    LineChunks lines(in);
    while (result.records < count) {
        int first = lines.first_char();
        if (first < 0) break;
        int32_t corners = first == '4' ? 4 : 3;
        if (first != '\n' && !lines.skip_line()) break;  // a count line with nothing after it
        CornerNumbers numbers;
        if (!lines.corner_line(&numbers)) break;
        totals.add(numbers);
        store_record(numbers, corners, &faces[result.records]);
        ++result.records;
    }
    for (int a = 0; a < 3; ++a) {
        result.counts[a] = narrow_count(totals.counts[a]);
        result.sums[a] = totals.sums[a];
        result.centre[a] = totals.counts[a] > 0 ? totals.sums[a] / static_cast<double>(totals.counts[a]) : 0.0;
    }
    return result;
}

namespace {

// The first character of the next line, consumed; -1 at the end of input.
int LineChunks::first_char() {
    if (chunks_.cur() == chunks_.end() && !chunks_.refill()) return -1;
    const unsigned char* p = chunks_.cur();
    chunks_.skip_to(p + 1);
    return *p;
}

// Passes over the rest of the current line and its line feed. False when the input ends first.
bool LineChunks::skip_line() {
    for (;;) {
        const unsigned char* p = chunks_.cur();
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(chunks_.end() - p));
        if (lf) {
            chunks_.skip_to(static_cast<const unsigned char*>(lf) + 1);
            return true;
        }
        if (!chunks_.refill()) return false;
    }
}

// Splits the next line into numbers: a blank, the line feed, a NUL or the end of input ends
// each one, so two blanks in a row give an empty number (0). After a NUL the rest of the line
// is passed over. False when no line is left.
bool LineChunks::corner_line(CornerNumbers* numbers) {
    if (chunks_.cur() == chunks_.end() && !chunks_.refill()) return false;
    const unsigned char* p = chunks_.cur();
    for (;;) {
        const unsigned char* start = p;
        p = number_end(start);
        if (p == chunks_.end()) {
            char spill[kNumberMax];  // a number that runs over the end of a chunk
            const size_t n = chunks_.spill_run(start, number_end, spill, kNumberMax);
            numbers->add(spill, spill + n);
            p = chunks_.cur();
            if (p == chunks_.end()) return true;  // the input ended inside the number
        } else {
            numbers->add(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p));
        }
        const unsigned char separator = *p++;
        chunks_.skip_to(p);
        if (separator == '\n') return true;
        if (separator == '\0') {
            skip_line();
            return true;
        }
    }
}

void store_record(const CornerNumbers& numbers, int32_t corners, FACE_CORNER* record) {
    record->n = corners;
    for (int32_t k = 0; k < corners; ++k) {
        record->x[k] = numbers.v[3 * k];
        record->y[k] = numbers.v[3 * k + 1];
        record->z[k] = numbers.v[3 * k + 2];
    }
}

int32_t narrow_count(int64_t count) { return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count); }

}  // namespace

void cachedata(const char* line, double* xs, double* ys, double* zs) {
    CornerNumbers numbers;
    const char* start = line;
    for (const char* p = line;; ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\0') continue;
        numbers.add(start, p);
        if (*p != ' ') break;
        start = p + 1;
    }
    double* sums[3] = {&g_sum_x, &g_sum_y, &g_sum_z};
    int32_t* counts[3] = {&g_cnt_pointx, &g_cnt_pointy, &g_cnt_pointz};
    for (int j = 0; j < numbers.n; ++j) {
        *sums[j % 3] += numbers.v[j];
        if (*counts[j % 3] < INT32_MAX) ++*counts[j % 3];
    }
    for (int k = 0; k < 4; ++k) {
        xs[k] = numbers.v[3 * k];
        ys[k] = numbers.v[3 * k + 1];
        zs[k] = numbers.v[3 * k + 2];
    }
}
