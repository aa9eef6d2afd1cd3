// One walk over a plain model pair for all the preparation's working files: the tokens of both
// files are read once, each number parsed once, and what the steps would read back from their
// own files is known from the formatting instead (format_fixed15_read_back). A delta number's
// text is also its middle file text, as "%.15lf" of the value read back from it is that text.
#include "pair_read.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "chunks.h"
#include "delta.h"
#include "dxf2dat.h"
#include "numtext.h"

namespace {

// makedelta keeps 255 bytes of a token, so a token of that length or more is not plain.
constexpr size_t kTokenCap = 256;
constexpr int kMaxNumbers = 12;  // four corners of three numbers
// A face's line pair in a middle file: count line, then up to twelve numbers and separators.
constexpr size_t kFaceTextMax = 2 + kMaxNumbers * (kFixed15Max + 1) + 1;
constexpr int64_t kLeastFaceBytes = 54;  // "0 3DFACE" and nine pairs of a 2-byte code and a digit
// Plain coordinates stay below this, so that every sum, mean and single-precision offset the
// preparation takes of them is finite and no check of it stops halfway.
constexpr double kLargestPlain = 1e30;

struct Side {
    explicit Side(FILE* in) : tokens(in) {}
    DxfTokenReader tokens;
    TokenView<kTokenCap> code, value;
};

bool whole(size_t len) { return len < kTokenCap - 1; }

class Walk {
public:
    Walk(FILE* before, FILE* after, FILE* middle, FILE* delta, FILE* delta_middle)
        : b_(before), a_(after), middle_(middle), delta_(delta), delta_middle_(delta_middle) {}

    bool run(int64_t max_faces, PairRecords* out);

private:
    bool codes();
    bool values();
    template <size_t N>
    bool values_are(const char (&word)[N]);
    bool code_is_zero() const { return b_.code.len == 1 && b_.code.text[0] == '0'; }
    bool face(FACE_CORNER* record, FACE_CORNER* delta_record);
    void put_line(BlockWriter& w, const char* text, size_t len);

    Side b_, a_;
    BlockWriter middle_, delta_, delta_middle_;
    int64_t counts_[3] = {0, 0, 0};
    double sums_[3] = {0, 0, 0};
};

// The next group code of both files, the same and whole, goes into the delta as it stands.
bool Walk::codes() {
    if (!b_.code.next(b_.tokens) || !a_.code.next(a_.tokens)) return false;
    if (!whole(b_.code.len) || b_.code.len != a_.code.len) return false;
    if (std::memcmp(b_.code.text, a_.code.text, b_.code.len) != 0) return false;
    put_line(delta_, b_.code.text, b_.code.len);
    return true;
}

bool Walk::values() {
    return b_.value.next(b_.tokens) && a_.value.next(a_.tokens) && whole(b_.value.len) && whole(a_.value.len);
}

template <size_t N>
bool Walk::values_are(const char (&word)[N]) {
    return is_word(b_.value.text, b_.value.len, word) && is_word(a_.value.text, a_.value.len, word);
}

void Walk::put_line(BlockWriter& w, const char* text, size_t len) {
    char* p = w.room(len + 1);
    std::memcpy(p, text, len);
    p[len] = '\n';
    w.wrote(len + 1);
}

bool Walk::run(int64_t max_faces, PairRecords* out) {
    if (max_faces < 1) max_faces = 1;
    out->faces = static_cast<FACE_CORNER*>(std::calloc(static_cast<size_t>(max_faces), sizeof(FACE_CORNER)));
    out->deltas = static_cast<FACE_CORNER*>(std::calloc(static_cast<size_t>(max_faces), sizeof(FACE_CORNER)));
    if (!out->faces || !out->deltas) return false;
    // "0 SECTION", "2 ENTITIES", then entities up to "0 ENDSEC".
    if (!codes() || !code_is_zero() || !values() || !values_are("SECTION")) return false;
    put_line(delta_, "SECTION", 7);
    if (!codes() || !is_word(b_.code.text, b_.code.len, "2") || !values() || !values_are("ENTITIES"))
        return false;
    put_line(delta_, "ENTITIES", 8);
    if (!codes() || !code_is_zero()) return false;
    for (;;) {
        if (!values()) return false;
        if (values_are("ENDSEC")) break;
        if (!values_are("3DFACE")) return false;
        put_line(delta_, "3DFACE", 6);
        if (out->count >= max_faces) return false;
        if (!face(&out->faces[out->count], &out->deltas[out->count])) return false;
        ++out->count;
    }
    put_line(delta_, "ENDSEC", 6);
    makedelta_tokens(b_.tokens, a_.tokens, delta_);
    for (int a = 0; a < 3; ++a) {
        out->model.counts[a] = counts_[a] > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counts_[a]);
        out->model.sums[a] = sums_[a];
        out->model.centre[a] = counts_[a] > 0 ? sums_[a] / static_cast<double>(counts_[a]) : 0.0;
    }
    out->model.records = out->count;
    return true;
}

