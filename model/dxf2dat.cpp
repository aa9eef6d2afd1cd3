// DXF face extraction: scans the tokens of a DXF file for 3DFACE entities and writes each as the
// two lines of a middle file face. Owns the chunked token reader that the delta DXF shares.
#include "dxf2dat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "numtext.h"

int32_t g_linescnt = 0;

namespace {

constexpr size_t kScanCap = 1024;   // opening tokens and entity types
constexpr size_t kCodeCap = 4;      // group code of a pair
constexpr size_t kValueCap = 1024;  // value of a pair
constexpr int32_t kMaxCorners = 4;

// Count line, then up to four corners of three numbers, each number followed by a separator.
constexpr size_t kFaceTextMax = 2 + kMaxCorners * 3 * (kFixed15Max + 1) + 1;

constexpr const char kMsgFx[] = "fxと文脈中の点番号が一致しません\n";
constexpr const char kMsgFy[] = "fyと文脈中の点番号が一致しません\n";
constexpr const char kMsgFz[] = "fzと文脈中の点番号が一致しません\n";
constexpr const char kMsgCounts[] = "xyzの座票数が一致しません\n";

struct SpaceTable {
    bool is[256] = {};
    constexpr SpaceTable() {
        is[static_cast<unsigned char>(' ')] = true;
        is[static_cast<unsigned char>('\t')] = true;
        is[static_cast<unsigned char>('\n')] = true;
        is[static_cast<unsigned char>('\v')] = true;
        is[static_cast<unsigned char>('\f')] = true;
        is[static_cast<unsigned char>('\r')] = true;
    }
};
constexpr SpaceTable kSpace;

// One 3DFACE entity as read: the values of each axis in the order met.
struct EntityFace {
    double x[kMaxCorners];
    double y[kMaxCorners];
    double z[kMaxCorners];
    int32_t nx = 0, ny = 0, nz = 0;
};

enum class Entity { Face, Dropped, InputEnded };

// Token source over a stream read character by character, for callers that share the stream.
struct StreamTokens {
    FILE* in;
    bool next(char* buf, size_t cap, size_t* len);
};

// The middle file text of a conversion, collected in a fixed buffer and written in large blocks.
class FaceWriter {
public:
    explicit FaceWriter(FILE* out) : out_(out) {}
    ~FaceWriter() { flush(); }
    FaceWriter(const FaceWriter&) = delete;
    FaceWriter& operator=(const FaceWriter&) = delete;
    void put(const EntityFace& face);
    void flush();

private:
    static constexpr size_t kCap = 64 * 1024;
    FILE* out_;
    size_t used_ = 0;
    char buf_[kCap];
};

bool is_token(const char* tok, size_t len, const char* word) {
    size_t n = std::strlen(word);
    return len == n && std::memcmp(tok, word, n) == 0;
}

template <class Tokens>
Entity read_entity(Tokens& tokens, FILE* messages, EntityFace* face);
void take_value(double* values, int32_t* count, const char* code, const char* value, size_t len,
                const char* warning, FILE* messages);
bool counts_match(const EntityFace& face);
size_t format_face(const EntityFace& face, char* out);

}  // namespace

int32_t dxf2dat(const char* dxfpath, const char* middlepath) {
    g_linescnt = 0;
    FILE* in = dxfpath ? std::fopen(dxfpath, "r") : nullptr;
    if (!in) {
        std::printf("dxfファイル %s が読めません\n", dxfpath ? dxfpath : "");
        std::exit(1);
    }
    FILE* out = middlepath ? std::fopen(middlepath, "w") : nullptr;
    if (!out) {
        std::fclose(in);
        std::printf("中間ファイル %s を生成できません。\n", middlepath ? middlepath : "");
        std::exit(1);
    }
    DxfConversion result = dxf2dat_stream(in, out, stdout);
    std::fclose(in);
    bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0) written = false;
    if (!result.reached_endsec) std::printf("dxfファイル %s が ENDSEC の前で終わっています\n", dxfpath);
    if (!written) {
        // A cut middle file would load as a smaller model; stop as if it could not be created.
        std::printf("中間ファイル %s を生成できません。\n", middlepath);
        std::exit(1);
    }
    g_linescnt = result.faces;
    return result.faces;
}

DxfConversion dxf2dat_stream(FILE* in, FILE* out, FILE* messages) {
    DxfConversion result;
    DxfTokenReader tokens(in);
    FaceWriter writer(out);
    char scan[kScanCap] = "";
    size_t scan_len = 0;
    // The opening tokens (normally 0 SECTION 2 ENTITIES 0) are not examined; the fifth stays.
    for (int i = 0; i < 5; ++i) {
        if (!tokens.next(scan, sizeof scan, &scan_len)) return result;
    }
    EntityFace face;
    while (!is_token(scan, scan_len, "ENDSEC")) {
        if (!tokens.next(scan, sizeof scan, &scan_len)) return result;
        if (!is_token(scan, scan_len, "3DFACE")) continue;
        Entity got = read_entity(tokens, messages, &face);
        if (got == Entity::InputEnded) return result;
        if (got == Entity::Face) {
            writer.put(face);
            if (result.faces < INT32_MAX) ++result.faces;
        }
    }
    result.reached_endsec = true;
    return result;
}

DxfTokenReader::DxfTokenReader(FILE* in) : in_(in), cur_(chunk_), end_(chunk_) { chunk_[0] = ' '; }

