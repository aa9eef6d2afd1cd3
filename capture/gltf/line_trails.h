// Element edges as few long trails: a line strip costs one index per edge where separate lines
// cost two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Covers every edge (two vertices each, no edge twice, none from a vertex to itself) by trails
// of neighbouring edges. Odd vertices are paired with an odd neighbour where one is free, and that
// edge is walked a second time, so a trail only ends where no such pair was found. Returns the
// trails as vertex sequences of two or more, in *starts (the first index of each, then the total)
// and *walk.
void line_trails(const std::vector<uint32_t>& edges, size_t vertices, std::vector<uint32_t>* walk,
                 std::vector<size_t>* starts);
