// quilmar_import_fast: the importer's fast reader as a program. quilmar_import runs it; it is
// not meant to be run by hand.
//   quilmar_import_fast read IN.dxf FACES OUT.dxf   reads IN, writes the binary face file FACES
//                                                 and the plain DXF OUT.dxf of its faces
//   quilmar_import_fast write FACES OUT.dxf DX DY DZ   writes the plain DXF, shifted by -D
//   quilmar_import_fast write-indexed OUT.dxf       writes the plain DXF of faces given on
//                                                 standard input as indices into a table of points
// Status: 0 done, 3 the file needs the library (the reason on standard error), 1 a file could
// not be read or written, 2 a wrong command line.
#include <cstdio>
#include <cstring>
#include <thread>

#include "fast_faces.h"
#include "indexed_faces.h"
#include "numtext.h"
#include "raw_faces.h"

namespace {

bool write_dxf_file(const char* path, const FastFaces& faces, const double (&shift)[3]) {
    FILE* out = std::fopen(path, "w");
    bool written = out && write_dxf_faces(out, faces, shift);
    if (out && std::fclose(out) != 0) written = false;
    if (!written) std::fprintf(stderr, "quilmar_import_fast: cannot write %s\n", path);
    return written;
}

int read_command(const char* in_path, const char* faces_path, const char* dxf_path) {
    FILE* in = std::fopen(in_path, "rb");
    if (!in) {
        std::fprintf(stderr, "quilmar_import_fast: cannot read %s\n", in_path);
        return 1;
    }
    FastFaces faces;
    const FastOutcome outcome = read_fast_faces(in, &faces);
    std::fclose(in);
    if (outcome.status == FastStatus::ReadError) {
        std::fprintf(stderr, "quilmar_import_fast: cannot read %s\n", in_path);
        return 1;
    }
    if (outcome.status == FastStatus::NotTaken) {
        std::fprintf(stderr, "quilmar_import_fast: %s: %s\n", in_path, outcome.reason.c_str());
        return 3;
    }
    // The two files are written side by side: the importer waits for both.
    const double none[3] = {0, 0, 0};
    bool text_written = false;
    std::thread text([&] { text_written = write_dxf_file(dxf_path, faces, none); });
    FILE* out = std::fopen(faces_path, "wb");
    bool written = out && write_raw_faces(out, faces);
    if (out && std::fclose(out) != 0) written = false;
    text.join();
    if (!written) std::fprintf(stderr, "quilmar_import_fast: cannot write %s\n", faces_path);
    return written && text_written ? 0 : 1;
}

int write_command(const char* faces_path, const char* out_path, char** shift_text) {
    double shift[3];
    for (int k = 0; k < 3; ++k) shift[k] = parse_atof(shift_text[k], shift_text[k] + std::strlen(shift_text[k]));
    FILE* in = std::fopen(faces_path, "rb");
    FastFaces faces;
    const bool read = in && read_raw_faces(in, &faces);
    if (in) std::fclose(in);
    if (!read) {
        std::fprintf(stderr, "quilmar_import_fast: cannot read %s\n", faces_path);
        return 1;
    }
    return write_dxf_file(out_path, faces, shift) ? 0 : 1;
}

int write_indexed_command(const char* out_path) {
    IndexedFaces faces;
    if (!read_indexed_faces(stdin, &faces)) {
        std::fprintf(stderr, "quilmar_import_fast: cannot read the indexed faces from standard input\n");
        return 1;
    }
    FILE* out = std::fopen(out_path, "w");
    bool written = out && write_indexed_dxf(out, faces);
    if (out && std::fclose(out) != 0) written = false;
    if (!written) std::fprintf(stderr, "quilmar_import_fast: cannot write %s\n", out_path);
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "read") == 0) return read_command(argv[2], argv[3], argv[4]);
    if (argc == 7 && std::strcmp(argv[1], "write") == 0) return write_command(argv[2], argv[3], argv + 4);
    if (argc == 3 && std::strcmp(argv[1], "write-indexed") == 0) return write_indexed_command(argv[2]);
    std::fprintf(stderr, "usage: quilmar_import_fast read IN.dxf FACES OUT.dxf | write FACES OUT.dxf DX DY DZ"
                         " | write-indexed OUT.dxf\n");
    return 2;
}
