// The model's faces as a shared-vertex mesh: what a 3D file holds instead of corners per face.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "face_corner.h"

struct IndexedSurface {
    int32_t faces = 0;                      // faces of the model, including any left without area
    std::vector<float> positions;           // x, y, z per vertex
    std::vector<std::vector<float>> moves;  // per state: x, y, z per vertex at full weight
    std::vector<uint32_t> triangles;        // three vertices each, in the corners' turning order
    std::vector<uint32_t> edges;            // two vertices each, every element edge once
    std::vector<int32_t> first_use;         // per vertex: face * 4 + corner of its first corner
    std::vector<float> values;              // per vertex: its corners' value, when values were given

    size_t vertex_count() const { return positions.size() / 3; }
};

// Builds the mesh of count faces, corners less origin, with a move per corner and state of
// states[s][face] times move_scale. Corners merge into one vertex where their float position and
// every state's float move are equal, so a seam whose sides move apart stays open. A quad gives
// the triangles (0, 1, 2) and (0, 2, 3), a triangle (0, 1, 2); a triangle whose vertices are not
// three different ones is left out, and so is an edge from a vertex to itself. Vertices are
// numbered in the order the faces first use them.
// Where corner_values (four per face) are given, corners merge only where their values are equal
// too, so a jump of the coloured quantity stays sharp. Where edge_flags (one per face, bit k for
// the side from corner k to the next) are given, only the flagged sides become edges.
IndexedSurface index_surface(const FACE_CORNER* faces, const std::vector<const FACE_CORNER*>& states, int32_t count,
                             const double origin[3], double move_scale, const float* corner_values = nullptr,
                             const float* edge_flags = nullptr);
