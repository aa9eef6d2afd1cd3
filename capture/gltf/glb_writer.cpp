// Layout: one buffer; vertex data in float positions, byte normals and short colour-map
// coordinates (KHR_mesh_quantization), float morph targets. Indices are 16-bit wherever the
// elements can be cut into runs whose vertices lie within 65535 of each other; each run is a
// primitive whose attribute accessors start at its lowest vertex, so no vertex is copied.
#include "glb_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "line_trails.h"
#include "png_strip.h"
#include "vertex_normals.h"

namespace {

constexpr int kFloat = 5126, kByte = 5120, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
// Indices count from a run's lowest vertex, so the span of a run is its largest index. A run may
// thus cover 65535 vertices, numbered 0 to 65534.
constexpr uint32_t kShortSpan = 65534;  // 65535 is the restart value, which indices must not hold
// Line strips take windows that start at multiples of this, so that strips share their accessors.
constexpr uint32_t kWindowStep = 32768;
// A trail of fewer edges costs less as separate lines than as a primitive of its own.
constexpr size_t kShortTrail = 128;
constexpr int kLines = 1, kLineStrip = 3, kTriangles = 4;

// Builds JSON text by appending, and returns itself so that calls chain. raw adds its text as it
// is, so brackets, commas and keys are the caller's duty; string adds the quotes and escapes
// itself.
class Json {
public:
    Json& raw(const char* text) {
        text_ += text;
        return *this;
    }
    Json& raw(const std::string& text) {
        text_ += text;
        return *this;
    }
    Json& number(double v) {
        // Seventeen significant digits read back as the same double, and so as the same float for
        // values that came from one. The printed bounds therefore agree with the binary data. The
        // value must be finite, as JSON has no text for NaN or infinity.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        text_ += buffer;
        return *this;
    }
    Json& integer(size_t v) {
        text_ += std::to_string(v);
        return *this;
    }
    // Control characters escaped; bytes that are not UTF-8 become U+FFFD, so the text stays valid.
    Json& string(const std::string& s) {
        text_ += '"';
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += static_cast<char>(c);
                ++i;
            } else if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                text_ += buffer;
                ++i;
            } else if (c < 0x80) {
                text_ += static_cast<char>(c);
                ++i;
            } else {
                const size_t length = utf8_length(s, i);
                // A bad byte is replaced alone and the scan goes on at the next one, so good text
                // behind it is kept: the bytes 61 c3 62 become a, U+FFFD and b.
                if (length == 0) {
                    text_ += "\xef\xbf\xbd";
                    ++i;
                } else {
                    text_.append(s, i, length);
                    i += length;
                }
            }
        }
        text_ += '"';
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    // The length of the well-formed UTF-8 sequence at s[i], or 0.
    static size_t utf8_length(const std::string& s, size_t i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        uint32_t code = 0;
        // The lead byte gives the length and the top bits of the code. c0 and c1 are left out
        // because they could begin nothing but overlong forms, and bytes from f5 up would pass
        // U+10FFFF.
        if (c >= 0xc2 && c <= 0xdf) length = 2, code = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) length = 3, code = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) length = 4, code = c & 0x07;
        else return 0;
        if (i + length > s.size()) return 0;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return 0;
            code = code << 6 | (d & 0x3f);
        }
        // The smallest code for a sequence of each length, which rejects overlong forms: e0 80 80
        // decodes to 0, below 0x800. The test below also rejects surrogates, such as ed a0 80 for
        // U+D800.
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
        return length;
    }

    std::string text_;
};

struct View {
    // Both in bytes, the offset from the start of bin_.
    size_t offset, length;
    int stride;  // 0: packed
    int target;  // 0: none
};

struct Accessor {
    // An index into views_; the offset below is in bytes from the start of that view, not of the
    // buffer.
    int view;
    size_t offset;
    int component;
    bool normalized;
    size_t count;
    const char* type;
    std::string bounds;  // ,"min":[..],"max":[..] or empty
};

// A run of elements (triangles or lines) drawn as one primitive over vertices lo..hi.
struct Run {
    // A run covers the indices from first * per up to (first + count) * per, and they are written
    // with lo taken off.
    size_t first, count;  // in elements
    uint32_t lo, hi;
    bool wide;            // 32-bit indices
};

