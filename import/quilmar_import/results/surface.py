"""Outer surface of a mesh given as meshio-style cell blocks (VTK node order)."""

import numpy as np

# Each face: its corners in cyclic order, then the mid-side nodes of the edges corner 0-1, 1-2, ...,
# then the centre node where the element has one. Only the topology matters: orientation is
# decided from the geometry, so any consistent node order of a type works.
_TET = [((0, 1, 2), (4, 5, 6)), ((0, 1, 3), (4, 8, 7)), ((1, 2, 3), (5, 9, 8)),
        ((2, 0, 3), (6, 7, 9))]
_HEX = [((0, 1, 2, 3), (8, 9, 10, 11), 24), ((4, 5, 6, 7), (12, 13, 14, 15), 25),
        ((0, 1, 5, 4), (8, 17, 12, 16), 22), ((1, 2, 6, 5), (9, 18, 13, 17), 21),
        ((2, 3, 7, 6), (10, 19, 14, 18), 23), ((3, 0, 4, 7), (11, 16, 15, 19), 20)]
_WEDGE = [((0, 1, 2), (6, 7, 8)), ((3, 4, 5), (9, 10, 11)), ((0, 1, 4, 3), (6, 13, 9, 12)),
          ((1, 2, 5, 4), (7, 14, 10, 13)), ((2, 0, 3, 5), (8, 12, 11, 14))]
_PYRAMID = [((0, 1, 2, 3), (5, 6, 7, 8)), ((0, 1, 4), (5, 10, 9)), ((1, 2, 4), (6, 11, 10)),
            ((2, 3, 4), (7, 12, 11)), ((3, 0, 4), (8, 9, 12))]


def _faces(table, order, centre=False):
    """Local node lists of the faces of one element type of the given order (1 or 2)."""
    faces = []
    for face in table:
        nodes = list(face[0])
        if order == 2:
            nodes += list(face[1])
            if centre and len(face[0]) == 4 and len(face) > 2:
                nodes.append(face[2])
        faces.append(tuple(nodes))
    return faces


# meshio cell type -> (corner count of the element, local faces)
SOLIDS = {
    "tetra": (4, _faces(_TET, 1)), "tetra10": (4, _faces(_TET, 2)),
    "hexahedron": (8, _faces(_HEX, 1)), "hexahedron20": (8, _faces(_HEX, 2)),
    "hexahedron27": (8, _faces(_HEX, 2, centre=True)),
    "wedge": (6, _faces(_WEDGE, 1)), "wedge15": (6, _faces(_WEDGE, 2)),
    "pyramid": (5, _faces(_PYRAMID, 1)), "pyramid13": (5, _faces(_PYRAMID, 2)),
}
SHELLS = {"triangle": 3, "triangle6": 3, "quad": 4, "quad8": 4, "quad9": 4}
LEFT_OUT = {"vertex": "point", "line": "beam", "line3": "beam", "line4": "beam"}


class Surface:
    """The faces to draw. points: (P, 3) positions, the mesh's nodes first, then the centres made
    for 8-node quadrilaterals; faces: (F, 4) indices into points, a triangle's fourth equal to its
    third; counts: (F,) corner counts; left_out: {kind: element count}; unknown: {type: count}."""

    def __init__(self, points, faces, counts, left_out, unknown, centre_of=None, edges=None):
        self.points, self.faces, self.counts = points, faces, counts
        # (F,) bit k set: the side from corner k to corner k + 1 (mod 4) is an element's edge,
        # not a line that splits a second-order face
        self.edges = edges
        self.left_out, self.unknown = left_out, unknown
        self._centre_of = centre_of  # (corner, mid-side node) indices of each made centre

    def positions(self, nodal):
        """The face corners (F, 4, 3) for per-node values `nodal` (N, 3): positions or positions
        plus a displacement. Made centres are interpolated like the element does."""
        return self.extend(nodal)[self.faces]

    def extend(self, nodal):
        nodal = np.asarray(nodal, dtype=np.float64)
        if self._centre_of is None:
            return nodal
        corners, mids = self._centre_of
        centres = 0.5 * nodal[mids].sum(axis=1) - 0.25 * nodal[corners].sum(axis=1)
        return np.concatenate([nodal, centres])


def outer_surface(points, cells):
    """Surface of `cells`, a list of (meshio type name, (M, n) int node indices into points)."""
    points = np.asarray(points, dtype=np.float64)
    left_out, unknown = {}, {}
    solid_faces = {3: [], 4: []}   # per corner count: list of (nodes (F, L), centroid (F, 3))
    shell_faces = []
    for kind, conn in cells:
        conn = np.asarray(conn, dtype=np.int64)
        if len(conn) == 0:
            continue
        if kind in SOLIDS:
            corners, faces = SOLIDS[kind]
            centroid = points[conn[:, :corners]].mean(axis=1)
            for face in faces:
                local = np.array(face)
                solid_faces[_corner_count(face)].append((conn[:, local], centroid))
        elif kind in SHELLS:
            shell_faces.append(conn)
        elif kind in LEFT_OUT:
            name = LEFT_OUT[kind]
            left_out[name] = left_out.get(name, 0) + len(conn)
        else:
            unknown[kind] = unknown.get(kind, 0) + len(conn)
    pieces = []
    for count, groups in solid_faces.items():
        pieces.extend(_once_outwards(points, count, groups))
    pieces.extend((conn, _shell_corners(conn)) for conn in shell_faces)
    return _split(points, pieces, left_out, unknown)


def _shell_corners(conn):
    """Corner count of a shell block from its node count per element."""
    return 3 if conn.shape[1] in (3, 6) else 4


def _corner_count(face):
    """Corner count of a local face from its node count (corners, mid-side nodes, centre)."""
    return {3: 3, 4: 4, 6: 3, 8: 4, 9: 4}[len(face)]


