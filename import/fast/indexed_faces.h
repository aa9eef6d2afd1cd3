// Faces given as corner indices into one table of points, written as the importer's plain DXF.
// A mesh's node is a corner of several faces, so its numbers are turned into text once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// corners: four indices per face into points (a triangle's fourth equal to its third); points:
// x, y, z per point.
struct IndexedFaces {
    std::vector<uint32_t> corners;
    std::vector<double> points;
    size_t size() const { return corners.size() / 4; }
    size_t point_count() const { return points.size() / 3; }
};

// Reads the faces from one stream: "QINDEX1\n", the face count and the point count (unsigned
// 64-bit integers), four unsigned 32-bit indices per face, then "QPOINTS1", the point count again
// and x, y, z per point (64-bit IEEE doubles), all little-endian, and nothing after. Returns false
// for a stream of another form or cut short, point counts that differ, or an index beyond the
// points.
bool read_indexed_faces(FILE* in, IndexedFaces* faces);

// Writes the faces as write_dxf_faces does with no shift: byte for byte the same text. Returns
// false when a write fails.
bool write_indexed_dxf(FILE* out, const IndexedFaces& faces);