// Cuts greedily in the given order: the open run takes the next element while its vertices still
// span at most kShortSpan, else it is closed and a new one begins. Elements are not sorted, so
// neighbours with close vertex numbers give fewer runs. Indices behind the last whole element are
// ignored.
std::vector<Run> cut_runs(const std::vector<uint32_t>& indices, size_t per) {
    std::vector<Run> runs;
    const size_t elements = indices.size() / per;
    if (elements == 0) return runs;
    // An empty run: the largest lo and the smallest hi, so that the first element's bounds replace
    // both.
    Run run{0, 0, 0xffffffffu, 0, false};
    for (size_t e = 0; e < elements; ++e) {
        uint32_t lo = 0xffffffffu, hi = 0;
        for (size_t k = 0; k < per; ++k) {
            lo = std::min(lo, indices[e * per + k]);
            hi = std::max(hi, indices[e * per + k]);
        }
        if (hi - lo > kShortSpan) {
            // One element reaches too far for 16 bits: the whole set takes 32-bit indices.
            const auto bounds = std::minmax_element(indices.begin(), indices.end());
            // Drops the runs cut so far, since this single run covers the elements from 0 on. Its
            // window reaches from the lowest to the highest vertex used.
            return {Run{0, elements, *bounds.first, *bounds.second, true}};
        }
        const uint32_t new_lo = std::min(run.lo, lo), new_hi = std::max(run.hi, hi);
        // With the lines (0,1), (1,65534) and (2,65535), the first two share a run over 0..65534.
        // The third would widen the span to 65535, so it opens a run of its own over 2..65535.
        if (run.count > 0 && new_hi - new_lo > kShortSpan) {
            runs.push_back(run);
            run = Run{e, 1, lo, hi, false};
        } else {
            run.count += 1;
            run.lo = new_lo;
            run.hi = new_hi;
        }
    }
    runs.push_back(run);
    return runs;
}

// Gathers the parts of one file: bytes go to bin_, and views_ and accessors_ describe them by
// index, so an entry must keep its place once it is added. The lists only grow, so an object
// serves one write. It holds references, so the model and its surface must outlive it.
class Writer {
public:
    explicit Writer(const GltfModel& model) : model_(model), surface_(*model.surface) {}

    // The order matters. The vertex views must exist before primitives refer to them, and the
    // image and animation must be in before document lists the views and accessors. The padding
    // comes before document too, because the JSON states the length of bin_.
    bool write(std::vector<uint8_t>* out, std::string* error) {
        if (!check(error)) return false;
        lay_out_vertices();
        std::vector<std::string> primitives;
        add_primitives(surface_.triangles, 3, kTriangles, 0, &primitives);
        add_edges(&primitives);
        if (model_.levels) add_image();
        const std::string animation = add_animation();
        while (bin_.size() % 4 != 0) bin_.push_back(0);
        const std::string json = document(primitives, animation);
        return assemble(json, out, error);
    }

private:
    // Refuses what the later steps could not express, before a byte is laid out. Indices must
    // already be below vertex_count(), as they are used to address the positions directly.
    bool check(std::string* error) const {
        const size_t states = surface_.moves.size();
        if (surface_.vertex_count() == 0 || (surface_.triangles.empty() && surface_.edges.empty())) {
            *error = "the model has no face with an area or an edge to draw";
            return false;
        }
        // Keeps the vertex numbers below 0xffffffff, the restart value of 32-bit indices.
        if (surface_.vertex_count() > 0xfffffffeu) {
            *error = "the model has more vertices than 32-bit indices count";
            return false;
        }
        for (float v : surface_.positions)
            if (!std::isfinite(v)) return fail(error, "a corner is not a finite number in single precision");
        for (const auto& m : surface_.moves)
            for (float v : m)
                if (!std::isfinite(v)) return fail(error, "a displacement is not a finite number in single precision");
        // The two-colour minimum also keeps the division by the palette size in lay_out_vertices
        // away from zero.
        if (model_.levels && (model_.levels->size() != surface_.vertex_count() || model_.palette_size < 2))
            return fail(error, "the colour values do not match the vertices, or the colour map is empty");
        if (!model_.state_names.empty() && model_.state_names.size() != states)
            return fail(error, "the states' names do not match the morph targets");
        if (!model_.times.empty()) {
            // Weights stand key by key, one for each state: 3 key times and 2 states need 6
            // weights.
            if (states == 0 || model_.weights.size() != model_.times.size() * states)
                return fail(error, "the animation has not one weight per key time and state");
            for (size_t i = 0; i < model_.times.size(); ++i) {
                // The comparison is strict, so a repeated time is refused. add_animation relies on
                // this order when it takes the first and last times as bounds.
                if (!std::isfinite(model_.times[i]) || model_.times[i] < 0 ||
                    (i > 0 && !(model_.times[i] > model_.times[i - 1])))
                    return fail(error, "the animation times do not increase from 0");
            }
            for (float w : model_.weights)
                if (!std::isfinite(w)) return fail(error, "an animation weight is not a finite number");
        }
        return true;
    }

