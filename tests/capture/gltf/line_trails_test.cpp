// Edge trails: every edge walked, nothing but edges walked, and as few trails as pairing allows.
#include "line_trails.h"

#include <algorithm>
#include <set>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Runs line_trails over small graphs and checks its two outputs together: walk lists vertices, and
// starts cuts it into trails, with one closing entry equal to the length of walk. Edges are flat
// pairs of vertex numbers, so a graph with 7 edges has 14 entries.
struct Graph {
    const char* name;
    size_t vertices;
    std::vector<uint32_t> edges;
    size_t trails;
};

TEST(LineTrails, CoverEveryEdgeWithNeighbouringStepsOnly) {
    const Graph graphs[] = {
        {"one edge", 2, {0, 1}, 1},
        {"a square: one closed trail", 4, {0, 1, 1, 2, 2, 3, 3, 0}, 1},
        {"two quads side by side: the shared edge's ends pair up", 6, {0, 1, 1, 2, 2, 3, 3, 0, 1, 4, 4, 5, 5, 2}, 1},
        {"a star: leaves have no odd neighbour", 5, {0, 1, 0, 2, 0, 3, 0, 4}, 2},
        {"two edges apart", 4, {0, 1, 2, 3}, 2},
        {"no edges", 3, {}, 0},
    };
    for (const Graph& g : graphs) {
        std::vector<uint32_t> walk;
        std::vector<size_t> starts;
        line_trails(g.edges, g.vertices, &walk, &starts);
        // Even a graph without edges must give the closing entry; without it, size() - 1 would
        // wrap and back() would be undefined.
        ASSERT_FALSE(starts.empty()) << g.name;
        EXPECT_EQ(starts.size() - 1, g.trails) << g.name;
        EXPECT_EQ(starts.back(), walk.size()) << g.name;
        std::set<std::pair<uint32_t, uint32_t>> want, walked;
        // minmax puts the smaller end first, so edge 3, 0 matches a step from 0 to 3.
        for (size_t e = 0; e < g.edges.size(); e += 2)
            want.insert(std::minmax(g.edges[e], g.edges[e + 1]));
        for (size_t t = 0; t + 1 < starts.size(); ++t) {
            EXPECT_GE(starts[t + 1] - starts[t], 2u) << g.name;
            for (size_t i = starts[t]; i + 1 < starts[t + 1]; ++i) walked.insert(std::minmax(walk[i], walk[i + 1]));
        }
        EXPECT_EQ(walked, want) << g.name;
    }
}

}  // namespace
