// Small models and settings files for the viewer's tests.
#pragma once
#include <array>
#include <string>
#include <vector>

using Corner = std::array<double, 3>;
using Face = std::vector<Corner>;  // three or four corners

// Writes faces as a plain 3DFACE DXF file.
void write_dxf(const std::string& path, const std::vector<Face>& faces);

// The square of side 1 around the origin in the plane z = 0, and the same moved by (dx, dy, dz).
Face unit_square(double dx = 0, double dy = 0, double dz = 0);