    static bool fail(std::string* error, const char* text) {
        *error = text;
        return false;
    }

    // Starts each block at a multiple of four, which suits the float and 32-bit data, and returns
    // that start. After 10 bytes, two zeros are added and the block begins at 12. The returned
    // offset must be used, not the size before the call.
    size_t add_bytes(const void* data, size_t size) {
        while (bin_.size() % 4 != 0) bin_.push_back(0);
        const size_t at = bin_.size();
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        bin_.insert(bin_.end(), bytes, bytes + size);
        return at;
    }

    int add_view(size_t offset, size_t length, int stride, int target) {
        views_.push_back(View{offset, length, stride, target});
        return static_cast<int>(views_.size() - 1);
    }

    int add_accessor(Accessor a) {
        accessors_.push_back(std::move(a));
        return static_cast<int>(accessors_.size() - 1);
    }

    void lay_out_vertices() {
        const size_t n = surface_.vertex_count();
        position_view_ = add_view(add_bytes(surface_.positions.data(), n * 12), n * 12, 12, kArrayBuffer);
        // Four bytes for three components: the fourth stays 0 and keeps each normal at a multiple
        // of four, as the stride of 4 says. Components from -1 to 1 become -127 to 127.
        std::vector<int8_t> normals(n * 4, 0);
        const std::vector<float> unit = vertex_normals(surface_.positions, surface_.triangles);
        for (size_t v = 0; v < n; ++v)
            for (int k = 0; k < 3; ++k) normals[v * 4 + k] = static_cast<int8_t>(std::lround(unit[v * 3 + k] * 127.0f));
        normal_view_ = add_view(add_bytes(normals.data(), n * 4), n * 4, 4, kArrayBuffer);
        if (model_.levels) {
            std::vector<uint16_t> uv(n * 2);
            const double entries = model_.palette_size;
            for (size_t v = 0; v < n; ++v) {
                double level = (*model_.levels)[v];
                // A value that is not finite takes the first colour, and values outside 0..1 take
                // the nearest end.
                level = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
                // From the first colour's centre to the last one's, as a lookup of the map would.
                const double u = (0.5 + level * (entries - 1)) / entries;
                // With 256 colours, level 0 gives u = 0.5 / 256, stored as 128, and level 1 gives
                // 255.5 / 256, stored as 65407. Neither end reaches the image's edge.
                uv[v * 2] = static_cast<uint16_t>(std::lround(u * 65535.0));
                // Half the height, so the lookup stays in the middle of the strip.
                uv[v * 2 + 1] = 32768;
            }
            uv_view_ = add_view(add_bytes(uv.data(), n * 4), n * 4, 4, kArrayBuffer);
        }
        for (const auto& moves : surface_.moves) {
            move_views_.push_back(add_view(add_bytes(moves.data(), n * 12), n * 12, 12, kArrayBuffer));
            const std::vector<float> bent = vertex_normals(surface_.positions, surface_.triangles, &moves);
            std::vector<float> turn(n * 3);
            // A morph target holds differences, not new normals: from (0, 0, 1) to (0, 0.6, 0.8)
            // it stores (0, 0.6, -0.2). At weight 1 the sum is the normal of the displaced shape.
            // Floats are used because a difference can reach 2 in size, beyond a normalized byte.
            for (size_t i = 0; i < n * 3; ++i) turn[i] = bent[i] - unit[i];
            normal_move_views_.push_back(add_view(add_bytes(turn.data(), n * 12), n * 12, 12, kArrayBuffer));
        }
    }

