// The plain look in batches. A GL_POLYGON face reaches the rasteriser as the fan (1, 2, 0),
// (2, 3, 0) with the inner edge flagged off and corner 0 last, so flat shading gives every
// outline edge corner 0's colour. Sending those triangles ourselves, with edge flags, under a
// polygon mode of line on one side and fill on the other, lets one draw hold the outlines and
// fills of many faces in Draw's order: the outline triangles keep their winding, the fill
// triangles are sent reversed, which the rasteriser turns back into the same vertex order.
// Colours come per vertex through colour material, which lights them as the material does.
// A face goes this way only when its corners lie well inside the view volume (clipping would
// cut the reversed triangles differently) and both triangles face the same way by a clear
// margin (the facing decides the mode). A face lit alike at all four corners but too near
// edge-on for that keeps its outline as a line loop in fill mode, which gives the same pixels
// whatever the facing. Any other face is drawn literally in between; faces wholly beyond one
// plane give no fragments either way. Equality with Draw was found by comparing pixels
// (tests/viewer).
#include "plain_batch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How far inside the view volume, as a share of w, a corner must lie, and how far beyond it a
// face must lie to be left out: room for the rounding of the GL's own transform.
constexpr double kClipMargin = 0.01;
// The least |sin| of a triangle's corner angle in the window that leaves its facing beyond
// doubt against the GL's single-precision area.
constexpr double kFacingMargin = 1e-3;
// Faces per draw and per batch; the order does not depend on either. llvmpipe's line-mode
// stage walks every vertex of a draw each time its output switches between lines and
// triangles, which each face does twice, so a draw costs its length per face: draws of two
// faces, many of them in one glMultiDrawArrays to share the call's own cost, were the fastest
// measured (bench/).
constexpr size_t kFacesPerDraw = 2;
constexpr size_t kFacesPerBatch = 256;
constexpr size_t kVerticesPerDraw = 12 * kFacesPerDraw;
constexpr size_t kVerticesPerBatch = 12 * kFacesPerBatch;

// What a frame's faces are drawn under: the matrices, and the default normal in eye
// coordinates, which lighting uses unnormalised.
struct Transform {
    double modelview[16];
    double projection[16];
    double normal[3];
};

Transform current_transform() {
    Transform t;
    glGetDoublev(GL_MODELVIEW_MATRIX, t.modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, t.projection);
    const double* a = t.modelview;      // first column
    const double* b = t.modelview + 4;  // second column
    const double* c = t.modelview + 8;  // third column
    const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double det = axb[0] * c[0] + axb[1] * c[1] + axb[2] * c[2];
    for (int k = 0; k < 3; ++k) t.normal[k] = det != 0 ? axb[k] / det : 0;
    return t;
}

enum class Way { none, line_loop, ccw, cw, literal };

// +1 or -1 for a counter-clockwise or clockwise triangle a, b, c in the window, 0 when too
// close to edge-on to tell.
int facing(const double a[2], const double b[2], const double c[2]) {
    const double e[2] = {b[0] - a[0], b[1] - a[1]}, f[2] = {c[0] - a[0], c[1] - a[1]};
    const double det = e[0] * f[1] - e[1] * f[0];
    // |det| > margin |e| |f|, squared: the corners lie within the view volume, so nothing
    // overflows.
    const double size2 = (e[0] * e[0] + e[1] * e[1]) * (f[0] * f[0] + f[1] * f[1]);
    if (!(det * det > kFacingMargin * kFacingMargin * size2)) return 0;
    return det > 0 ? 1 : -1;
}

// Whether the outline's lit colour is the same at every corner (eye coordinates).
bool lit_alike(const double eye[4][3], const Transform& t, const EvenLight& light) {
    int saturated = 0, unlit = 0;
    for (int c = 0; c < 4; ++c) {
        const double l[3] = {light.eye[0] - eye[c][0], light.eye[1] - eye[c][1], light.eye[2] - eye[c][2]};
        const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        const double ndotl = (t.normal[0] * l[0] + t.normal[1] * l[1] + t.normal[2] * l[2]) / len;
        saturated += ndotl >= light.saturated_from;
        unlit += ndotl <= light.unlit_to;
    }
    return saturated == 4 || unlit == 4;
}

Way way_to_draw(const double v[4][3], const Transform& t, const EvenLight& light) {
    unsigned all_beyond = 0x3f;
    bool inside = true;
    double eye[4][3], window[4][2];
    for (int c = 0; c < 4; ++c) {
        double clip[4];
        for (int r = 0; r < 3; ++r)
            eye[c][r] = t.modelview[r] * v[c][0] + t.modelview[4 + r] * v[c][1] + t.modelview[8 + r] * v[c][2] +
                        t.modelview[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = t.projection[r] * eye[c][0] + t.projection[4 + r] * eye[c][1] +
                      t.projection[8 + r] * eye[c][2] + t.projection[12 + r];
        const double w = clip[3];
        unsigned beyond = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (clip[axis] > (1 + kClipMargin) * w) beyond |= 1u << (2 * axis);
            if (clip[axis] < -(1 + kClipMargin) * w) beyond |= 2u << (2 * axis);
            const double room = (1 - kClipMargin) * w;
            if (!(clip[axis] <= room && clip[axis] >= -room)) inside = false;
        }
        if (!(w > 0)) inside = false, beyond = 0;
        all_beyond &= beyond;
        if (!inside) continue;
        window[c][0] = clip[0] / w;
        window[c][1] = clip[1] / w;
    }
    if (all_beyond != 0) return Way::none;
    if (!inside) return Way::literal;
    const int first = facing(window[1], window[2], window[0]);
    const int second = facing(window[2], window[3], window[0]);
    if (first != 0 && first == second) return first > 0 ? Way::ccw : Way::cw;
    return lit_alike(eye, t, light) ? Way::line_loop : Way::literal;
}

