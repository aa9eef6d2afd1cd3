// Corner merging by open addressing over the vertices made so far: one probe sequence per
// corner, no per-key allocation, so that a million corners merge in well under a second.
#include "surface_mesh.h"

#include <algorithm>
#include <cstring>

namespace {

// Hash and comparison both go through these bits, so equal keys hash alike. A NaN also matches a
// NaN of the same bits, which == would refuse.
uint32_t float_bits(float v) {
    if (v == 0.0f) v = 0.0f;  // -0 and 0 are one position
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The multiplication carries differences upwards; the shift folds them back down, because the
// table picks its slot from the low bits only.
uint64_t mix(uint64_t h, uint32_t v) {
    h ^= v;
    h *= 0x100000001b3ULL;
    return h ^ (h >> 29);
}

// Slots hold only vertex numbers; the keys themselves are read back from the surface's own arrays.
// The surface must therefore outlive the table and get its vertices through it alone.
class VertexTable {
public:
    // Doubling from 16 keeps the slot count a power of two, which the mask in find_or_add relies
    // on: 100 expected vertices give 256 slots.
    VertexTable(IndexedSurface* out, size_t expected) : out_(out) {
        size_t size = 16;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, kEmpty);
    }

    // Returns the vertex of this corner, adding it when it is new.
    uint32_t find_or_add(const float* position, const std::vector<const float*>& moves, const float* value,
                         int32_t use) {
        uint64_t h = 0xcbf29ce484222325ULL;
        // The value is part of the key: corners at one place with different values stay separate
        // vertices, so a jump in colour between faces survives.
        if (value) h = mix(h, float_bits(*value));
        for (int k = 0; k < 3; ++k) h = mix(h, float_bits(position[k]));
        for (const float* m : moves)
            for (int k = 0; k < 3; ++k) h = mix(h, float_bits(m[k]));
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t v = slots_[i];
            // Nothing is ever removed from the table, so the first empty slot proves that the
            // corner is new.
            if (v == kEmpty) {
                const uint32_t added = static_cast<uint32_t>(out_->vertex_count());
                slots_[i] = added;
                // These arrays grow together, so that one vertex number addresses position, moves,
                // first use and value alike.
                out_->positions.insert(out_->positions.end(), position, position + 3);
                for (size_t s = 0; s < moves.size(); ++s)
                    out_->moves[s].insert(out_->moves[s].end(), moves[s], moves[s] + 3);
                // Corners merged later leave this alone: it stays the first corner that made the
                // vertex.
                out_->first_use.push_back(use);
                if (value) out_->values.push_back(*value);
                return added;
            }
            if (same(v, position, moves, value)) return v;
        }
    }

private:
    static constexpr uint32_t kEmpty = 0xffffffffu;

    // Different corners can share a slot or even a hash, so the whole key is compared, every
    // state's move included. Corners that coincide at rest but move apart stay separate.
    bool same(uint32_t v, const float* position, const std::vector<const float*>& moves, const float* value) const {
        if (value && float_bits(out_->values[v]) != float_bits(*value)) return false;
        for (int k = 0; k < 3; ++k)
            if (float_bits(out_->positions[v * 3 + k]) != float_bits(position[k])) return false;
        for (size_t s = 0; s < moves.size(); ++s)
            for (int k = 0; k < 3; ++k)
                if (float_bits(out_->moves[s][v * 3 + k]) != float_bits(moves[s][k])) return false;
        return true;
    }

    IndexedSurface* out_;
    std::vector<uint32_t> slots_;
};

}  // namespace

// Each array in states must hold count faces in the order of faces, since face i and corner c
// select the same corner in all of them.
IndexedSurface index_surface(const FACE_CORNER* faces, const std::vector<const FACE_CORNER*>& states, int32_t count,
                             const double origin[3], double move_scale, const float* corner_values,
                             const float* edge_flags) {
    IndexedSurface out;
    out.faces = count > 0 ? count : 0;
    out.moves.resize(states.size());
    const size_t n = static_cast<size_t>(out.faces);
    VertexTable table(&out, n * 4 / 3 + 16);
    std::vector<std::vector<float>> move(states.size(), std::vector<float>(3));
    std::vector<const float*> move_ptr(states.size());
    // The inner vectors keep their three floats and are only overwritten, so these pointers hold
    // for every corner.
    for (size_t s = 0; s < states.size(); ++s) move_ptr[s] = move[s].data();
    std::vector<uint64_t> edge_keys;
    edge_keys.reserve(n * 4);
    out.triangles.reserve(n * 6);
    for (size_t i = 0; i < n; ++i) {
        const FACE_CORNER& f = faces[i];
        const int corners = f.n == 3 ? 3 : 4;
        uint32_t v[4];
        for (int c = 0; c < corners; ++c) {
            // Subtracted in double before narrowing: near 1000000 floats lie 0.0625 apart, and
            // narrowing first would lose anything finer.
            const float p[3] = {static_cast<float>(f.x[c] - origin[0]), static_cast<float>(f.y[c] - origin[1]),
                                static_cast<float>(f.z[c] - origin[2])};
            for (size_t s = 0; s < states.size(); ++s) {
                const FACE_CORNER& d = states[s][i];
                move[s][0] = static_cast<float>(d.x[c] * move_scale);
                move[s][1] = static_cast<float>(d.y[c] * move_scale);
                move[s][2] = static_cast<float>(d.z[c] * move_scale);
            }
            // Four places per face, even for a triangle: corner 2 of face 5 is 22. first_use
            // counts the same way.
            const float* value = corner_values ? &corner_values[i * 4 + c] : nullptr;
            v[c] = table.find_or_add(p, move_ptr, value, static_cast<int32_t>(i * 4 + c));
        }
        auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
            // Corners that merged leave no area. A quad whose last two corners coincide keeps just
            // its first triangle.
            if (a == b || b == c || a == c) return;
            out.triangles.insert(out.triangles.end(), {a, b, c});
        };
        triangle(v[0], v[1], v[2]);
        // The quad is cut from corner 0 to corner 2; that diagonal never becomes an edge, as edges
        // come from the sides below.
        if (corners == 4) triangle(v[0], v[2], v[3]);
        for (int c = 0; c < corners; ++c) {
            const uint32_t a = v[c], b = v[(c + 1) % corners];
            if (a == b) continue;
            if (edge_flags) {
                // A triangle's closing side is the file's last side or the empty one before it.
                const unsigned flags = static_cast<unsigned>(edge_flags[i]);
                // For a triangle's side from corner 2 to 0 either bit 2 or bit 3 will do, so flags
                // of 8 keep that side alone.
                const unsigned side = corners == 3 && c == 2 ? 0xcu : 1u << c;
                if ((flags & side) == 0) continue;
            }
            // Smaller vertex first, so that neighbouring faces running along a side in opposite
            // directions, 3 to 7 and 7 to 3, give one key.
            edge_keys.push_back(static_cast<uint64_t>(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    // Sorting brings equal keys together for unique, which drops neighbours only. Each edge is
    // then listed once, as line_trails requires of its input.
    std::sort(edge_keys.begin(), edge_keys.end());
    edge_keys.erase(std::unique(edge_keys.begin(), edge_keys.end()), edge_keys.end());
    out.edges.reserve(edge_keys.size() * 2);
    for (uint64_t key : edge_keys) {
        out.edges.push_back(static_cast<uint32_t>(key >> 32));
        out.edges.push_back(static_cast<uint32_t>(key & 0xffffffffu));
    }
    return out;
}
