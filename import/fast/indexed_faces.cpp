// The plain DXF of indexed faces: each used point's corner text made once, then copied per corner.
#include "indexed_faces.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chunks.h"
#include "numtext.h"

namespace {

constexpr char kCornerMagic[8] = {'Q', 'I', 'N', 'D', 'E', 'X', '1', '\n'};
constexpr char kPointMagic[8] = {'Q', 'P', 'O', 'I', 'N', 'T', 'S', '1'};

uint64_t get_u64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// Reads count items of T (little-endian, as this target is) into out, a block at a time, so
// that a count beyond what the stream holds costs no more memory than the stream.
template <class T>
bool read_items(FILE* in, uint64_t count, std::vector<T>* out) {
    constexpr size_t kItems = (size_t(1) << 22) / sizeof(T);
    out->clear();
    while (out->size() < count) {
        const size_t have = out->size();
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kItems, count - have));
        out->resize(have + take);
        if (std::fread(out->data() + have, sizeof(T), take, in) != take) return false;
    }
    return true;
}

bool read_head(FILE* in, const char (&magic)[8], unsigned char* head, size_t size) {
    return std::fread(head, 1, size, in) == size && std::memcmp(head, magic, sizeof magic) == 0;
}

// One point's text "1?\nX\n2?\nY\n3?\nZ\n": where it lies in the arena, its length, and where its
// second and third code digits stand (the first is at 1); the digits are the corner's number.
struct CornerText {
    uint64_t offset = 0;
    uint16_t length = 0;
    uint16_t second = 0;
    uint16_t third = 0;
};

// The corner text of a point is at most three codes, three numbers and their line feeds.
constexpr size_t kCornerTextMax = 3 * (3 + kFixed15Max + 1);
static_assert(kCornerTextMax <= UINT16_MAX, "corner text lengths are 16-bit");
constexpr size_t kFaceTextMax = 9 + 4 * kCornerTextMax;

void put_text(BlockWriter* writer, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(writer->room(n), text, n);
    writer->wrote(n);
}

}  // namespace

bool read_indexed_faces(FILE* in, IndexedFaces* faces) {
    *faces = IndexedFaces();
    unsigned char head[sizeof kCornerMagic + 16];
    if (!read_head(in, kCornerMagic, head, sizeof head)) return false;
    const uint64_t count = get_u64(head + 8);
    const uint64_t point_count = get_u64(head + 16);
    if (count > UINT64_MAX / 4 || point_count > UINT32_MAX) return false;
    if (!read_items(in, 4 * count, &faces->corners)) return false;
    if (!read_head(in, kPointMagic, head, sizeof kPointMagic + 8)) return false;
    if (get_u64(head + 8) != point_count) return false;
    if (!read_items(in, 3 * point_count, &faces->points)) return false;
    if (std::fgetc(in) != EOF) return false;
    for (const uint32_t index : faces->corners)
        if (index >= point_count) return false;
    return true;
}

bool write_indexed_dxf(FILE* out, const IndexedFaces& faces) {
    const size_t points = faces.point_count();
    std::vector<unsigned char> used(points, 0);
    for (const uint32_t index : faces.corners) used[index] = 1;
    std::vector<CornerText> texts(points);
    std::string arena;
    arena.reserve(points * 3 * 24);  // most numbers of a mesh are about 20 characters
    char number[kCornerTextMax];
    for (size_t i = 0; i < points; ++i) {
        if (!used[i]) continue;
        CornerText& text = texts[i];
        text.offset = arena.size();
        char* p = number;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == 1) text.second = static_cast<uint16_t>(p - number + 1);
            if (axis == 2) text.third = static_cast<uint16_t>(p - number + 1);
            std::memcpy(p, axis == 0 ? "10\n" : axis == 1 ? "20\n" : "30\n", 3);
            p += 3;
            p += format_fixed15(faces.points[3 * i + axis], p);
            *p++ = '\n';
        }
        text.length = static_cast<uint16_t>(p - number);
        arena.append(number, text.length);
    }
    {
        BlockWriter writer(out);
        put_text(&writer, "0\nSECTION\n2\nENTITIES\n");
        for (size_t f = 0; f < faces.size(); ++f) {
            char* p = writer.room(kFaceTextMax);
            char* begin = p;
            std::memcpy(p, "0\n3DFACE\n", 9);
            p += 9;
            for (int k = 0; k < 4; ++k) {
                const CornerText& text = texts[faces.corners[4 * f + k]];
                std::memcpy(p, arena.data() + text.offset, text.length);
                const char digit = static_cast<char>('0' + k);
                p[1] = digit;
                p[text.second] = digit;
                p[text.third] = digit;
                p += text.length;
            }
            writer.wrote(p - begin);
        }
        put_text(&writer, "0\nENDSEC\n0\nEOF\n");
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}
