// The fast reader's binary face file and its DXF text, field by field.
#include "raw_faces.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "chunks.h"
#include "numtext.h"

namespace {

constexpr char kMagic[8] = {'Q', 'F', 'A', 'C', 'E', 'S', '1', '\n'};

// Shifting takes the low byte first whatever the host's byte order: 0x0102 goes out as 02 01 and
// six zero bytes.
void put_u64(std::string* out, uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    out->append(bytes, sizeof bytes);
}

// The bit pattern is copied, not converted, so a coordinate comes back from get_f64 exactly.
void put_f64(std::string* out, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    put_u64(out, bits);
}

uint64_t get_u64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

double get_f64(const unsigned char* p) {
    const uint64_t bits = get_u64(p);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The block is emptied even when the write fails, so a caller that carries on does not pile up
// memory.
bool flush(FILE* out, std::string* block) {
    const bool ok = std::fwrite(block->data(), 1, block->size(), out) == block->size();
    block->clear();
    return ok;
}

// A threshold, not a cap: write_raw_faces tests it after a whole face, so a block can pass it by
// up to 96 bytes.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kFaceBytes = 1 + 12 * 8;
// "0\n3DFACE\n", then twelve codes of three bytes, numbers and line feeds.
constexpr size_t kFaceTextMax = 9 + 12 * (3 + kFixed15Max + 1);

char* copy_text(char* p, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
}

void put_text(BlockWriter* writer, const char* text) {
    char* start = writer->room(std::strlen(text));
    writer->wrote(copy_text(start, text) - start);
}

}  // namespace

bool write_raw_faces(FILE* out, const FastFaces& faces) {
    std::string block(kMagic, sizeof kMagic);
    put_u64(&block, faces.size());
    put_u64(&block, faces.split_faces);
    put_u64(&block, faces.short_faces);
    bool ok = true;
    for (size_t f = 0; f < faces.size(); ++f) {
        block.push_back(static_cast<char>(faces.counts[f]));
        for (int k = 0; k < 12; ++k) put_f64(&block, faces.corners[12 * f + k]);
        // flush stands before ok so that it still runs after an earlier failure; the other order
        // would skip it and let block grow with every face left.
        if (block.size() >= kBlock) ok = flush(out, &block) && ok;
    }
    // Writes the last partial block, which for zero faces is the 32-byte header alone.
    ok = flush(out, &block) && ok;
    return std::fflush(out) == 0 && ok;
}

bool read_raw_faces(FILE* in, FastFaces* faces) {
    *faces = FastFaces();
    unsigned char head[sizeof kMagic + 24];
    if (std::fread(head, 1, sizeof head, in) != sizeof head || std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
    const uint64_t count = get_u64(head + 8);
    faces->split_faces = get_u64(head + 16);
    faces->short_faces = get_u64(head + 24);
    unsigned char face[kFaceBytes];
    // Storage grows only with faces really read, so a wrong count in the header ends in a short
    // read and false, with the faces before it left in the result.
    for (uint64_t f = 0; f < count; ++f) {
        if (std::fread(face, 1, sizeof face, in) != sizeof face) return false;
        faces->counts.push_back(face[0]);
        for (int k = 0; k < 12; ++k) faces->corners.push_back(get_f64(face + 1 + 8 * k));
    }
    return true;
}

bool write_dxf_faces(FILE* out, const FastFaces& faces, const double (&shift)[3]) {
    static const char kCodes[12][4] = {"10\n", "20\n", "30\n", "11\n", "21\n", "31\n",
                                       "12\n", "22\n", "32\n", "13\n", "23\n", "33\n"};
    {
        // The inner scope ends the writer before the final check, because its destructor writes
        // out the last block.
        BlockWriter writer(out);
        put_text(&writer, "0\nSECTION\n2\nENTITIES\n");
        for (size_t f = 0; f < faces.size(); ++f) {
            // Room for the longest face is taken once, since another call to room could flush and
            // restart the buffer while p still points into it.
            char* p = writer.room(kFaceTextMax);
            char* start = p;
            p = copy_text(p, "0\n3DFACE\n");
            for (int k = 0; k < 12; ++k) {
                p = copy_text(p, kCodes[k]);
                // k % 3 picks the axis: k = 7 is the third corner's y, written under code 22 less
                // shift[1].
                p += format_fixed15(faces.corners[12 * f + k] - shift[k % 3], p);
                *p++ = '\n';
            }
            writer.wrote(p - start);
        }
        put_text(&writer, "0\nENDSEC\n0\nEOF\n");
    }
    // BlockWriter reports failures only through the stream's error flag, so a good fflush alone
    // would not reveal an earlier failed block.
    return std::fflush(out) == 0 && !std::ferror(out);
}
