// The importer's fast reader: the faces of the common ASCII DXF files (3DFACE, POLYFACE,
// polygon meshes and MESH in the model space), exactly as the library path takes them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Faces in file order: corners holds 12 doubles per face (x, y, z of four corners, a triangle's
// fourth corner equal to its third), counts each face's corner count (3 or 4).
struct FastFaces {
    std::vector<double> corners;
    std::vector<unsigned char> counts;
    uint64_t split_faces = 0;  // MESH faces of more than four corners, split into triangles
    uint64_t short_faces = 0;  // faces of fewer than three corners, left out
    size_t size() const { return counts.size(); }
};

enum class FastStatus {
    Taken,      // every face of the file is in the result
    NotTaken,   // the file needs the library: something this reader does not take, or damage
    ReadError,  // the stream could not be read
};

struct FastOutcome {
    FastStatus status = FastStatus::NotTaken;
    std::string reason;  // for NotTaken: what the reader met, for the record
};

// Reads an ASCII DXF stream into faces (the caller's, filled from empty). Never prints or exits.
FastOutcome read_fast_faces(FILE* in, FastFaces* faces);
