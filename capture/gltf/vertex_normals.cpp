/*
 * Adds up unnormalised cross products per vertex, then scales each sum to unit length in a second
 * pass. The sums are kept in double precision and divided only after the last triangle is in, as a
 * vertex's triangles may lie anywhere in the list.
 */
#include "vertex_normals.h"

#include <cmath>

std::vector<float> vertex_normals(const std::vector<float>& positions, const std::vector<uint32_t>& triangles,
                                  const std::vector<float>* moves) {
    const size_t n = positions.size() / 3;
    std::vector<double> sum(n * 3, 0.0);
    auto at = [&](uint32_t v, int k) {
        return static_cast<double>(positions[v * 3 + k]) + (moves ? static_cast<double>((*moves)[v * 3 + k]) : 0.0);
    };
    // Indices left over after the last full group of three are ignored.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        double u[3], w[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = at(b, k) - at(a, k);
            w[k] = at(c, k) - at(a, k);
        }
        // Twice the area along the normal: the weight comes for free.
        const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        for (uint32_t v : {a, b, c})
            for (int k = 0; k < 3; ++k) sum[v * 3 + k] += cross[k];
    }
    std::vector<float> normals(n * 3);
    for (size_t v = 0; v < n; ++v) {
        const double* s = &sum[v * 3];
        const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        // Opposed triangles can cancel to a zero sum, and a non-finite coordinate spoils the
        // length; dividing by either would put NaN into the normals.
        const bool usable = length > 0 && std::isfinite(length);
        for (int k = 0; k < 3; ++k)
            normals[v * 3 + k] = usable ? static_cast<float>(s[k] / length) : (k == 2 ? 1.0f : 0.0f);
    }
    return normals;
}
