// Structure check of a model pair: both files walked pair by pair in lockstep, as the delta walks
// them, up to the first position where they stop holding like for like.
#include "pair_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "chunks.h"
#include "dxf2dat.h"

namespace {

constexpr size_t kTokenCap = 256;  // the delta's token buffers: 255 characters kept
constexpr int64_t kCancelEvery = 1 << 16;  // pairs between looks at the cancel flag

// Tokens of one file through the model files' token reader, counted so that a difference can be
// found again by its place.
class TokenFile {
public:
    TokenFile(const char* path, const std::atomic<bool>* cancel)
        : cancel_(cancel), file_(std::fopen(path, "r")), failed_(file_ == nullptr) {
        if (file_) reader_.reset(new (std::nothrow) DxfTokenReader(file_));
        if (!reader_) failed_ = true;
    }
    ~TokenFile() {
        reader_.reset();
        if (file_) std::fclose(file_);
    }
    TokenFile(const TokenFile&) = delete;
    TokenFile& operator=(const TokenFile&) = delete;

    bool failed() const { return failed_; }

    // Sets *tok and *len to the next token, cut to 255 characters, valid until the next call, and
    // *index to its number from 0. Returns false at the end of the file or on a failure (failed()
    // tells).
    bool next(const char** tok, size_t* len, int64_t* index) {
        if (failed_) return false;
        if (count_ % kCancelEvery == 0 && cancel_ && cancel_->load(std::memory_order_relaxed)) {
            failed_ = true;
            return false;
        }
        if (!reader_->view(tok, len, spill_, sizeof spill_)) {
            if (std::ferror(file_)) failed_ = true;
            return false;
        }
        *index = count_++;
        return true;
    }

private:
    const std::atomic<bool>* cancel_;
    FILE* file_;
    bool failed_;
    std::unique_ptr<DxfTokenReader> reader_;
    char spill_[kTokenCap];
    int64_t count_ = 0;
};

// The line (from 1) on which token number index (from 0) of the file starts; 0 when unknown.
int64_t line_of_token(const char* path, int64_t index) {
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    int64_t line = 1, tokens = 0;
    bool in_token = false;
    for (int c; (c = getc_unlocked(f)) != EOF;) {
        const bool space = is_space(static_cast<unsigned char>(c));
        if (!space && !in_token && tokens++ == index) break;
        in_token = !space;
        if (c == '\n') ++line;
    }
    std::fclose(f);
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
    Text value;  // in the file's reader, valid until its next pair
    bool has_value;
    int64_t at;  // token number of the group code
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
        int64_t value_at;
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

// Where the difference lies, as token numbers until the lines are counted.
struct Found {
    int64_t before_at = 0, after_at = 0;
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
        if (at.before_known) r.line_before = line_of_token(before, at.before_at);
        if (at.after_known) r.line_after = line_of_token(after, at.after_at);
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
