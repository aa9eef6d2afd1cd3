// Structure check of a model pair: both files walked pair by pair in lockstep, as the delta walks
// them, up to the first position where they stop holding like for like.
#include "pair_check.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

constexpr size_t kTokenCap = 256;  // the delta's token buffers: 255 characters kept
constexpr size_t kChunk = size_t(1) << 20;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Tokens of one file, read in large chunks with read(), with the line each token stands on.
class TokenFile {
public:
    TokenFile(const char* path, const std::atomic<bool>* cancel) : cancel_(cancel) {
        fd_ = open(path, O_RDONLY | O_CLOEXEC);
        failed_ = fd_ < 0;
        if (!failed_) chunk_.reset(new (std::nothrow) unsigned char[kChunk]);
        if (!chunk_) failed_ = true;
    }
    ~TokenFile() {
        if (fd_ >= 0) close(fd_);
    }
    TokenFile(const TokenFile&) = delete;
    TokenFile& operator=(const TokenFile&) = delete;

    bool failed() const { return failed_; }

    // Stores the next token into buf (kTokenCap bytes), cut to 255 characters, and its line.
    // Returns false at the end of the file or on a failure (failed() tells).
    bool next(char* buf, int64_t* line) {
        int c;
        while ((c = get()) >= 0 && is_blank(static_cast<unsigned char>(c))) {
            if (c == '\n') ++line_;
        }
        if (c < 0) return false;
        *line = line_;
        size_t len = 0;
        do {
            if (len + 1 < kTokenCap) buf[len++] = static_cast<char>(c);
        } while ((c = get()) >= 0 && !is_blank(static_cast<unsigned char>(c)));
        if (c == '\n') ++line_;
        buf[len] = '\0';
        return true;
    }

private:
    int get() {
        if (pos_ == end_ && !refill()) return -1;
        return chunk_[pos_++];
    }

    bool refill() {
        if (failed_ || at_end_) return false;
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            failed_ = true;
            return false;
        }
        ssize_t n;
        do {
            n = read(fd_, chunk_.get(), kChunk);
        } while (n < 0 && errno == EINTR);
        if (n < 0) failed_ = true;
        if (n <= 0) {
            at_end_ = true;
            return false;
        }
        pos_ = 0;
        end_ = static_cast<size_t>(n);
        return true;
    }

    const std::atomic<bool>* cancel_;
    int fd_ = -1;
    bool failed_ = false;
    bool at_end_ = false;
    std::unique_ptr<unsigned char[]> chunk_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int64_t line_ = 1;
};

struct Pair {
    char code[kTokenCap];
    char value[kTokenCap];
    bool has_value;
    int64_t line;  // of the group code
};

// One file's pairs and where they stand: faces met, inside a face, past ENDSEC.
class PairWalker {
public:
    PairWalker(const char* path, const std::atomic<bool>* cancel) : tokens_(path, cancel) {}

    bool failed() const { return tokens_.failed(); }

    bool next(Pair* p) {
        if (!tokens_.next(p->code, &p->line)) return false;
        int64_t value_line;
        p->has_value = tokens_.next(p->value, &value_line);
        if (!p->has_value) p->value[0] = '\0';
        return true;
    }

    void account(const Pair& p) {
        if (std::strcmp(p.code, "0") == 0) {
            in_face_ = false;
            if (std::strcmp(p.value, "3DFACE") == 0) {
                ++faces_;
                in_face_ = true;
                corners_ = 0;
            } else if (std::strcmp(p.value, "ENDSEC") == 0) {
                ended_ = true;
            }
        } else if (in_face_ && p.code[0] == '1') {
            ++corners_;  // the face reader counts a corner for every x value
        }
    }

    // Takes every pair left (the given one first), counting the faces up to ENDSEC.
    void drain(const Pair& first) {
        account(first);
        Pair p;
        while (!ended_ && next(&p)) account(p);
    }