// The pairs of one 3DFACE entity up to the group code 0 that ends it, which is left taken.
bool Walk::face(FACE_CORNER* record, FACE_CORNER* delta_record) {
    double before[kMaxNumbers];
    char text[kMaxNumbers][kFixed15Max];
    size_t length[kMaxNumbers];
    double moved[kMaxNumbers];
    int n = 0;
    for (;; ++n) {
        if (!codes()) return false;
        if (code_is_zero()) break;
        // The codes' views last only until the values are read.
        const char* c = b_.code.text;
        if (n == kMaxNumbers || b_.code.len != 2 || c[0] != '1' + n % 3 || c[1] != '0' + n / 3) return false;
        double x = 0, y = 0;
        if (!values() || !parse_plain_decimal(b_.value.text, b_.value.text + b_.value.len, &x) ||
            !parse_plain_decimal(a_.value.text, a_.value.text + a_.value.len, &y))
            return false;
        const double d = x - y;
        if (!(std::fabs(x) < kLargestPlain) || !(std::fabs(y) < kLargestPlain)) return false;
        before[n] = x;
        length[n] = format_fixed15_read_back(d, text[n], &moved[n]);
        put_line(delta_, text[n], length[n]);
    }
    if (n != 9 && n != 12) return false;
    const int corners = n / 3;
    double read[kMaxNumbers];
    char* m = middle_.room(kFaceTextMax);
    char* p = m;
    *p++ = static_cast<char>('0' + corners);
    *p++ = '\n';
    for (int j = 0; j < n; ++j) {
        if (j > 0) *p++ = ' ';
        p += format_fixed15_read_back(before[j], p, &read[j]);
    }
    *p++ = '\n';
    middle_.wrote(static_cast<size_t>(p - m));
    char* dm = delta_middle_.room(kFaceTextMax);
    p = dm;
    *p++ = static_cast<char>('0' + corners);
    *p++ = '\n';
    for (int j = 0; j < n; ++j) {
        if (j > 0) *p++ = ' ';
        std::memcpy(p, text[j], length[j]);
        p += length[j];
    }
    *p++ = '\n';
    delta_middle_.wrote(static_cast<size_t>(p - dm));
    // As read_datfile sums and stores a corner line, in its order.
    record->n = corners;
    delta_record->n = corners;
    for (int j = 0; j < n; ++j) {
        sums_[j % 3] += read[j];
        ++counts_[j % 3];
        double* axis = j % 3 == 0 ? record->x : j % 3 == 1 ? record->y : record->z;
        double* moved_axis = j % 3 == 0 ? delta_record->x : j % 3 == 1 ? delta_record->y : delta_record->z;
        axis[j / 3] = read[j];
        moved_axis[j / 3] = moved[j];
    }
    return true;
}

}  // namespace

int64_t plain_faces_at_most(int64_t size) { return size > 0 ? size / kLeastFaceBytes + 1 : 1; }

bool read_plain_pair(FILE* before, FILE* after, FILE* middle, FILE* delta, FILE* delta_middle,
                     int64_t max_faces, PairRecords* records) {
    *records = PairRecords();
    bool ok;
    {
        // Large: two chunk readers and three block writers.
        std::unique_ptr<Walk> walk(new (std::nothrow) Walk(before, after, middle, delta, delta_middle));
        ok = walk && walk->run(max_faces, records);
    }
    ok = ok && std::ferror(before) == 0 && std::ferror(after) == 0;
    if (!ok) {
        std::free(records->faces);
        std::free(records->deltas);
        *records = PairRecords();
        return false;
    }
    const size_t kept = static_cast<size_t>(records->count > 0 ? records->count : 1) * sizeof(FACE_CORNER);
    if (void* f = std::realloc(records->faces, kept)) records->faces = static_cast<FACE_CORNER*>(f);
    if (void* d = std::realloc(records->deltas, kept)) records->deltas = static_cast<FACE_CORNER*>(d);
    return true;
}
