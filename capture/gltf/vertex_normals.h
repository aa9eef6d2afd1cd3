// Smooth normals of a shared-vertex mesh.
#pragma once
#include <cstdint>
#include <vector>

// Returns one unit normal per vertex (x, y, z): the sum of the normals of the triangles around it,
// each weighted by its area, normalised; a vertex of triangles without area only gets (0, 0, 1).
// moves, when given, is added to every position first (the shape at full weight).
std::vector<float> vertex_normals(const std::vector<float>& positions, const std::vector<uint32_t>& triangles,
                                  const std::vector<float>* moves = nullptr);