def _once_outwards(points, count, groups):
    """Faces of this corner count that belong to exactly one element, in element order, turned so
    that their normal points away from their element's centroid. Faces of different node counts
    (first and second order) are kept apart by grouping on the full node list length."""
    by_length = {}
    for nodes, centroid in groups:
        by_length.setdefault(nodes.shape[1], []).append((nodes, centroid))
    result = []
    for _length, items in sorted(by_length.items()):
        # Element-major order: faces of one element stay together, elements keep their order.
        nodes = np.concatenate([n for n, _c in items])
        single = _used_once(np.sort(nodes[:, :count], axis=1), len(points))
        # The faces of one element block share its centroids: each face names its element.
        blocks = {id(c): c for _n, c in items}
        first = dict(zip(blocks, np.cumsum([0] + [len(c) for c in blocks.values()])))
        element = np.concatenate([np.arange(len(c)) + first[id(c)] for _n, c in items])
        centroid = np.concatenate(list(blocks.values()))[element[single]]
        result.append((_outwards(points, count, nodes[single], centroid), count))
    return result


def _used_once(key, point_count):
    """Sorted rows of key (F, corners), sorted node numbers each, that no other row equals."""
    if point_count ** key.shape[1] < 2 ** 63:
        # One number per row orders the rows as the columns do, and sorts faster.
        whole = key[:, 0].copy()
        for column in range(1, key.shape[1]):
            whole *= point_count
            whole += key[:, column]
        order = np.argsort(whole, kind="stable")
        ordered = whole[order]
        new = np.ones(len(order), dtype=bool)
        new[1:] = ordered[1:] != ordered[:-1]
    else:
        order = np.lexsort(key.T[::-1])
        ordered = key[order]
        new = np.ones(len(order), dtype=bool)
        new[1:] = np.any(ordered[1:] != ordered[:-1], axis=1)
    starts = np.flatnonzero(new)
    sizes = np.diff(np.append(starts, len(order)))
    return np.sort(order[starts[sizes == 1]])


def _outwards(points, count, nodes, centroid):
    corners = points[nodes[:, :count]]
    if count == 3:
        normal = np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
    else:
        normal = np.cross(corners[:, 2] - corners[:, 0], corners[:, 3] - corners[:, 1])
    inward = np.einsum("ij,ij->i", normal, corners.mean(axis=1) - centroid) < 0
    flipped = nodes[:, _reversal(count, nodes.shape[1])]
    return np.where(inward[:, None], flipped, nodes)


def _reversal(count, length):
    """Column order that walks a face the other way: corner 0 stays, the corners and the
    mid-side nodes run backwards, a centre stays last."""
    corners = [0] + list(range(count - 1, 0, -1))
    order = corners
    if length >= 2 * count:
        order = order + [count + i for i in range(count - 1, -1, -1)]
    if length == 2 * count + 1:
        order = order + [2 * count]
    return order


def _split(points, pieces, left_out, unknown):
    """Second-order faces become four faces through their mid-side nodes; an 8-node quadrilateral
    gets a centre point of its own (appended after the nodes)."""
    faces, counts, edges = [], [], []
    centre_corners, centre_mids = [], []
    made = len(points)
    for nodes, count in pieces:
        length = nodes.shape[1]
        if length == count:
            quads = nodes if count == 4 else nodes[:, [0, 1, 2, 2]]
            faces.append(quads)
            counts.append(np.full(len(nodes), count, dtype=np.int8))
            edges.append(np.full(len(nodes), _WHOLE_EDGES[count], dtype=np.int8))
            continue
        c, m = nodes[:, :count], nodes[:, count:2 * count]
        if count == 3:
            split = [(c[:, 0], m[:, 0], m[:, 2], m[:, 2]), (m[:, 0], c[:, 1], m[:, 1], m[:, 1]),
                     (m[:, 2], m[:, 1], c[:, 2], c[:, 2]), (m[:, 0], m[:, 1], m[:, 2], m[:, 2])]
        else:
            if length == 2 * count + 1:
                centre = nodes[:, 2 * count]
            else:
                centre = np.arange(made, made + len(nodes))
                made += len(nodes)
                centre_corners.append(c)
                centre_mids.append(m)
            split = [(c[:, 0], m[:, 0], centre, m[:, 3]), (m[:, 0], c[:, 1], m[:, 1], centre),
                     (centre, m[:, 1], c[:, 2], m[:, 2]), (m[:, 3], centre, m[:, 2], c[:, 3])]
        # The four parts of one face stay together, faces keep their order.
        quads = np.stack([np.stack(part, axis=1) for part in split], axis=1).reshape(-1, 4)
        faces.append(quads)
        counts.append(np.full(len(quads), count, dtype=np.int8))
        edges.append(np.tile(np.array(_SPLIT_EDGES[count], dtype=np.int8), len(nodes)))
    faces = np.concatenate(faces) if faces else np.zeros((0, 4), dtype=np.int64)
    edges = np.concatenate(edges) if edges else np.zeros(0, dtype=np.int8)
    counts = np.concatenate(counts) if counts else np.zeros(0, dtype=np.int8)
    centre_of = None
    if centre_corners:
        centre_of = (np.concatenate(centre_corners), np.concatenate(centre_mids))
    return Surface(points, faces, counts, left_out, unknown, centre_of, edges)


# A triangle's third side runs from its repeated third corner back to the first.
_WHOLE_EDGES = {3: 0b1011, 4: 0b1111}
# The parts of a split face in the order _split makes them: only their sides along the face's
# own sides are edges.
_SPLIT_EDGES = {3: (0b1001, 0b0011, 0b1010, 0), 4: (0b1001, 0b0011, 0b0110, 0b1100)}