    // glTF requires these bounds for positions, and for the position displacements of morph
    // targets. They cover the whole window lo..hi, including vertices the primitive does not use,
    // because the accessor covers those as well.
    std::string float_bounds(const std::vector<float>& data, uint32_t lo, uint32_t hi) const {
        float least[3], most[3];
        for (int k = 0; k < 3; ++k) least[k] = most[k] = data[lo * 3 + k];
        for (size_t v = lo; v <= hi; ++v)
            for (int k = 0; k < 3; ++k) {
                least[k] = std::min(least[k], data[v * 3 + k]);
                most[k] = std::max(most[k], data[v * 3 + k]);
            }
        Json j;
        j.raw(",\"min\":[");
        for (int k = 0; k < 3; ++k) j.raw(k ? "," : "").number(least[k]);
        j.raw("],\"max\":[");
        for (int k = 0; k < 3; ++k) j.raw(k ? "," : "").number(most[k]);
        j.raw("]");
        return j.text();
    }

    // The attributes and targets of a primitive over vertices lo..hi, shared by runs with that
    // window; lines take no colour-map coordinate, as their material has no texture.
    const std::pair<std::string, std::string>& window(uint32_t lo, uint32_t hi, bool coloured) {
        // Accessors are added on the first request for a window alone; later runs with the same
        // key get the same text and so the same accessors. The returned reference stays valid
        // while more windows are added, since a map does not move its entries.
        const auto key = std::make_tuple(lo, hi, coloured);
        auto found = windows_.find(key);
        if (found != windows_.end()) return found->second;
        const size_t count = static_cast<size_t>(hi - lo) + 1;
        Json attributes;
        attributes.raw("{\"POSITION\":")
            .integer(static_cast<size_t>(add_accessor(
                {position_view_, lo * 12u, kFloat, false, count, "VEC3", float_bounds(surface_.positions, lo, hi)})))
            .raw(",\"NORMAL\":")
            .integer(static_cast<size_t>(add_accessor({normal_view_, lo * 4u, kByte, true, count, "VEC3", ""})));
        if (coloured)
            attributes.raw(",\"TEXCOORD_0\":")
                .integer(static_cast<size_t>(
                    add_accessor({uv_view_, lo * 4u, kUnsignedShort, true, count, "VEC2", ""})));
        attributes.raw("}");
        Json targets;
        targets.raw("[");
        // Two accessors for each state, in the order of surface_.moves. The weights and the target
        // names follow the same order, so changing it here alone would give states the wrong
        // names.
        for (size_t s = 0; s < surface_.moves.size(); ++s) {
            const int move = add_accessor(
                {move_views_[s], lo * 12u, kFloat, false, count, "VEC3", float_bounds(surface_.moves[s], lo, hi)});
            const int turn = add_accessor({normal_move_views_[s], lo * 12u, kFloat, false, count, "VEC3", ""});
            targets.raw(s ? "," : "").raw("{\"POSITION\":").integer(static_cast<size_t>(move));
            targets.raw(",\"NORMAL\":").integer(static_cast<size_t>(turn)).raw("}");
        }
        targets.raw("]");
        return windows_.emplace(key, std::make_pair(attributes.text(), targets.text())).first->second;
    }