    // Takes the pairs of the current face that are left (the given one first) and returns its
    // corner count; the pair that ends the face is accounted too.
    int finish_face(const Pair& first) {
        Pair p = first;
        for (;;) {
            if (std::strcmp(p.code, "0") == 0) {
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
    int64_t face_at(const Pair& p) const { return in_face_ && std::strcmp(p.code, "0") != 0 ? faces_ : faces_ + 1; }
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

const char* const kKeywords[] = {"SECTION", "ENTITIES", "3DFACE", "ENDSEC", "EOF"};

enum class ValueKind { keyword, number, text };

// A whole token that reads as a decimal number, exponent allowed.
bool is_number(const char* s) {
    if (*s == '+' || *s == '-') ++s;
    bool digits = false;
    while (*s >= '0' && *s <= '9') ++s, digits = true;
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') ++s, digits = true;
    }
    if (!digits) return false;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-') ++s;
        if (!(*s >= '0' && *s <= '9')) return false;
        while (*s >= '0' && *s <= '9') ++s;
    }
    return *s == '\0';
}

ValueKind kind_of(const char* v) {
    for (const char* k : kKeywords) {
        if (std::strcmp(v, k) == 0) return ValueKind::keyword;
    }
    return is_number(v) ? ValueKind::number : ValueKind::text;
}

bool is_end(const char* v) { return std::strcmp(v, "ENDSEC") == 0 || std::strcmp(v, "EOF") == 0; }

// How two values at the same group code differ, or none.
PairMismatch compare_values(const Pair& b, const Pair& a) {
    const ValueKind kb = kind_of(b.value), ka = kind_of(a.value);
    if (kb == ValueKind::keyword || ka == ValueKind::keyword) {
        if (std::strcmp(b.value, a.value) == 0) return PairMismatch::none;
        if (std::strcmp(b.code, "0") == 0) {
            if (std::strcmp(b.value, "3DFACE") == 0 && is_end(a.value)) return PairMismatch::fewer_faces;
            if (std::strcmp(b.value, "ENDSEC") == 0 && std::strcmp(a.value, "3DFACE") == 0) {
                return PairMismatch::more_faces;
            }
        }
        return PairMismatch::other_token;
    }
    if (kb != ka) return PairMismatch::number_with_text;
    return PairMismatch::none;
}

void note_tokens(PairCheck* r, const Pair& b, const char* btok, const Pair& a, const char* atok) {
    r->line_before = b.line;
    r->line_after = a.line;
    r->token_before = btok;
    r->token_after = atok;
}

}  // namespace

PairCheck check_pair_structure(const char* before, const char* after, const std::atomic<bool>* cancel) {
    PairCheck r;
    PairWalker b(before, cancel), a(after, cancel);
    auto unreadable = [&] {
        r = PairCheck();
        r.kind = PairMismatch::unreadable;
        return r;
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
            b.drain(pb);
            if (b.failed()) return unreadable();
            r.faces_before = b.faces();
            r.faces_after = a.faces();
            if (!cut_face && r.faces_before == met) return r;
            r.kind = PairMismatch::fewer_faces;
            r.face = cut_face ? met : met + 1;
            r.line_before = pb.line;
            r.line_after = 0;
            r.token_before = pb.code;
            return r;
        }
        if (b_ends) {
            const int64_t met = b.faces();
            a.drain(pa);
            if (a.failed()) return unreadable();
            r.faces_before = met;
            r.faces_after = a.faces();
            if (r.faces_after <= met) return r;
            r.kind = PairMismatch::more_faces;
            r.face = met + 1;
            r.line_after = pa.line;
            r.token_after = pa.code;
            return r;
        }
        PairMismatch m = PairMismatch::none;
        if (std::strcmp(pb.code, pa.code) != 0) {
            m = PairMismatch::group_code;
            note_tokens(&r, pb, pb.code, pa, pa.code);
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
        } else {
            m = compare_values(pb, pa);
            if (m != PairMismatch::none) {
                note_tokens(&r, pb, pb.value, pa, pa.value);
                r.face = b.face_at(pb);
                b.drain(pb);
                a.drain(pa);
            }
        }
        if (m != PairMismatch::none) {
            if (b.failed() || a.failed()) return unreadable();
            r.kind = m;
            r.faces_before = b.faces();
            r.faces_after = a.faces();
            return r;
        }
        b.account(pb);
        a.account(pa);
        if (b.ended() && a.ended()) break;
    }
    r.faces_before = b.faces();
    r.faces_after = a.faces();
    return r;
}

namespace {

std::string num(int64_t v) { return std::to_string(v); }

std::string at_line(int64_t line, const char* file) {
    return line > 0 ? "line " + num(line) + " of " + file : "the end of " + std::string(file);
}

}  // namespace

std::string describe_pair_mismatch(const PairCheck& c, const char* before, const char* after) {
    const std::string B = before, A = after;
    const std::string K = num(c.face), N = num(c.faces_before);
    std::string s = "quilmar: warning: " + B + " and " + A + " differ in structure at face " + K + " (" +
                    at_line(c.line_before, before) + ", " + at_line(c.line_after, after) + "): ";
    const std::string mismatched = "from there on the delta pairs values that do not belong together, so faces " +
                                   K + " to " + N + " swing wrongly";
    switch (c.kind) {
        case PairMismatch::fewer_faces:
            s += (c.faces_after >= c.face ? A + " ends inside face " + K + " of " + N
                                          : A + " holds " + num(c.faces_after) + " faces, " + B + " " + N) +
                 "; faces " + K + " to " + N + " have no counterpart in " + A + " and do not swing as meant";
            break;
        case PairMismatch::more_faces:
            s += A + " holds " + num(c.faces_after) + " faces, " + B + " only " + N + "; " +
                 (c.faces_after == c.faces_before + 1 ? "face " + num(c.faces_after)
                                                      : "faces " + num(c.faces_before + 1) + " to " + num(c.faces_after)) +
                 " of " + A + " not used";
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
