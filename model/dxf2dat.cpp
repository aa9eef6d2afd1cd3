// DXF face extraction: scans the tokens of a DXF file for 3DFACE entities and writes each as the
// two lines of a middle file face. Owns the DXF token reader that the delta DXF shares.
#include "dxf2dat.h"

#include <sys/stat.h>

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
    bool view(const char** tok, size_t* len, char* spill, size_t cap);
};

template <class Tokens>
Entity read_entity(Tokens& tokens, FILE* messages, EntityFace* face);
void take_value(double* values, int32_t* count, int code_number, const char* value, size_t len,
                const char* warning, FILE* messages);
bool counts_match(const EntityFace& face);
size_t format_face(const EntityFace& face, char* out);

}  // namespace

FILE* open_model_input(const char* path) {
    FILE* in = path ? std::fopen(path, "r") : nullptr;
    struct stat st;
    if (in && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(in);
        return nullptr;
    }
    return in;
}

int32_t dxf2dat(const char* dxfpath, const char* middlepath) {
    auto plain = [](FILE* in, FILE* out, FILE* messages, void*) { return dxf2dat_stream(in, out, messages); };
    return dxf2dat_with(dxfpath, middlepath, plain, nullptr);
}

int32_t dxf2dat_with(const char* dxfpath, const char* middlepath, DxfConverter convert, void* context) {
    g_linescnt = 0;
    FILE* in = open_model_input(dxfpath);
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
    DxfConversion result = convert(in, out, stdout, context);
    // A read error would pass for the end of a shorter model.
    const bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    bool written = std::ferror(out) == 0 && !result.write_failed;
    if (std::fclose(out) != 0) written = false;
    if (read_failed) {
        std::printf("dxfファイル %s が読めません\n", dxfpath);
        std::exit(1);
    }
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
    BlockWriter writer(out);
    TokenView<kScanCap> scan;
    // The opening tokens (normally 0 SECTION 2 ENTITIES 0) are not examined; the fifth is.
    for (int i = 0; i < 5; ++i) {
        if (!scan.next(tokens)) return result;
    }
    EntityFace face;
    while (!is_word(scan.text, scan.len, "ENDSEC")) {
        if (!scan.next(tokens)) return result;
        if (!is_word(scan.text, scan.len, "3DFACE")) continue;
        Entity got = read_entity(tokens, messages, &face);
        if (got == Entity::InputEnded) return result;
        if (got == Entity::Face) {
            writer.wrote(format_face(face, writer.room(kFaceTextMax)));
            if (result.faces < INT32_MAX) ++result.faces;
        }
        // The view of "3DFACE" ended with the entity's tokens; the scan still stands on it.
        scan.text = "3DFACE";
        scan.len = 6;
    }
    result.reached_endsec = true;
    return result;
}

bool DxfTokenReader::view(const char** tok, size_t* len, char* spill, size_t cap) {
    const unsigned char* p = token_start(chunks_.cur(), chunks_.end());
    while (p >= chunks_.end()) {
        if (!chunks_.refill()) return false;
        p = token_start(chunks_.cur(), chunks_.end());
    }
    const size_t room = cap - 1;
    const unsigned char* start = p;
    p = token_end(start);
    if (p < chunks_.end()) {
        chunks_.skip_to(p);
        *tok = reinterpret_cast<const char*>(start);
        *len = std::min(static_cast<size_t>(p - start), room);
        return true;
    }
    const size_t n = chunks_.spill_run(start, token_end, spill, room);
    spill[n] = '\0';
    *tok = spill;
    *len = n;
    return true;
}

bool DxfTokenReader::next(char* buf, size_t cap, size_t* len) {
    const char* tok = nullptr;
    if (!view(&tok, len, buf, cap)) return false;
    if (tok != buf) std::memcpy(buf, tok, *len);
    buf[*len] = '\0';
    return true;
}

namespace {

// Reads the pairs of one 3DFACE entity up to its closing group code "0". The value of that "0",
// the next entity's type, is left for the scan.
template <class Tokens>
Entity read_entity(Tokens& tokens, FILE* messages, EntityFace* face) {
    face->nx = face->ny = face->nz = 0;
    TokenView<kCodeCap> code;
    TokenView<kValueCap> value;
    for (;;) {
        if (!code.next(tokens)) return Entity::InputEnded;
        // The code's view lasts only until the value is read.
        char kind = code.text[0];
        if (code.len == 1 && kind == '0') break;
        int code_number = 0;
        for (size_t i = 0; i < code.len && code.text[i] >= '0' && code.text[i] <= '9'; ++i) {
            code_number = code_number * 10 + (code.text[i] - '0');
        }
        if (!value.next(tokens)) return Entity::InputEnded;
        switch (kind) {
        case '1':
            take_value(face->x, &face->nx, code_number, value.text, value.len, kMsgFx, messages);
            break;
        case '2':
            take_value(face->y, &face->ny, code_number, value.text, value.len, kMsgFy, messages);
            break;
        case '3':
            take_value(face->z, &face->nz, code_number, value.text, value.len, kMsgFz, messages);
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
void take_value(double* values, int32_t* count, int code_number, const char* value, size_t len,
                const char* warning, FILE* messages) {
    if (code_number % 10 != *count) std::fputs(warning, messages);
    if (*count < kMaxCorners) values[*count] = parse_atof(value, value + len);
    if (*count < INT32_MAX) ++*count;
}

bool counts_match(const EntityFace& face) {
    return face.nx == face.ny && face.ny == face.nz && face.nx <= kMaxCorners;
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

bool StreamTokens::view(const char** tok, size_t* len, char* spill, size_t cap) {
    flockfile(in);
    int c;
    do {
        c = getc_unlocked(in);
    } while (c != EOF && is_space(static_cast<unsigned char>(c)));
    if (c == EOF) {
        funlockfile(in);
        return false;
    }
    size_t room = cap - 1;
    size_t n = 0;
    do {
        if (n < room) spill[n++] = static_cast<char>(c);
        c = getc_unlocked(in);
    } while (c != EOF && !is_space(static_cast<unsigned char>(c)));
    funlockfile(in);
    spill[n] = '\0';
    *tok = spill;
    *len = n;
    return true;
}

}  // namespace

bool readline(char* buffer, int size, FILE* stream) {
    StreamTokens tokens{stream};
    const char* tok = nullptr;
    size_t len = 0;
    if (size > 0) return tokens.view(&tok, &len, buffer, static_cast<size_t>(size));
    // No room even for the terminator: the token is passed over.
    char none[1];
    return tokens.view(&tok, &len, none, sizeof none);
}

bool atSurface(FILE* in, FILE* out, char* token) {
    StreamTokens tokens{in};
    const char* tok = nullptr;
    size_t len = 0;
    if (!tokens.view(&tok, &len, token, kScanCap)) return true;
    if (!is_word(tok, len, "3DFACE")) return true;
    EntityFace face;
    if (read_entity(tokens, stdout, &face) != Entity::Face) return false;
    char text[kFaceTextMax];
    size_t n = format_face(face, text);
    fwrite_unlocked(text, 1, n, out);
    ++g_linescnt;
    return true;
}
