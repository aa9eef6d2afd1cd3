// The fast reader's entities. Anything the library path would take differently (blocks,
// thickness, solids, damage, unusual number forms) hands the file to the library instead.
#include "fast_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <sys/stat.h>

#include "dxf_pairs.h"

namespace {

// One pair of an entity, its value taken once as its code's type: a real or an integer code
// holds the number, any other code the index of its text among the entity's texts.
struct Pair {
    int code = -1;
    uint32_t text = 0;
    double real = 0;
    long whole = 0;
};

// One entity: its type and its pairs up to the next code 0. The storage is kept from entity to
// entity, so reading allocates only while entities grow; pairs hold no strings, as a MESH
// holds hundreds of thousands.
class Entity {
public:
    std::string type;
    size_t size() const { return used_; }
    const Pair& operator[](size_t i) const { return store_[i]; }
    const Pair* begin() const { return store_.data(); }
    const Pair* end() const { return store_.data() + used_; }
    const std::string& text(const Pair& p) const { return texts_[p.text]; }
    void clear() { used_ = texts_used_ = 0; }
    // Makes room for pairs without moving them later; untouched room costs no memory.
    void reserve(size_t pairs) { store_.reserve(pairs); }
    // Adds a pair; returns false when its value is not of the plain form its code's type takes.
    bool add(int code, const std::string& value);

private:
    std::vector<Pair> store_;
    std::vector<std::string> texts_;
    size_t used_ = 0;
    size_t texts_used_ = 0;
};

bool Entity::add(int code, const std::string& value) {
    if (used_ == store_.size()) store_.emplace_back();
    Pair& p = store_[used_];
    p.code = code;
    if (!typed_value(code, value, &p.real, &p.whole)) return false;
    if (value_type(code) == ValueType::Text) {
        if (texts_used_ == texts_.size()) texts_.emplace_back();
        texts_[texts_used_].assign(value);
        p.text = static_cast<uint32_t>(texts_used_++);
    }
    ++used_;
    return true;
}

struct Point {
    double v[3] = {0, 0, 0};
};

class NotTaken {
public:
    explicit NotTaken(std::string reason) : reason(std::move(reason)) {}
    std::string reason;
};

// Entities of the ENTITIES section, one at a time; the reader's current pair is the code 0
// that begins the next entity.
class EntityStream {
public:
    explicit EntityStream(DxfPairs& pairs) : pairs_(pairs) {}
    // Reads the next entity of the section; returns false at its ENDSEC.
    bool next(Entity* entity);

private:
    void advance();
    DxfPairs& pairs_;
    bool primed_ = false;
};

void EntityStream::advance() {
    do {
        if (!pairs_.next()) throw NotTaken("the file ends inside its ENTITIES section");
    } while (pairs_.code() == 999);
}

bool EntityStream::next(Entity* entity) {
    if (!primed_) {
        advance();
        primed_ = true;
    }
    if (pairs_.code() != 0) throw NotTaken("an entity does not begin with code 0");
    entity->type = trimmed(pairs_.value());
    entity->clear();
    if (entity->type == "ENDSEC") return false;
    for (;;) {
        advance();
        if (pairs_.code() == 0) return true;
        if (!entity->add(pairs_.code(), pairs_.value())) throw NotTaken("a value the library must read");
    }
}

// The values of a real and an integer code, checked plain and finite when read.
double number(const Pair& p) { return p.real; }

long integer(const Pair& p) { return p.whole; }

bool in_paper_space(const Entity& e) {
    for (const Pair& p : e) {
        if (p.code == 67) return integer(p) != 0;
    }
    return false;
}

bool has_thickness(const Entity& e) {
    for (const Pair& p : e) {
        if (p.code == 39 && number(p) != 0) return true;
    }
    return false;
}

long integer_of(const Entity& e, int code, long fallback) {
    for (const Pair& p : e) {
        if (p.code == code) return integer(p);
    }
    return fallback;
}

// Reads the point of codes base, base + 10, base + 20 (z optional) starting at pairs[i]; the
// codes must follow one another, as the library reads them.
Point point_at(const Entity& e, size_t* i, int base) {
    Point pt;
    pt.v[0] = number(e[*i]);
    if (*i + 1 >= e.size() || e[*i + 1].code != base + 10) throw NotTaken("a point without its y");
    pt.v[1] = number(e[*i + 1]);
    *i += 1;
    if (*i + 1 < e.size() && e[*i + 1].code == base + 20) {
        pt.v[2] = number(e[*i + 1]);
        *i += 1;
    }
    return pt;
}

void add_face(FastFaces* faces, int count, const Point (&corners)[4]) {
    for (const Point& c : corners) faces->corners.insert(faces->corners.end(), c.v, c.v + 3);
    faces->counts.push_back(static_cast<unsigned char>(count));
}

// As the library's polygon rule: three or four corners as they are, more as a fan of triangles
// about the first, fewer counted and left out.
void add_polygon(FastFaces* faces, const std::vector<Point>& corners, bool mesh_face) {
    const size_t n = corners.size();
    if (n < 3) {
        ++faces->short_faces;
        return;
    }
    if (n <= 4) {
        const Point four[4] = {corners[0], corners[1], corners[2], corners[n == 4 ? 3 : 2]};
        add_face(faces, static_cast<int>(n), four);
        return;
    }
    if (mesh_face) ++faces->split_faces;
    for (size_t k = 1; k + 1 < n; ++k) {
        const Point triangle[4] = {corners[0], corners[k], corners[k + 1], corners[k + 1]};
        add_face(faces, 3, triangle);
    }
}

void take_3dface(const Entity& e, FastFaces* faces) {
    Point corners[4];
    bool seen[4] = {false, false, false, false};
    for (size_t i = 0; i < e.size(); ++i) {
        const int code = e[i].code;
        if (code >= 10 && code <= 13) {
            const int k = code - 10;
            if (seen[k]) throw NotTaken("a 3DFACE corner given twice");
            seen[k] = true;
            corners[k] = point_at(e, &i, code);
        } else if ((code >= 20 && code <= 23) || (code >= 30 && code <= 33)) {
            throw NotTaken("a 3DFACE coordinate out of its place");
        }
    }
    if (!seen[3]) corners[3] = corners[2];
    const bool triangle = corners[3].v[0] == corners[2].v[0] && corners[3].v[1] == corners[2].v[1] &&
                          corners[3].v[2] == corners[2].v[2];
    add_face(faces, triangle ? 3 : 4, corners);
}

// A VERTEX of a polyline: its location, flags and face indices.
struct Vertex {
    Point location;
    long flags = 0;
    long index[4] = {0, 0, 0, 0};
};

Vertex vertex_of(const Entity& e) {
    Vertex v;
    bool located = false;
    for (size_t i = 0; i < e.size(); ++i) {
        const int code = e[i].code;
        if (code == 10) {
            if (located) throw NotTaken("a VERTEX located twice");
            located = true;
            v.location = point_at(e, &i, 10);
        } else if (code == 20 || code == 30) {
            throw NotTaken("a VERTEX coordinate out of its place");
        } else if (code == 70) {
            v.flags = integer(e[i]);
        } else if (code >= 71 && code <= 74) {
            v.index[code - 71] = integer(e[i]);
        }
    }
    return v;
}

void take_polyface(const std::vector<Vertex>& vertices, FastFaces* faces) {
    std::vector<Point> locations;
    for (const Vertex& v : vertices) {
        if ((v.flags & 192) == 192) locations.push_back(v.location);
    }
    std::vector<Point> corners;
    for (const Vertex& v : vertices) {
        if ((v.flags & 192) == 192) continue;
        corners.clear();
        for (long index : v.index) {
            if (index == 0) continue;
            const long k = std::labs(index) - 1;
            if (k >= static_cast<long>(locations.size())) throw NotTaken("a POLYFACE index out of range");
            corners.push_back(locations[k]);
        }
        add_polygon(faces, corners, false);
    }
}

void take_polymesh(const Entity& e, long flags, const std::vector<Vertex>& vertices, FastFaces* faces) {
    const long m = integer_of(e, 71, 0);
    const long n = integer_of(e, 72, 0);
    if (m < 1 || n < 1 || static_cast<long>(vertices.size()) < m * n) throw NotTaken("a polygon mesh short of vertices");
    const long m_range = (flags & 1) ? m : m - 1;
    const long n_range = (flags & 32) ? n : n - 1;
    for (long i = 0; i < m_range; ++i) {
        for (long j = 0; j < n_range; ++j) {
            const long ni = (i + 1) % m;
            const long nj = (j + 1) % n;
            const Point quad[4] = {vertices[i * n + j].location, vertices[ni * n + j].location,
                                   vertices[ni * n + nj].location, vertices[i * n + nj].location};
            add_face(faces, 4, quad);
        }
    }
}

void take_polyline(const Entity& e, EntityStream& stream, FastFaces* faces) {
    std::vector<Vertex> vertices;
    Entity part;
    for (;;) {
        if (!stream.next(&part)) throw NotTaken("a POLYLINE without SEQEND");
        if (part.type == "SEQEND") break;
        if (part.type != "VERTEX") throw NotTaken("a POLYLINE with a " + part.type + " among its vertices");
        vertices.push_back(vertex_of(part));
    }
    if (in_paper_space(e)) return;
    const long flags = integer_of(e, 70, 0);
    if (flags & 64) {
        take_polyface(vertices, faces);
    } else if (flags & 16) {
        take_polymesh(e, flags, vertices, faces);
    } else if (!(flags & 8) && has_thickness(e)) {
        throw NotTaken("a 2D POLYLINE with a thickness");
    }
}

// MESH: after its subclass marker, 92 and the vertices, 93 and the face list of 90 values, each
// face its corner count and its vertex indices.
void take_mesh(const Entity& e, FastFaces* faces) {
    std::vector<Point> vertices;
    std::vector<long> list;
    bool in_mesh = false, have_vertices = false, have_faces = false;
    for (size_t i = 0; i < e.size(); ++i) {
        const Pair& p = e[i];
        if (p.code == 100) in_mesh = trimmed(e.text(p)) == "AcDbSubDMesh";
        if (!in_mesh) continue;
        if (p.code == 92 && !have_vertices) {
            have_vertices = true;
            const long count = integer(p);
            if (count > 0 && static_cast<size_t>(count) <= e.size()) vertices.reserve(count);
            for (long k = 0; k < count; ++k) {
                if (i + 1 >= e.size() || e[i + 1].code != 10) throw NotTaken("a MESH short of vertices");
                ++i;
                vertices.push_back(point_at(e, &i, 10));
            }
        } else if (p.code == 93 && !have_faces) {
            have_faces = true;
            const long size = integer(p);
            if (size > 0 && static_cast<size_t>(size) <= e.size()) {
                list.reserve(size);
                faces->corners.reserve(faces->corners.size() + 12 * (size / 4 + 1));
                faces->counts.reserve(faces->counts.size() + size / 4 + 1);
            }
            for (long k = 0; k < size; ++k) {
                if (i + 1 >= e.size() || e[i + 1].code != 90) throw NotTaken("a MESH face list cut short");
                list.push_back(integer(e[++i]));
            }
        }
    }
    if (!have_vertices || !have_faces) throw NotTaken("a MESH without its vertices or faces");
    std::vector<Point> corners;
    for (size_t k = 0; k < list.size();) {
        const long count = list[k++];
        if (count < 0 || k + count > list.size()) throw NotTaken("a MESH face list out of step");
        corners.clear();
        for (long c = 0; c < count; ++c) {
            const long index = list[k++];
            if (index < 0 || index >= static_cast<long>(vertices.size())) throw NotTaken("a MESH index out of range");
            corners.push_back(vertices[index]);
        }
        add_polygon(faces, corners, true);
    }
}

bool library_kind(const std::string& type) {
    static const char* const kinds[] = {"INSERT", "SOLID", "TRACE", "REGION", "3DSOLID", "BODY", "SURFACE",
                                        "EXTRUDEDSURFACE", "LOFTEDSURFACE", "REVOLVEDSURFACE",
                                        "SWEPTSURFACE", "PLANESURFACE", "NURBSURFACE", "VERTEX", "SEQEND"};
    for (const char* kind : kinds) {
        if (type == kind) return true;
    }
    return false;
}

bool outline_kind(const std::string& type) {
    return type == "LINE" || type == "LWPOLYLINE" || type == "CIRCLE" || type == "ARC";
}

void read_entities(DxfPairs& pairs, size_t most_pairs, FastFaces* faces) {
    EntityStream stream(pairs);
    Entity e;
    e.reserve(most_pairs);
    while (stream.next(&e)) {
        if (e.type == "POLYLINE") {
            take_polyline(e, stream, faces);
            continue;
        }
        if (library_kind(e.type)) throw NotTaken("a " + e.type + " entity");
        if (outline_kind(e.type) && has_thickness(e)) throw NotTaken("a " + e.type + " with a thickness");
        if (e.type != "3DFACE" && e.type != "MESH") continue;
        if (in_paper_space(e)) continue;
        if (e.type == "3DFACE") {
            take_3dface(e, faces);
        } else {
            take_mesh(e, faces);
        }
    }
}

// Reads the next pair that is not a comment; false at the end of the input.
bool next_pair(DxfPairs& pairs) {
    while (pairs.next()) {
        if (pairs.code() == 999) continue;
        if (!plain_typed_value(pairs.code(), pairs.value())) throw NotTaken("a value the library must read");
        return true;
    }
    return false;
}

void read_sections(DxfPairs& pairs, size_t most_pairs, FastFaces* faces) {
    bool entities = false;
    for (;;) {
        if (!next_pair(pairs)) throw NotTaken("the file ends before EOF");
        const std::string word = trimmed(pairs.value());
        if (pairs.code() != 0) throw NotTaken("a pair outside a section");
        if (word == "EOF") break;
        if (word != "SECTION") throw NotTaken("a " + word + " outside a section");
        if (!next_pair(pairs) || pairs.code() != 2) throw NotTaken("a section without its name");
        const std::string name = trimmed(pairs.value());
        if (name == "ENTITIES") {
            if (entities) throw NotTaken("a second ENTITIES section");
            entities = true;
            read_entities(pairs, most_pairs, faces);
            continue;
        }
        for (;;) {
            if (!next_pair(pairs)) throw NotTaken("the file ends inside its " + name + " section");
            if (pairs.code() == 0 && trimmed(pairs.value()) == "ENDSEC") break;
        }
    }
    if (!entities) throw NotTaken("no ENTITIES section");
}

// Returns the most pairs a stream can hold (a pair takes four bytes at least), for a regular
// file, up to a room of 800 MB; else none.
size_t most_pairs(FILE* in) {
    struct stat file;
    if (fstat(fileno(in), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < 0) return 0;
    return std::min(static_cast<size_t>(file.st_size) / 4, size_t{1} << 25);
}

}  // namespace

FastOutcome read_fast_faces(FILE* in, FastFaces* faces) {
    FastOutcome outcome;
    *faces = FastFaces();
    DxfPairs pairs(in);
    try {
        read_sections(pairs, most_pairs(in), faces);
        if (faces->size() == 0) throw NotTaken("no faces");
        outcome.status = FastStatus::Taken;
    } catch (const NotTaken& not_taken) {
        outcome.status = std::ferror(in) ? FastStatus::ReadError : FastStatus::NotTaken;
        outcome.reason = pairs.malformed() ? "a code line that is not a number" : not_taken.reason;
        *faces = FastFaces();
    }
    return outcome;
}
