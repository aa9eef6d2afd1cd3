// Structure check of a model pair: both files walked pair by pair in lockstep, as the delta walks
// them, up to the first position where they stop holding like for like.
#include "pair_check.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kTokenCap = 256;  // the delta's token buffers: 255 characters kept
constexpr size_t kChunk = size_t(1) << 20;

struct BlankTable {
    bool blank[256] = {};
    BlankTable() {
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blank[c] = true;
    }
};
const BlankTable kBlanks;

constexpr size_t kSlack = 16;  // a blank after the data, and room for a 16-byte load from it

// Returns the first blank at or after p; a blank must follow, with kSlack readable bytes from it.
const unsigned char* find_blank(const unsigned char* p) {
#ifdef __SSE2__
    // Sixteen bytes at a time: every blank is at most a space, so only those bytes are looked at.
    const __m128i space = _mm_set1_epi8(' ');
    for (;; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)));
        for (; low != 0; low &= low - 1) {
            const unsigned char* c = p + __builtin_ctz(low);
            if (kBlanks.blank[*c]) return c;
        }
    }
#else
    while (!kBlanks.blank[*p]) ++p;
    return p;
#endif
}

// Tokens of one file, read in large chunks with read() and handed out in place.
class TokenFile {
public:
    TokenFile(const char* path, const std::atomic<bool>* cancel) : cancel_(cancel) {
        fd_ = open(path, O_RDONLY | O_CLOEXEC);
        failed_ = fd_ < 0;
        if (!failed_) buf_.reset(new (std::nothrow) unsigned char[kTokenCap + kChunk + kSlack]);
        if (!buf_) failed_ = true;
    }
    ~TokenFile() {
        if (fd_ >= 0) close(fd_);
    }
    TokenFile(const TokenFile&) = delete;
    TokenFile& operator=(const TokenFile&) = delete;

    bool failed() const { return failed_; }

    // Sets *tok and *len to the next token, cut to 255 characters, valid until the next call, and
    // *at to the file offset where it starts. Returns false at the end of the file or on a failure
    // (failed() tells).
    bool next(const char** tok, size_t* len, uint64_t* at) {
        const bool* blank = kBlanks.blank;
        for (;;) {
            while (pos_ < end_ && blank[buf_[pos_]]) ++pos_;
            if (pos_ < end_) break;
            if (!refill(end_)) return false;
        }
        size_t start = pos_;
        *at = read_ - (end_ - start);
        for (;;) {
            pos_ = static_cast<size_t>(find_blank(buf_.get() + pos_) - buf_.get());
            if (pos_ < end_ || !refill(start)) break;
            start = 0;  // the token's start moved to the front
        }
        *tok = reinterpret_cast<const char*>(buf_.get() + start);
        *len = pos_ - start < kTokenCap - 1 ? pos_ - start : kTokenCap - 1;
        return true;
    }

private:
    // Moves the token begun at keep (up to its first 255 characters; keep == end_ for none) to the
    // front and reads the next chunk after it.
    bool refill(size_t keep) {
        if (failed_ || at_end_) return false;
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            failed_ = true;
            return false;
        }
        size_t kept = end_ - keep < kTokenCap - 1 ? end_ - keep : kTokenCap - 1;
        std::memmove(buf_.get(), buf_.get() + keep, kept);
        buf_[kept] = ' ';
        ssize_t n;
        do {
            n = read(fd_, buf_.get() + kept, kChunk);
        } while (n < 0 && errno == EINTR);
        if (n < 0) failed_ = true;
        pos_ = kept;
        end_ = kept;
        if (n <= 0) {
            at_end_ = true;
            return false;
        }
        end_ += static_cast<size_t>(n);
        buf_[end_] = ' ';
        read_ += static_cast<uint64_t>(n);
        return true;
    }

    const std::atomic<bool>* cancel_;
    int fd_ = -1;
    bool failed_ = false;
    bool at_end_ = false;
    std::unique_ptr<unsigned char[]> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t read_ = 0;  // bytes read so far: the offset of buf_[end_] for tokens begun after a refill
};