bool DxfTokenReader::next(char* buf, size_t cap, size_t* len) {
    const unsigned char* p = cur_;
    const unsigned char* e = end_;
    for (;;) {
        while (p < e && kSpace.is[*p]) ++p;
        if (p < e) break;
        if (!refill()) return false;
        p = cur_;
        e = end_;
    }
    size_t room = cap > 0 ? cap - 1 : 0;
    size_t n = 0;
    for (;;) {
        const unsigned char* start = p;
        while (!kSpace.is[*p]) ++p;  // the sentinel after the data stops this
        size_t run = static_cast<size_t>(p - start);
        size_t take = std::min(run, room - n);
        if (take > 0) std::memcpy(buf + n, start, take);
        n += take;
        if (p < e) break;
        if (!refill()) break;
        p = cur_;
        e = end_;
    }
    cur_ = p;
    if (cap > 0) buf[n] = '\0';
    *len = n;
    return true;
}

bool DxfTokenReader::refill() {
    cur_ = end_ = chunk_;
    if (at_end_) return false;
    size_t got = std::fread(chunk_, 1, kChunk, in_);
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    end_ = chunk_ + got;
    chunk_[got] = ' ';
    return true;
}

namespace {

// Reads the pairs of one 3DFACE entity up to its closing group code "0". The value of that "0",
// the next entity's type, is left for the scan.
template <class Tokens>
Entity read_entity(Tokens& tokens, FILE* messages, EntityFace* face) {
    face->nx = face->ny = face->nz = 0;
    char code[kCodeCap];
    char value[kValueCap];
    size_t code_len = 0;
    size_t value_len = 0;
    for (;;) {
        if (!tokens.next(code, sizeof code, &code_len)) return Entity::InputEnded;
        if (is_token(code, code_len, "0")) break;
        if (!tokens.next(value, sizeof value, &value_len)) return Entity::InputEnded;
        switch (code[0]) {
        case '1':
            take_value(face->x, &face->nx, code, value, value_len, kMsgFx, messages);
            break;
        case '2':
            take_value(face->y, &face->ny, code, value, value_len, kMsgFy, messages);
            break;
        case '3':
            take_value(face->z, &face->nz, code, value, value_len, kMsgFz, messages);
            break;
        case '0':
            break;
        default:
            // Handles, layers, colours and flags are outside the subset: drop the entity and
            // let the scan pass over its remaining pairs.
            return Entity::Dropped;
        }
    }
    if (!counts_match(*face)) {
        std::fputs(kMsgCounts, messages);
        return Entity::Dropped;
    }
    return Entity::Face;
}

// Stores one value of an axis in the order met; the code's last digit only serves the warning.
void take_value(double* values, int32_t* count, const char* code, const char* value, size_t len,
                const char* warning, FILE* messages) {
    int code_number = 0;
    for (const char* c = code; *c >= '0' && *c <= '9'; ++c) code_number = code_number * 10 + (*c - '0');
    if (code_number % 10 != *count) std::fputs(warning, messages);
    if (*count < kMaxCorners) values[*count] = parse_atof(value, value + len);
    if (*count < INT32_MAX) ++*count;
}

bool counts_match(const EntityFace& face) {
    return face.nx == face.ny && face.ny == face.nz && face.nx <= kMaxCorners;
}

void FaceWriter::put(const EntityFace& face) {
    if (kCap - used_ < kFaceTextMax) flush();
    used_ += format_face(face, buf_ + used_);
}

void FaceWriter::flush() {
    if (used_ > 0) fwrite_unlocked(buf_, 1, used_, out_);
    used_ = 0;
}

// The two lines of a face: "%d\n", then "%.15lf %.15lf %.15lf" per corner, blank-separated.
size_t format_face(const EntityFace& face, char* out) {
    char* p = out;
    *p++ = static_cast<char>('0' + face.nx);
    *p++ = '\n';
    for (int32_t k = 0; k < face.nx; ++k) {
        if (k > 0) *p++ = ' ';
        p += format_fixed15(face.x[k], p);
        *p++ = ' ';
        p += format_fixed15(face.y[k], p);
        *p++ = ' ';
        p += format_fixed15(face.z[k], p);
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

bool StreamTokens::next(char* buf, size_t cap, size_t* len) {
    flockfile(in);
    int c;
    do {
        c = getc_unlocked(in);
    } while (c != EOF && kSpace.is[c]);
    if (c == EOF) {
        funlockfile(in);
        return false;
    }
    size_t room = cap > 0 ? cap - 1 : 0;
    size_t n = 0;
    do {
        if (n < room) buf[n++] = static_cast<char>(c);
        c = getc_unlocked(in);
    } while (c != EOF && !kSpace.is[c]);
    funlockfile(in);
    if (cap > 0) buf[n] = '\0';
    *len = n;
    return true;
}

}  // namespace

bool readline(char* buffer, int size, FILE* stream) {
    StreamTokens tokens{stream};
    size_t len = 0;
    return tokens.next(buffer, size > 0 ? static_cast<size_t>(size) : 0, &len);
}

bool atSurface(FILE* in, FILE* out, char* token) {
    StreamTokens tokens{in};
    size_t len = 0;
    if (!tokens.next(token, kScanCap, &len)) return true;
    if (!is_token(token, len, "3DFACE")) return true;
    EntityFace face;
    if (read_entity(tokens, stdout, &face) != Entity::Face) return false;
    char text[kFaceTextMax];
    size_t n = format_face(face, text);
    fwrite_unlocked(text, 1, n, out);
    ++g_linescnt;
    return true;
}