    void add_primitives(const std::vector<uint32_t>& indices, size_t per, int mode, int material,
                        std::vector<std::string>* primitives) {
        // One view holds the indices of all the runs, and each run has its own accessor into it.
        // An empty list adds nothing, so no empty view is written.
        const std::vector<Run> runs = cut_runs(indices, per);
        if (runs.empty()) return;
        std::vector<uint8_t> data;
        std::vector<size_t> offsets;
        for (const Run& run : runs) {
            while (data.size() % 4 != 0) data.push_back(0);
            // Taken after the padding, so each run starts at a multiple of four: 9 short indices
            // fill 18 bytes, and the next run begins at 20.
            offsets.push_back(data.size());
            for (size_t i = run.first * per; i < (run.first + run.count) * per; ++i) {
                // The attribute accessors start at vertex run.lo, so vertex 70000 in a run with lo
                // 65000 is written as 5000.
                const uint32_t local = indices[i] - run.lo;
                if (run.wide) {
                    const uint8_t* b = reinterpret_cast<const uint8_t*>(&local);
                    data.insert(data.end(), b, b + 4);
                } else {
                    const uint16_t short_local = static_cast<uint16_t>(local);
                    const uint8_t* b = reinterpret_cast<const uint8_t*>(&short_local);
                    data.insert(data.end(), b, b + 2);
                }
            }
        }
        const int view = add_view(add_bytes(data.data(), data.size()), data.size(), 0, kElementArrayBuffer);
        for (size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[r];
            const int index = add_accessor({view, offsets[r], run.wide ? kUnsignedInt : kUnsignedShort, false,
                                            run.count * per, "SCALAR", ""});
            // Material 0 is the faces' and 1 the edges'. Without levels there is no coordinate
            // view, so faces must not ask for one either.
            const auto& attributes = window(run.lo, run.hi, model_.levels != nullptr && material == 0);
            primitives->push_back(primitive(attributes, index, material, mode));
        }
    }

    // The edges as long line strips over 16-bit windows, and what is left as separate lines.
    void add_edges(std::vector<std::string>* primitives) {
        // walk holds the vertices of all trails one behind the other. The long ones are cut into
        // pieces of walk that become strips; edges that do not pay or do not fit are gathered in
        // loose as vertex pairs and drawn in one go at the end.
        std::vector<uint32_t> walk, loose;
        std::vector<size_t> starts;
        line_trails(surface_.edges, surface_.vertex_count(), &walk, &starts);
        struct Piece {
            size_t first, count;
            // The start of the window, not the lowest vertex of the piece; indices are written
            // relative to it.
            uint32_t lo;
        };
        std::vector<Piece> pieces;
        // Rounds down to a multiple of 32768: 40000 gives 32768, and the window then reaches up to
        // 98302. Fixed starts let many strips use one set of accessors, where starts at their own
        // lowest vertices would mostly differ.
        auto window_of = [](uint32_t least) { return least / kWindowStep * kWindowStep; };
        // Trail t lies between starts[t] and starts[t + 1], so the last entry closes the last
        // trail. A trail of n vertices has n - 1 edges.
        for (size_t t = 0; t + 1 < starts.size(); ++t) {
            const size_t begin = starts[t], end = starts[t + 1];
            if (end - begin - 1 < kShortTrail) {
                for (size_t i = begin; i + 1 < end; ++i) loose.insert(loose.end(), {walk[i], walk[i + 1]});
                continue;
            }
            size_t from = begin;
            uint32_t least = walk[begin], most = walk[begin];
            // Runs one step past the last vertex, so that the piece still open at the end of the
            // trail is closed by the same code.
            for (size_t i = begin + 1; i <= end; ++i) {
                const bool last = i == end;
                if (!last) {
                    const uint32_t l = std::min(least, walk[i]), m = std::max(most, walk[i]);
                    // The window follows the lowest vertex, so a low vertex can end a piece as
                    // well as a high one. With least 40000 and most 90000, vertex 20000 would move
                    // the window to 0..65534 and leave 90000 outside.
                    if (m <= window_of(l) + kShortSpan) {
                        least = l, most = m;
                        continue;
                    }
                }
                // The piece from..i-1 ends here; the next starts at its last vertex.
                if (i - from >= 2) pieces.push_back({from, i - from, window_of(least)});
                if (last) break;
                // The pieces share this vertex; starting at i would lose the edge between walk[i -
                // 1] and walk[i].
                from = i - 1;
                least = std::min(walk[i - 1], walk[i]);
                most = std::max(walk[i - 1], walk[i]);
                // Windows start at multiples of 32768, so a pair up to 32767 apart fits, while a
                // wider one may not: 32767 and 65535 fail, because the window from 0 ends at
                // 65534.
                if (most > window_of(least) + kShortSpan) {
                    // Two neighbours too far apart for any 16-bit window: a line of their own.
                    loose.insert(loose.end(), {walk[i - 1], walk[i]});
                    // The edge is in loose now, so the next piece starts at its far end and does
                    // not draw it again.
                    from = i;
                    least = most = walk[i];
                }
            }
        }
        if (!pieces.empty()) {
            std::vector<uint16_t> data;
            std::vector<size_t> offsets;
            for (const Piece& p : pieces) {
                // Two-byte units here: an even count puts the piece at a multiple of four bytes.
                // After 129 indices a zero is added, and the next piece starts at byte 260.
                if (data.size() % 2 != 0) data.push_back(0);
                offsets.push_back(data.size() * 2);
                for (size_t i = p.first; i < p.first + p.count; ++i) data.push_back(static_cast<uint16_t>(walk[i] - p.lo));
            }
            const size_t bytes = data.size() * 2;
            const int view = add_view(add_bytes(data.data(), bytes), bytes, 0, kElementArrayBuffer);
            const uint32_t top = static_cast<uint32_t>(surface_.vertex_count() - 1);
            for (size_t k = 0; k < pieces.size(); ++k) {
                const int index = add_accessor({view, offsets[k], kUnsignedShort, false, pieces[k].count, "SCALAR", ""});
                // The window ends at the last vertex at the latest, so its accessors stay within
                // the data: with 100000 vertices, a start of 65536 gives 65536..99999.
                const auto& attributes = window(pieces[k].lo, std::min(top, pieces[k].lo + kShortSpan), false);
                primitives->push_back(primitive(attributes, index, 1, kLineStrip));
            }
        }
        // Loose lines go through cut_runs, whose runs start at their own lowest vertex, so pairs
        // that missed the fixed windows may still get 16-bit indices.
        add_primitives(loose, 2, kLines, 1, primitives);
    }