// The line (from 1) of a file offset: one more than the line feeds before it.
int64_t line_at(const char* path, uint64_t offset) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kChunk]);
    int64_t line = 1;
    uint64_t done = 0;
    while (buf && done < offset) {
        const size_t want = offset - done < kChunk ? static_cast<size_t>(offset - done) : kChunk;
        ssize_t n = read(fd, buf.get(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (const char* p = buf.get(); (p = static_cast<const char*>(std::memchr(p, '\n', buf.get() + n - p)));) {
            ++line;
            ++p;
        }
        done += static_cast<uint64_t>(n);
    }
    close(fd);
    return line;
}

struct Text {
    const char* p = "";
    size_t n = 0;
    template <size_t N>
    bool is(const char (&word)[N]) const {
        return n == N - 1 && std::memcmp(p, word, N - 1) == 0;
    }
    bool operator==(const Text& o) const { return n == o.n && std::memcmp(p, o.p, n) == 0; }
    std::string str() const { return std::string(p, n); }
};

struct Pair {
    char code_buf[kTokenCap];
    Text code;   // in code_buf
    Text value;  // in the file's buffer, valid until its next pair
    bool has_value;
    uint64_t at;  // offset of the group code
};

// One file's pairs and where they stand: faces met, inside a face, past ENDSEC.
class PairWalker {
public:
    PairWalker(const char* path, const std::atomic<bool>* cancel) : tokens_(path, cancel) {}

    bool failed() const { return tokens_.failed(); }

    bool next(Pair* p) {
        const char* tok;
        size_t len;
        if (!tokens_.next(&tok, &len, &p->at)) return false;
        std::memcpy(p->code_buf, tok, len);
        p->code = {p->code_buf, len};
        uint64_t value_at;
        p->has_value = tokens_.next(&p->value.p, &p->value.n, &value_at);
        if (!p->has_value) p->value = Text();
        return true;
    }

    void account(const Pair& p) {
        if (p.code.is("0")) {
            in_face_ = false;
            if (p.value.is("3DFACE")) {
                ++faces_;
                in_face_ = true;
                corners_ = 0;
            } else if (p.value.is("ENDSEC")) {
                ended_ = true;
            }
        } else if (in_face_ && p.code.n > 0 && p.code.p[0] == '1') {
            ++corners_;  // the face reader counts a corner for every x value
        }
    }

    // Takes every pair left (the given one first), counting the faces up to ENDSEC.
    void drain(const Pair& first) {
        account(first);
        drain_rest();
    }

    // Takes the pairs of the current face that are left (the given one first) and returns its
    // corner count; the pair that ends the face is accounted too.
    int finish_face(const Pair& first) {
        Pair p = first;
        p.code.p = p.code_buf;
        for (;;) {
            if (p.code.is("0")) {
                const int corners = corners_;
                account(p);
                return corners;
            }
            account(p);
            if (!next(&p)) return corners_;
        }
    }

    void drain_rest() {
        Pair p;
        while (!ended_ && next(&p)) account(p);
    }

    // The face the pair belongs to: a group code 0 ends the face it stands in.
    int64_t face_at(const Pair& p) const { return in_face_ && !p.code.is("0") ? faces_ : faces_ + 1; }
    int64_t faces() const { return faces_; }
    bool in_face() const { return in_face_; }
    bool ended() const { return ended_; }

private:
    TokenFile tokens_;
    int64_t faces_ = 0;
    bool in_face_ = false;
    bool ended_ = false;
    int corners_ = 0;
};

enum class ValueKind { keyword, number, text };

// A whole token that reads as a decimal number, exponent allowed.
bool is_number(Text t) {
    const char *s = t.p, *e = t.p + t.n;
    auto digit = [&] { return s < e && static_cast<unsigned char>(*s - '0') < 10; };
    if (s < e && (*s == '+' || *s == '-')) ++s;
    bool digits = false;
    while (digit()) ++s, digits = true;
    if (s < e && *s == '.') {
        ++s;
        while (digit()) ++s, digits = true;
    }
    if (!digits) return false;
    if (s < e && (*s == 'e' || *s == 'E')) {
        ++s;
        if (s < e && (*s == '+' || *s == '-')) ++s;
        if (!digit()) return false;
        while (digit()) ++s;
    }
    return s == e;
}

ValueKind kind_of(Text v) {
    if (is_number(v)) return ValueKind::number;
    if (v.is("SECTION") || v.is("ENTITIES") || v.is("3DFACE") || v.is("ENDSEC") || v.is("EOF")) {
        return ValueKind::keyword;
    }
    return ValueKind::text;
}

// How two values at the same group code differ, or none.
PairMismatch compare_values(const Pair& b, const Pair& a) {
    const ValueKind kb = kind_of(b.value), ka = kind_of(a.value);
    if (kb == ValueKind::keyword || ka == ValueKind::keyword) {
        if (b.value == a.value) return PairMismatch::none;
        if (b.code.is("0")) {
            if (b.value.is("3DFACE") && (a.value.is("ENDSEC") || a.value.is("EOF"))) return PairMismatch::fewer_faces;
            if (b.value.is("ENDSEC") && a.value.is("3DFACE")) return PairMismatch::more_faces;
        }
        return PairMismatch::other_token;
    }
    if (kb != ka) return PairMismatch::number_with_text;
    return PairMismatch::none;
}

// Where the difference lies, as file offsets until the lines are counted.
struct Found {
    uint64_t before_at = 0, after_at = 0;
    bool before_known = false, after_known = false;
};

}  // namespace

