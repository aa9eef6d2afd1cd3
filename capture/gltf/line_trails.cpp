// Hierholzer's walk over the edges plus a doubled edge per pair of odd neighbours; the pairs
// nobody could join become unwalkable links, where the walk is cut.
#include "line_trails.h"

#include <algorithm>

namespace {

struct Link {
    uint32_t a, b;
    bool cut;  // joins two odd vertices that are not neighbours: a break between trails
};

// A trail of one vertex holds no edge: dropped.
void close_trail(std::vector<uint32_t>* walk, std::vector<size_t>* starts) {
    if (!starts->empty() && walk->size() - starts->back() < 2) {
        walk->resize(starts->back());
        starts->pop_back();
    }
}

}  // namespace

void line_trails(const std::vector<uint32_t>& edges, size_t vertices, std::vector<uint32_t>* walk,
                 std::vector<size_t>* starts) {
    walk->clear();
    starts->clear();
    std::vector<Link> links;
    links.reserve(edges.size() / 2 * 5 / 4);
    std::vector<uint32_t> degree(vertices, 0);
    for (size_t e = 0; e + 1 < edges.size(); e += 2) {
        links.push_back({edges[e], edges[e + 1], false});
        ++degree[edges[e]];
        ++degree[edges[e + 1]];
    }
    const size_t real = links.size();
    std::vector<size_t> first(vertices + 1, 0);
    for (size_t v = 0; v < vertices; ++v) first[v + 1] = first[v] + degree[v];
    std::vector<uint32_t> around(first[vertices]);
    {
        std::vector<size_t> at(first.begin(), first.end() - 1);
        for (size_t l = 0; l < real; ++l) {
            around[at[links[l].a]++] = static_cast<uint32_t>(l);
            around[at[links[l].b]++] = static_cast<uint32_t>(l);
        }
    }
    // Odd vertices: with a free odd neighbour, the edge between them again; the rest to each other.
    std::vector<bool> odd(vertices);
    for (size_t v = 0; v < vertices; ++v) odd[v] = degree[v] % 2 == 1;
    std::vector<uint32_t> lonely;
    for (size_t v = 0; v < vertices; ++v) {
        if (!odd[v]) continue;
        odd[v] = false;
        bool paired = false;
        for (size_t i = first[v]; i < first[v + 1] && !paired; ++i) {
            const Link& l = links[around[i]];
            const uint32_t w = l.a == v ? l.b : l.a;
            if (odd[w]) {
                odd[w] = false;
                links.push_back({static_cast<uint32_t>(v), w, false});
                paired = true;
            }
        }
        if (!paired) lonely.push_back(static_cast<uint32_t>(v));
    }
    for (size_t i = 0; i + 1 < lonely.size(); i += 2) links.push_back({lonely[i], lonely[i + 1], true});
    // Adjacency again, now with the added links, as lists per vertex.
    std::fill(degree.begin(), degree.end(), 0);
    for (const Link& l : links) ++degree[l.a], ++degree[l.b];
    for (size_t v = 0; v < vertices; ++v) first[v + 1] = first[v] + degree[v];
    around.assign(first[vertices], 0);
    {
        std::vector<size_t> at(first.begin(), first.end() - 1);
        for (size_t l = 0; l < links.size(); ++l) {
            around[at[links[l].a]++] = static_cast<uint32_t>(l);
            around[at[links[l].b]++] = static_cast<uint32_t>(l);
        }
    }
    std::vector<size_t> next(first.begin(), first.end() - 1);
    std::vector<bool> used(links.size(), false);
    // The circuit as links in order, from Hierholzer's stack of (vertex, link it came by).
    std::vector<std::pair<uint32_t, uint32_t>> stack, circuit;
    std::vector<uint32_t> order;
    std::vector<bool> cut_before;
    constexpr uint32_t kNone = 0xffffffffu;
    for (size_t start = 0; start < vertices; ++start) {
        if (next[start] == first[start + 1]) continue;
        stack.push_back({static_cast<uint32_t>(start), kNone});
        while (!stack.empty()) {
            const uint32_t v = stack.back().first;
            size_t& i = next[v];
            while (i < first[v + 1] && used[around[i]]) ++i;
            if (i == first[v + 1]) {
                circuit.push_back(stack.back());
                stack.pop_back();
                continue;
            }
            const uint32_t l = around[i];
            used[l] = true;
            stack.push_back({links[l].a == v ? links[l].b : links[l].a, l});
        }
        // Backwards: each entry's link joins it to the entry after it, its predecessor on the walk.
        order.clear();
        cut_before.clear();
        for (size_t k = circuit.size(); k-- > 0;) {
            order.push_back(circuit[k].first);
            cut_before.push_back(circuit[k].second != kNone && links[circuit[k].second].cut);
        }
        // The walk is closed: started just after a break, it has one trail per break, not one more.
        size_t from = 0;
        for (size_t k = 1; k < order.size(); ++k)
            if (cut_before[k]) {
                from = k;
                break;
            }
        const size_t m = order.size() - 1;  // order[m] is order[0] again
        for (size_t step = 0; step < m || (from == 0 && step == m); ++step) {
            const size_t k = from == 0 ? step : (from + step - 1) % m + 1;
            if (step == 0 || (cut_before[k] && k != from)) {
                close_trail(walk, starts);
                starts->push_back(walk->size());
            }
            walk->push_back(order[k]);
        }
        close_trail(walk, starts);
        circuit.clear();
    }
    starts->push_back(walk->size());
}