    std::string primitive(const std::pair<std::string, std::string>& attributes, int index, int material, int mode) const {
        Json p;
        p.raw("{\"attributes\":").raw(attributes.first).raw(",\"indices\":").integer(static_cast<size_t>(index));
        p.raw(",\"material\":").integer(static_cast<size_t>(material)).raw(",\"mode\":").integer(static_cast<size_t>(mode));
        // Edges get the targets as well as faces: glTF wants the same number of targets in all
        // primitives of a mesh, and the lines must move with the surface. Without states the key
        // is left out, as an empty list is not allowed.
        if (!surface_.moves.empty()) p.raw(",\"targets\":").raw(attributes.second);
        p.raw("}");
        return p.text();
    }

    void add_image() {
        const std::vector<uint8_t> png = png_strip(model_.palette, model_.palette_size);
        // No stride and no target, since the PNG bytes are neither vertices nor indices. The index
        // is kept for document, which names this view as the image's source.
        image_view_ = add_view(add_bytes(png.data(), png.size()), png.size(), 0, 0);
    }

    std::string add_animation() {
        if (model_.times.empty()) return "";
        const size_t keys = model_.times.size();
        const int time_view = add_view(add_bytes(model_.times.data(), keys * 4), keys * 4, 0, 0);
        const size_t weights = model_.weights.size();
        const int weight_view = add_view(add_bytes(model_.weights.data(), weights * 4), weights * 4, 0, 0);
        Json bounds;
        // glTF requires bounds for the key times. They increase, so the first is the least and the
        // last the greatest.
        bounds.raw(",\"min\":[").number(model_.times.front()).raw("],\"max\":[").number(model_.times.back()).raw("]");
        const int input = add_accessor({time_view, 0, kFloat, false, keys, "SCALAR", bounds.text()});
        // Counts single weights, not keys: 3 keys and 2 states give 3 for the input and 6 for the
        // output.
        const int output = add_accessor({weight_view, 0, kFloat, false, weights, "SCALAR", ""});
        Json a;
        a.raw("[{\"name\":\"motion\",\"samplers\":[{\"input\":").integer(static_cast<size_t>(input));
        a.raw(",\"output\":").integer(static_cast<size_t>(output)).raw(",\"interpolation\":\"LINEAR\"}]");
        a.raw(",\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"weights\"}}]}]");
        return a.text();
    }