// The polygon modes in force, as the way whose faces they serve.
class Modes {
public:
    void set(Way way) {
        if (way == now) return;
        const bool front_outline = way == Way::ccw, back_outline = way == Way::cw;
        glPolygonMode(GL_FRONT, front_outline ? GL_LINE : GL_FILL);
        glPolygonMode(GL_BACK, back_outline ? GL_LINE : GL_FILL);
        now = way;
    }
    // The modes were changed behind its back.
    void forget() { now = Way::none; }

private:
    Way now = Way::none;
};

// Where each of a face's twelve vertices lies (its corner) and whether it starts an outline
// edge: the outline triangles (1, 2, 0), (2, 3, 0) with the inner edge off, then the fill
// triangles reversed.
constexpr struct {
    int corner;
    bool edge;
    bool outline;
} kFaceVertices[12] = {{1, true, true},  {2, false, true}, {0, true, true},  {2, true, true},
                       {3, true, true},  {0, false, true}, {2, true, false}, {1, true, false},
                       {0, true, false}, {3, true, false}, {2, true, false}, {0, true, false}};

// The vertex arrays of the run being gathered and the facing it is drawn under. Every face has
// the same colours and edge flags at the same places, so only positions are written per face.
class Batch {
public:
    Batch(const float* outline, const float* fill, Modes* modes) : modes(modes) {
        positions.resize(3 * kVerticesPerBatch);
        colours.resize(4 * kVerticesPerBatch);
        edges.resize(kVerticesPerBatch);
        for (size_t v = 0; v < kVerticesPerBatch; ++v) {
            const auto& face_vertex = kFaceVertices[v % 12];
            for (int k = 0; k < 4; ++k) colours[4 * v + static_cast<size_t>(k)] = face_vertex.outline ? outline[k] : fill[k];
            edges[v] = face_vertex.edge ? GL_TRUE : GL_FALSE;
        }
    }

    // Adds a face that way_to_draw sent to a batch; a change of facing draws the run first.
    void add(const float v[4][3], Way way) {
        if (way != run_way || count + 12 > kVerticesPerBatch) flush();
        run_way = way;
        float* out = positions.data() + 3 * count;
        for (const auto& face_vertex : kFaceVertices) {
            const float* p = v[face_vertex.corner];
            *out++ = p[0];
            *out++ = p[1];
            *out++ = p[2];
        }
        count += 12;
    }

    // Draws what was gathered, under the modes its facing needs.
    void flush() {
        if (count == 0) return;
        modes->set(run_way);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glColorPointer(4, GL_FLOAT, 0, colours.data());
        glEdgeFlagPointer(0, edges.data());
        firsts.clear();
        counts.clear();
        for (size_t at = 0; at < count; at += kVerticesPerDraw) {
            firsts.push_back(static_cast<GLint>(at));
            counts.push_back(static_cast<GLsizei>(std::min(kVerticesPerDraw, count - at)));
        }
        glMultiDrawArrays(GL_TRIANGLES, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
        count = 0;
    }

private:
    Modes* modes;
    std::vector<float> positions;
    std::vector<float> colours;
    std::vector<GLboolean> edges;
    size_t count = 0;  // vertices gathered
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    Way run_way = Way::none;
};

void vertices(GLenum primitive, const double v[4][3]) {
    glBegin(primitive);
    for (int c = 0; c < 4; ++c) glVertex3dv(v[c]);
    glEnd();
}

// The outline as a line loop, both sides in fill mode: its segments take their end's colour,
// which is every corner's.
void draw_line_loop(const double v[4][3], const float* outline, const float* fill) {
    glColor4fv(outline);
    vertices(GL_LINE_LOOP, v);
    glColor4fv(fill);
    vertices(GL_POLYGON, v);
}

// The face as Draw draws it, with colour material off for the time.
void draw_literally(const double v[4][3], const float* outline, const float* fill) {
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, outline);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    vertices(GL_POLYGON, v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, fill);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    vertices(GL_POLYGON, v);
    glEnable(GL_COLOR_MATERIAL);
}

}  // namespace

FaceWays draw_faces_batched(const FrameFaces& frame, const EvenLight& light, const float outline[4],
                            const float fill[4]) {
    const Transform t = current_transform();
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    Modes modes;
    Batch batch(outline, fill, &modes);
    const double m = frame.factor;
    FaceWays ways = {0, 0, 0, 0};
    for (int32_t i = 0; i < frame.count; ++i) {
        const FACE_CORNER& p = frame.faces[i];
        const FACE_CORNER& d = frame.deltas[i];
        double v[4][3];
        float vf[4][3];
        for (int c = 0; c < 4; ++c) {
            v[c][0] = p.x[c] - d.x[c] * m;
            v[c][1] = p.y[c] - d.y[c] * m;
            v[c][2] = p.z[c] - d.z[c] * m;
            for (int k = 0; k < 3; ++k) vf[c][k] = static_cast<float>(v[c][k]);
        }
        const Way way = way_to_draw(v, t, light);
        switch (way) {
        case Way::none: ++ways.none; break;
        case Way::ccw:
        case Way::cw:
            batch.add(vf, way);
            ++ways.batched;
            break;
        case Way::line_loop:
            ++ways.line_loop;
            batch.flush();
            modes.set(Way::line_loop);
            draw_line_loop(v, outline, fill);
            break;
        case Way::literal:
            ++ways.literal;
            batch.flush();
            draw_literally(v, outline, fill);
            modes.forget();
            break;
        }
    }
    batch.flush();
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return ways;
}
