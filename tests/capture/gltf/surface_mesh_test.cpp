// Corner merging: which corners become one vertex, and what triangles and edges come out.
#include "surface_mesh.h"

#include <gtest/gtest.h>

namespace {

// Feeds index_surface one or two unit quads and checks the vertex numbers, triangles, edges and
// values it returns. The quads made here run along x, with corners in the order (x0, 0), (x0 + 1,
// 0), (x0 + 1, 1), (x0, 1), so those at 0 and 1 touch along x = 1. The first two corners take
// height z0 and the last two z1.
FACE_CORNER quad(double x0, double z0, double z1 = 0) {
    FACE_CORNER f{};
    f.n = 4;
    const double xs[4] = {x0, x0 + 1, x0 + 1, x0}, ys[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        f.x[c] = xs[c];
        f.y[c] = ys[c];
        f.z[c] = c < 2 ? z0 : z1;
    }
    return f;
}

const double kNoOrigin[3] = {0, 0, 0};

TEST(SurfaceMesh, NeighboursShareTheirCornersAndTheirEdge) {
    const FACE_CORNER faces[2] = {quad(0, 0), quad(1, 0)};
    const FACE_CORNER moves[2] = {quad(0, 0.5), quad(1, 0.5)};
    const IndexedSurface s = index_surface(faces, {moves}, 2, kNoOrigin, -1.0);
    EXPECT_EQ(s.vertex_count(), 6u);
    // Vertices are numbered as they first appear, so the second quad is 1, 4, 5, 2, and each quad
    // is split from its first corner. Four sides each, less the shared one, leave 7 edges.
    EXPECT_EQ(s.triangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2}));
    EXPECT_EQ(s.edges.size(), 7u * 2);
    EXPECT_FLOAT_EQ(s.moves[0][2], -0.5f);  // the move is scaled as asked
}

TEST(SurfaceMesh, NegativeZeroIsTheSamePosition) {
    FACE_CORNER a = quad(0, 0), b = quad(1, 0);
    a.x[1] = a.x[2] = 1.0;
    b.x[0] = b.x[3] = 1.0;
    // The two zeros compare equal but differ in their bits, so matching corners by raw bytes would
    // give a seventh vertex.
    b.z[0] = -0.0;
    const FACE_CORNER faces[2] = {a, b};
    const IndexedSurface s = index_surface(faces, {}, 2, kNoOrigin, 1.0);
    EXPECT_EQ(s.vertex_count(), 6u);
}

TEST(SurfaceMesh, CornersAreTakenRelativeToTheOriginInDoubleFirst) {
    FACE_CORNER far = quad(0, 0);
    for (int c = 0; c < 4; ++c) far.x[c] += 6100000.0;
    const double origin[3] = {6100000.5, 0.5, 0};
    const IndexedSurface s = index_surface(&far, {}, 1, origin, 1.0);
    // 6100000 - 6100000.5 is -0.5 and the next corner gives 0.5; both are exact because the
    // subtraction comes before the narrowing to float.
    EXPECT_EQ(s.positions[0], -0.5f);
    EXPECT_EQ(s.positions[3], 0.5f);
}

TEST(SurfaceMesh, OnlyFlaggedSidesAreEdgesAndATrianglesClosingSideIsEitherLastBit) {
    FACE_CORNER triangle = quad(0, 0);
    triangle.n = 3;
    // Corner 3 repeats corner 2, so side 2 (bit value 4) has no length and side 3 (bit value 8)
    // runs back to corner 0.
    triangle.x[3] = triangle.x[2];
    triangle.y[3] = triangle.y[2];
    const FACE_CORNER faces[2] = {quad(0, 0), triangle};
    const struct {
        float quad_flags, triangle_flags;
        std::vector<uint32_t> edges;
    } cases[] = {
        {1, 0, {0, 1}},
        {2, 0, {1, 2}},
        {0, 4, {0, 2}},   // the empty side before the closing one
        {0, 8, {0, 2}},   // the closing side itself
        {0, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        const float flags[2] = {c.quad_flags, c.triangle_flags};
        const IndexedSurface s = index_surface(faces, {}, 2, kNoOrigin, 1.0, nullptr, flags);
        EXPECT_EQ(s.edges, c.edges) << c.quad_flags << " " << c.triangle_flags;
    }
}

TEST(SurfaceMesh, CornersWithDifferentValuesStayApart) {
    const FACE_CORNER faces[2] = {quad(0, 0), quad(1, 0)};
    // Four values per face, in corner order. At x = 1 the first quad has 2 and 2; the second has 2
    // and 2 in same, but 5 and 5 in jump, which keeps all eight corners apart.
    const float same[8] = {1, 2, 2, 1, 2, 3, 3, 2}, jump[8] = {1, 2, 2, 1, 5, 3, 3, 5};
    EXPECT_EQ(index_surface(faces, {}, 2, kNoOrigin, 1.0, same).vertex_count(), 6u);
    const IndexedSurface s = index_surface(faces, {}, 2, kNoOrigin, 1.0, jump);
    EXPECT_EQ(s.vertex_count(), 8u);
    EXPECT_EQ(s.values, (std::vector<float>{1, 2, 2, 1, 5, 3, 3, 5}));
}

}  // namespace