    // Writes the JSON from what the earlier steps gathered and adds no data itself. The scene,
    // mesh, node and material numbers in the text are fixed, so the arrays must keep their order.
    std::string document(const std::vector<std::string>& primitives, const std::string& animation) const {
        const GltfFacts& f = model_.facts;
        const size_t states = surface_.moves.size();
        Json j;
        j.raw("{\"asset\":{\"version\":\"2.0\",\"generator\":").string(model_.generator).raw("}");
        j.raw(",\"extensionsUsed\":[\"KHR_mesh_quantization\",\"KHR_materials_unlit\"]");
        j.raw(",\"extensionsRequired\":[\"KHR_mesh_quantization\"]");
        j.raw(",\"scene\":0,\"scenes\":[{\"nodes\":[0],\"extras\":{\"title\":").string(f.title);
        j.raw(",\"quantity\":").string(f.quantity).raw(",\"unit\":").string(f.unit);
        j.raw(",\"range\":[").number(f.range[0]).raw(",").number(f.range[1]).raw("]");
        j.raw(",\"diverging\":").raw(f.diverging ? "true" : "false");
        if (!model_.state_names.empty()) {
            j.raw(",\"states\":[");
            for (size_t s = 0; s < states; ++s) j.raw(s ? "," : "").string(model_.state_names[s]);
            j.raw("]");
        }
        if (f.amplifications.size() == states) {
            j.raw(",\"amplifications\":[");
            for (size_t s = 0; s < states; ++s) j.raw(s ? "," : "").number(f.amplifications[s]);
            j.raw("]");
        }
        j.raw(",\"amplification\":").number(f.amplification).raw(",\"motion\":").string(f.motion);
        j.raw(",\"cycle\":").number(f.cycle).raw(",\"faces\":").integer(static_cast<size_t>(surface_.faces)).raw("}}]");
        j.raw(",\"nodes\":[{\"name\":\"model\",\"mesh\":0");
        // Left out when zero, which is the default. The full double is printed, so the node can
        // hold a position finer than the vertices' single precision.
        if (model_.origin[0] != 0 || model_.origin[1] != 0 || model_.origin[2] != 0) {
            j.raw(",\"translation\":[").number(model_.origin[0]).raw(",").number(model_.origin[1]);
            j.raw(",").number(model_.origin[2]).raw("]");
        }
        j.raw("}]");
        j.raw(",\"meshes\":[{\"name\":\"model\",\"primitives\":[");
        for (size_t i = 0; i < primitives.size(); ++i) j.raw(i ? "," : "").raw(primitives[i]);
        j.raw("]");
        if (states > 0) {
            j.raw(",\"weights\":[");
            // One zero for each state, so a viewer that does not play the animation shows the
            // undeformed shape.
            for (size_t s = 0; s < states; ++s) j.raw(s ? ",0" : "0");
            j.raw("],\"extras\":{\"targetNames\":[");
            for (size_t s = 0; s < states; ++s)
                j.raw(s ? "," : "").string(model_.state_names.empty() ? "state " + std::to_string(s + 1)
                                                                      : model_.state_names[s]);
            j.raw("]}");
        }
        j.raw("}]");
        // The order gives the material numbers used by add_primitives and add_edges: faces 0,
        // edges 1. The edges are unlit, so they stay dark whatever the light; the plain factors
        // serve viewers without that extension.
        j.raw(",\"materials\":[{\"name\":\"faces\",\"doubleSided\":true,\"pbrMetallicRoughness\":{");
        if (model_.levels) j.raw("\"baseColorTexture\":{\"index\":0},");
        else j.raw("\"baseColorFactor\":[0.6,0.6,0.6,1],");
        j.raw("\"metallicFactor\":0,\"roughnessFactor\":0.8}}");
        j.raw(",{\"name\":\"edges\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.006,0.006,0.006,1],");
        j.raw("\"metallicFactor\":0,\"roughnessFactor\":1},\"extensions\":{\"KHR_materials_unlit\":{}}}]");
        if (model_.levels) {
            j.raw(",\"textures\":[{\"sampler\":0,\"source\":0}],\"images\":[{\"name\":\"colour map\",\"bufferView\":");
            j.integer(static_cast<size_t>(image_view_)).raw(",\"mimeType\":\"image/png\"}]");
            j.raw(",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9729,\"wrapS\":33071,\"wrapT\":33071}]");
        }
        if (!animation.empty()) j.raw(",\"animations\":").raw(animation);
        j.raw(",\"accessors\":[");
        for (size_t i = 0; i < accessors_.size(); ++i) {
            const Accessor& a = accessors_[i];
            j.raw(i ? "," : "").raw("{\"bufferView\":").integer(static_cast<size_t>(a.view));
            // Zero is the default offset, so it is left out, as are a zero stride and target in
            // the views below.
            if (a.offset) j.raw(",\"byteOffset\":").integer(a.offset);
            j.raw(",\"componentType\":").integer(static_cast<size_t>(a.component));
            if (a.normalized) j.raw(",\"normalized\":true");
            j.raw(",\"count\":").integer(a.count).raw(",\"type\":\"").raw(a.type).raw("\"").raw(a.bounds).raw("}");
        }
        j.raw("],\"bufferViews\":[");
        for (size_t i = 0; i < views_.size(); ++i) {
            const View& v = views_[i];
            j.raw(i ? "," : "").raw("{\"buffer\":0");
            if (v.offset) j.raw(",\"byteOffset\":").integer(v.offset);
            j.raw(",\"byteLength\":").integer(v.length);
            if (v.stride) j.raw(",\"byteStride\":").integer(static_cast<size_t>(v.stride));
            if (v.target) j.raw(",\"target\":").integer(static_cast<size_t>(v.target));
            j.raw("}");
        }
        j.raw("],\"buffers\":[{\"byteLength\":").integer(bin_.size()).raw("}]}");
        return j.text();
    }