PairCheck check_pair_structure(const char* before, const char* after, const std::atomic<bool>* cancel) {
    PairCheck r;
    Found at;
    PairWalker b(before, cancel), a(after, cancel);
    auto unreadable = [&] {
        r = PairCheck();
        r.kind = PairMismatch::unreadable;
        return r;
    };
    auto found = [&](PairMismatch kind) {
        if (b.failed() || a.failed()) return unreadable();
        r.kind = kind;
        r.faces_before = b.faces();
        r.faces_after = a.faces();
        if (kind == PairMismatch::none) return r;
        if (at.before_known) r.line_before = line_at(before, at.before_at);
        if (at.after_known) r.line_after = line_at(after, at.after_at);
        return r;
    };
    auto note = [&](const Pair& pb, Text tb, const Pair& pa, Text ta) {
        at = {pb.at, pa.at, true, true};
        r.token_before = tb.str();
        r.token_after = ta.str();
    };
    if (b.failed() || a.failed()) return unreadable();
    Pair pb, pa;
    for (;;) {
        const bool hb = b.next(&pb);
        const bool ha = a.next(&pa);
        if (b.failed() || a.failed()) return unreadable();
        // A group code without its value ends that file as much as a missing pair does.
        const bool b_ends = !hb || !pb.has_value;
        const bool a_ends = !ha || !pa.has_value;
        if (b_ends && a_ends) break;
        if (a_ends) {
            // The after file ends here: what matters is whether a face of the before file is left.
            const bool cut_face = b.in_face();
            const int64_t met = b.faces();
            at.before_at = pb.at;
            at.before_known = true;
            r.token_before = pb.code.str();
            b.drain(pb);
            if (!cut_face && b.faces() == met) return found(PairMismatch::none);
            r.face = cut_face ? met : met + 1;
            return found(PairMismatch::fewer_faces);
        }
        if (b_ends) {
            at.after_at = pa.at;
            at.after_known = true;
            r.token_after = pa.code.str();
            const int64_t met = b.faces();
            a.drain(pa);
            r.face = met + 1;
            return found(a.faces() > met ? PairMismatch::more_faces : PairMismatch::none);
        }
        if (!(pb.code == pa.code)) {
            PairMismatch m = PairMismatch::group_code;
            note(pb, pb.code, pa, pa.code);
            // One side closing the face where the other goes on is still a difference of that face.
            r.face = b.in_face() ? b.faces() : b.faces() + 1;
            if (b.in_face()) {
                r.corners_before = b.finish_face(pb);
                r.corners_after = a.finish_face(pa);
                if (r.corners_before != r.corners_after) m = PairMismatch::corner_count;
                b.drain_rest();
                a.drain_rest();
            } else {
                b.drain(pb);
                a.drain(pa);
            }
            return found(m);
        }
        const PairMismatch m = compare_values(pb, pa);
        if (m != PairMismatch::none) {
            note(pb, pb.value, pa, pa.value);
            r.face = b.face_at(pb);
            b.drain(pb);
            a.drain(pa);
            return found(m);
        }
        b.account(pb);
        a.account(pa);
        if (b.ended() && a.ended()) break;
    }
    return found(PairMismatch::none);
}

namespace {

std::string num(int64_t v) { return std::to_string(v); }

std::string faces(int64_t v) { return num(v) + (v == 1 ? " face" : " faces"); }

std::string face_range(int64_t from, int64_t to) {
    return from >= to ? "face " + num(from) : "faces " + num(from) + " to " + num(to);
}

std::string at_line(int64_t line, const char* file) {
    return line > 0 ? "line " + num(line) + " of " + file : "the end of " + std::string(file);
}

}  // namespace

std::string describe_pair_mismatch(const PairCheck& c, const char* before, const char* after) {
    const std::string B = before, A = after;
    const std::string K = num(c.face), N = num(c.faces_before);
    std::string s = "quilmar: warning: " + B + " and " + A + " differ in structure at face " + K + " (" +
                    at_line(c.line_before, before) + ", " + at_line(c.line_after, after) + "): ";
    const std::string mismatched = "from there on the delta pairs values that do not belong together: the displacements of " +
                                   face_range(c.face, c.faces_before) + " are wrong";
    switch (c.kind) {
        case PairMismatch::fewer_faces:
            s += (c.faces_after >= c.face ? A + " ends inside face " + K + " of " + N
                                          : A + " holds " + faces(c.faces_after) + ", " + B + " " + N) +
                 "; " + A + " has nothing for " + face_range(c.face, c.faces_before) +
                 ": their displacements are not those of the pair";
            break;
        case PairMismatch::more_faces:
            s += A + " holds " + faces(c.faces_after) + ", " + B + " only " + N + "; " +
                 face_range(c.faces_before + 1, c.faces_after) + " of " + A + " not used";
            break;
        case PairMismatch::corner_count:
            s += "face " + K + " has " + num(c.corners_before) + " corners in " + B + " but " + num(c.corners_after) +
                 " in " + A + "; " + mismatched;
            break;
        case PairMismatch::group_code:
            s += "group code " + c.token_before + " in " + B + " meets group code " + c.token_after + " in " + A +
                 "; " + mismatched;
            break;
        case PairMismatch::other_token:
            s += "'" + c.token_before + "' in " + B + " meets '" + c.token_after + "' in " + A + "; " + mismatched;
            break;
        case PairMismatch::number_with_text:
            s += "the value '" + c.token_before + "' in " + B + " meets '" + c.token_after + "' in " + A +
                 ", a number against a text, which the delta reads as its leading digits or 0; so face " + K +
                 " moves wrongly";
            break;
        case PairMismatch::none:
        case PairMismatch::unreadable:
            return "";
    }
    return s + "; check the pair with quilmar_import --pair";
}