    // The JSON is a copy so that it can be padded here, with spaces, which JSON allows at its end.
    // bin_ was padded with zeros in write, because its length was already stated.
    bool assemble(std::string json, std::vector<uint8_t>* out, std::string* error) {
        while (json.size() % 4 != 0) json += ' ';
        // The file header takes 12 bytes and each of the two chunk headers 8: with 1000 bytes of
        // JSON and 2000 of data the total is 3028. It is counted in 64 bits so that the limit test
        // sees the true sum, and out is not touched when the test fails.
        const uint64_t total = 12 + 8 + static_cast<uint64_t>(json.size()) + 8 + bin_.size();
        if (total > 0xffffffffu) return fail(error, "the model needs more than the 4 GiB a .glb file holds");
        out->clear();
        out->reserve(static_cast<size_t>(total));
        auto put32 = [&](uint32_t v) {
            // Lowest byte first, whatever the machine's order, so 0x46546c67 comes out as 67 6c 54
            // 46, the letters glTF.
            for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
        };
        put32(0x46546c67);  // "glTF"
        put32(2);
        put32(static_cast<uint32_t>(total));
        put32(static_cast<uint32_t>(json.size()));
        put32(0x4e4f534a);  // "JSON"
        out->insert(out->end(), json.begin(), json.end());
        put32(static_cast<uint32_t>(bin_.size()));
        put32(0x004e4942);  // "BIN\0"
        out->insert(out->end(), bin_.begin(), bin_.end());
        return true;
    }

    const GltfModel& model_;
    const IndexedSurface& surface_;
    std::vector<uint8_t> bin_;
    std::vector<View> views_;
    std::vector<Accessor> accessors_;
    std::map<std::tuple<uint32_t, uint32_t, bool>, std::pair<std::string, std::string>> windows_;
    int position_view_ = -1, normal_view_ = -1, uv_view_ = -1, image_view_ = -1;
    std::vector<int> move_views_, normal_move_views_;
};

}  // namespace

bool write_glb(const GltfModel& model, std::vector<uint8_t>* out, std::string* error) {
    // Tested before the Writer is made, because its constructor already dereferences the surface.
    if (model.surface == nullptr) {
        *error = "no model";
        return false;
    }
    return Writer(model).write(out, error);
}
