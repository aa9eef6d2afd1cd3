"""The library path of quilmar_import's DXF reading.

read_model(path, layers, progress) returns a model.Model or raises ImportFailure. One
entity that cannot be taken is counted in the model and never stops the file."""

import math
import os
import sys

from ..inputs import available_memory
from ..model import (BODIES_ADVICE, ImportFailure, Model, add_face, add_polygon,
                           kinds_text)

MAX_BLOCK_DEPTH = 64
# Memory one placed entity takes until it is written: its faces as Python numbers, then arrays.
BYTES_PER_PLACED = 1000
FACE_KINDS = ("3DFACE, SOLID, TRACE, POLYFACE, polygon mesh, MESH, REGION or an outline with a"
              " thickness")
# Solid-model entities: their ACIS data needs a modelling kernel to become faces.
BODY_KINDS = {"3DSOLID", "BODY", "SURFACE", "EXTRUDEDSURFACE", "LOFTEDSURFACE",
              "REVOLVEDSURFACE", "SWEPTSURFACE", "PLANESURFACE", "NURBSURFACE"}
# Versions of the format older than the library reads, by their $ACADVER.
OLD_VERSIONS = ("AC1.", "AC2.", "AC1001", "AC1002", "AC1003", "AC1004")
# A curve with a thickness becomes walls of straight pieces no farther than this share of its
# size from the curve.
CURVE_TOLERANCE = 1e-3


def load_library():
    """Imports ezdxf, which imports matplotlib for its fonts; a broken matplotlib is not needed
    for faces, so it is kept out. Raises ImportFailure when the library cannot be loaded."""
    try:
        import ezdxf  # noqa: F401
    except Exception:
        for name in [name for name in sys.modules if name.split(".")[0] in ("ezdxf", "matplotlib")]:
            del sys.modules[name]
        sys.modules["matplotlib"] = None
        try:
            import ezdxf  # noqa: F401,F811
        except Exception as error:
            raise ImportFailure(f"the DXF library ezdxf (Debian package python3-ezdxf) cannot be"
                                f" loaded: {type(error).__name__}: {error}")
    import logging
    logging.getLogger("ezdxf").setLevel(logging.CRITICAL)


def read_model(path, layers, progress):
    progress.reading(path)
    doc, has_entities, damage = read_drawing(path)
    if not has_entities:
        raise ImportFailure(f"{path}: no ENTITIES section{damage_suffix(damage)}")
    model = Model(path)
    model.damage = damage
    wanted = {name.casefold() for name in layers} if layers else None
    Collector(doc, model, wanted, progress).collect(doc.modelspace())
    if not model.faces:
        raise ImportFailure(no_faces_message(path, model, layers, damage))
    return model


def no_faces_message(path, model, layers, damage):
    """Says why a file gave no faces: what it holds instead, or which layers hold faces."""
    where = f" on layer {', '.join(layers)}" if layers else ""
    text = f"{path}: no faces{where} ({FACE_KINDS}, also inside blocks){damage_suffix(damage)}"
    if layers and model.face_layers:
        text += f"; faces lie on layer {', '.join(sorted(model.face_layers, key=str.casefold))}"
    if model.skipped:
        text += "; skipped " + ", ".join(f"{count} {kind} ({model.skip_reasons[kind]})"
                                         for kind, count in sorted(model.skipped.items()))
    if model.bodies and not model.face_layers:
        text += f"; it holds {kinds_text(model.bodies)}: {BODIES_ADVICE}"
    elif model.others and not model.face_layers and not model.skipped:
        text += f"; it holds {kinds_text(model.others)}"
    return text
def damage_suffix(damage):
    return f" (damaged file: {damage})" if damage else ""


def read_drawing(path):
    """Returns the document, whether the file has an ENTITIES section, and a note on damage
    when the file could only be read in recovery mode."""
    from ezdxf.lldxf.validator import is_binary_dxf_file, is_dwg_file

    try:
        if os.path.isdir(path):
            raise IsADirectoryError(21, "Is a directory")
        with open(path, "rb") as fp:
            if not fp.read(1):
                raise ImportFailure(f"{path}: the file is empty")
        if is_binary_dxf_file(path):
            return read_binary(path)
        if is_dwg_file(path):
            raise ImportFailure(f"{path}: a DWG file, not DXF; save it as DXF first")
        try:
            return read_ascii(path)
        except (ImportFailure, OSError, MemoryError):
            raise
        except Exception as error:  # ezdxf meets a damaged structure in many places
            return read_damaged(path, error)
    except (ImportFailure, MemoryError):
        raise
    except OSError as error:
        raise ImportFailure(f"{path}: cannot read: {error.strerror or error}")
    except Exception as error:
        raise unreadable(path, error)


def unreadable(path, error):
    """Returns the failure for a file the library cannot read, naming a version older than the
    library knows."""
    old = old_version_note(path)
    if old:
        return ImportFailure(f"{path}: {old}; save it again from a CAD program as DXF R12 or"
                             " later")
    return ImportFailure(f"{path}: not a readable DXF file: {plain_error(error)}")


def old_version_note(path):
    """Returns what to say of a file of a version older than the library reads, or None."""
    version = header_version(path)
    if version and version.startswith(OLD_VERSIONS):
        return (f"a DXF file of AutoCAD release {old_release(version)}, $ACADVER {version},"
                " older than the DXF library reads")
    return None


def header_version(path):
    """Returns the $ACADVER of the file's header, or None."""
    try:
        with open(path, "rb") as fp:
            lines = fp.read(1 << 16).decode("latin-1").splitlines()
    except OSError:
        return None
    for index, line in enumerate(lines[:-2]):
        if line.strip() == "$ACADVER":
            return lines[index + 2].strip()
    return None


def old_release(version):
    """Returns the release of an old $ACADVER: AC1.40 is R1.4, AC2.10 is R2.1."""
    if "." in version:
        return version[2:].rstrip("0").rstrip(".")
    return {"AC1001": "2.2", "AC1002": "2.5", "AC1003": "2.6", "AC1004": "9"}[version]


def read_binary(path):
    from ezdxf.document import Drawing
    from ezdxf.lldxf.tagger import binary_tags_loader

    with open(path, "rb") as fp:
        data = fp.read()
    watch = SectionWatch()
    doc = Drawing.load(watch.tags(binary_tags_loader(data, errors="surrogateescape")))
    return doc, watch.found, None


def read_ascii(path):
    from ezdxf.document import Drawing
    from ezdxf.filemanagement import dxf_file_info
    from ezdxf.lldxf.tagger import ascii_tags_loader
    from ezdxf.lldxf.validator import is_dxf_stream

    # Some exporters begin a UTF-8 file with a byte order mark, which the tag reader does not skip.
    with open(path, "rb") as fp:
        marked = fp.read(3) == b"\xef\xbb\xbf"
    with open(path, "rt", encoding="utf-8-sig" if marked else "utf-8", errors="ignore") as fp:
        if not is_dxf_stream(fp):
            raise ImportFailure(f"{path}: not a DXF file")
    encoding = "utf-8-sig" if marked else dxf_file_info(path).encoding
    watch = SectionWatch()
    with open(path, "rt", encoding=encoding, errors="surrogateescape") as fp:
        doc = Drawing.load(watch.tags(ascii_tags_loader(fp)))
    return doc, watch.found, None


def read_damaged(path, error):
    """Files cut short or missing their closing tags lose only what is damaged; the pair check
    and the notes tell the user what was recovered."""
    import ezdxf.recover

    try:
        doc, _auditor = ezdxf.recover.readfile(path)
        watch = SectionWatch()
        with open(path, "rb") as fp:
            for _tag in watch.tags(ezdxf.recover.bytes_loader(fp)):
                if watch.found:
                    break
    except MemoryError:
        raise
    except Exception:
        raise unreadable(path, error)
    damage = plain_error(error)
    old = old_version_note(path)
    if old:
        damage += f" ({old}; check the faces, or save it again from a CAD program as DXF R12 or later)"
    return doc, watch.found, damage


def plain_error(error):
    """ezdxf's own messages tell what is wrong; other errors also need their kind."""
    from ezdxf.lldxf.const import DXFError

    text = str(error)
    prefix = f"{type(error).__name__}: "
    text = text[len(prefix):] if text.startswith(prefix) else text
    if not isinstance(error, (DXFError, OSError, ValueError)):
        text = f"{type(error).__name__}: {text}"
    return text.replace("\r", "").replace("\n", "").rstrip(".")


class SectionWatch:
    """Notes, while tags stream past, whether a SECTION named ENTITIES opens."""

    def __init__(self):
        self.found = False

    def tags(self, tags):
        tags = iter(tags)
        opening = False
        for tag in tags:
            code = tag[0]
            if code == 0:
                opening = tag_text(tag[1]) == "SECTION"
            elif code == 2 and opening:
                opening = False
                if tag_text(tag[1]) == "ENTITIES":
                    self.found = True
                    yield tag
                    yield from tags
                    return
            yield tag


def tag_text(value):
    if isinstance(value, bytes):
        value = value.decode("latin-1")
    return value.strip()


class Collector:
    """Takes the faces of entities into a model, in their order; blocks placed by INSERT are
    taken through the insert's matrix."""

    def __init__(self, doc, model, wanted, progress):
        self.doc = doc
        self.model = model
        self.wanted = wanted
        self.progress = progress
        self.placed_counts = {}  # block name -> entities one insert of it places

    def collect(self, entities, matrix=None, inherited_layer=None, depth=0):
        """inherited_layer is the layer of the INSERT around the entities, which those on layer
        0 take."""
        for entity in entities:
            kind = entity.dxftype()
            try:
                layer = entity_layer(entity, inherited_layer)
                if kind == "INSERT":
                    self.collect_insert(entity, matrix, layer, depth)
                    continue
                take = TAKERS.get(kind)
                polygons = placed(take(entity), matrix) if take is not None else None
            except (ImportFailure, MemoryError):
                raise
            except Exception as error:  # a damaged or unusual entity, found when it is taken
                self.model.skip(kind, skip_reason(error))
                continue
            if not polygons:  # no faces in it, such as a LINE without a thickness
                counter = self.model.bodies if kind in BODY_KINDS else self.model.others
                counter[kind] += 1
                continue
            self.model.face_layers.add(layer)
            if self.wanted is not None and layer.casefold() not in self.wanted:
                continue
            self.add(kind, polygons)

    def collect_insert(self, insert, matrix, layer, depth):
        if depth >= MAX_BLOCK_DEPTH:
            raise ImportFailure(f"{self.model.path}: blocks nested more than {MAX_BLOCK_DEPTH}"
                                " deep (a block that inserts itself?)")
        block = self.doc.blocks.get(insert.dxf.name)
        if block is None:
            raise ValueError(f"the block {insert.dxf.name} is missing")
        if depth == 0:
            self.check_expansion(insert)
        inserts = insert.multi_insert() if insert.mcount > 1 else [insert]
        for single in inserts:
            placed = single.matrix44()
            self.collect(block, placed if matrix is None else placed * matrix, layer, depth + 1)

    def check_expansion(self, insert):
        """Refuses an insert whose blocks, nested inserts included, would place more entities
        than the free memory holds, before placing any."""
        count = insert.mcount * self.placed_by(insert.dxf.name, 1)
        free = available_memory()
        if free is None or count == math.inf or count * BYTES_PER_PLACED <= free:
            return
        kind = "MINSERT" if insert.mcount > 1 else "INSERT"
        handle = insert.dxf.get("handle")
        raise ImportFailure(f"{self.model.path}: the {kind} of block {insert.dxf.name}"
                            f"{f' (handle {handle})' if handle else ''} would place {count:,}"
                            f" entities, about {count * BYTES_PER_PLACED / 1e9:,.1f} GB of memory,"
                            f" but only {free / 1e9:.1f} GB are free")

    def placed_by(self, name, depth):
        """The entities one insert of block name places, its nested inserts counted through;
        inf for blocks nested too deep, which the expansion then names."""
        if name in self.placed_counts:
            return self.placed_counts[name]
        block = self.doc.blocks.get(name)
        if block is None:
            return 0
        if depth > MAX_BLOCK_DEPTH:
            return math.inf
        count = 0
        for entity in block:
            if entity.dxftype() == "INSERT":
                try:
                    cells = max(int(entity.mcount), 1)
                except Exception:  # a damaged insert is skipped when it is placed
                    continue
                count += cells * self.placed_by(entity.dxf.name, depth + 1)
            else:
                count += 1
        self.placed_counts[name] = count
        return count

    def add(self, kind, polygons):
        """polygons is a list of (corner count or None, corners); None lets the count follow the
        corners, splitting larger polygons into triangles."""
        for count, corners in polygons:
            if count is None:
                add_polygon(self.model, corners, self.progress, mesh_face=kind == "MESH")
            else:
                add_face(self.model, count, corners, self.progress)


def placed(polygons, matrix):
    """The polygons with their corners as (x, y, z) numbers, moved by matrix when it is given;
    a corner without its three numbers fails the whole entity, before any of its faces is
    taken."""
    result = []
    for count, corners in polygons or ():
        try:
            points = [(float(corner[0]), float(corner[1]), float(corner[2])) for corner in corners]
        except (TypeError, IndexError):
            raise ValueError("a vertex lacks its x, y or z value") from None
        if matrix is not None:
            points = [tuple(corner) for corner in matrix.transform_vertices(points)]
        result.append((count, points))
    return result


def skip_reason(error):
    """Returns why an entity was skipped, in words: the library's and our own messages say what
    is wrong; a programming error inside the library says only that the data does not fit."""
    from ezdxf.lldxf.const import DXFError

    if isinstance(error, (DXFError, ValueError)) and not isinstance(error, UnicodeError):
        return plain_error(error)
    return "its data is incomplete or out of range"


def entity_layer(entity, inherited_layer):
    """Returns the layer the entity is shown on; entity classes without a layer (tables, custom
    objects) count as on layer 0."""
    layer = entity.dxf.get("layer", "0") if entity.dxf.is_supported("layer") else "0"
    if inherited_layer is not None and layer == "0":
        return inherited_layer
    return layer


def take_3dface(face):
    corners = [face.dxf.vtx0, face.dxf.vtx1, face.dxf.vtx2]
    fourth = face.dxf.vtx3 if face.dxf.hasattr("vtx3") else corners[2]
    return [(3 if fourth == corners[2] else 4, corners + [fourth])]


def take_solid(solid):
    """SOLID and TRACE: a filled triangle or quad in its own coordinate system, a prism when it
    has a thickness."""
    corners = list(solid.wcs_vertices())
    thickness = solid.dxf.get("thickness", 0.0)
    if not thickness:
        return [(None, corners)]
    lift = extrusion_of(solid) * thickness
    top = [corner + lift for corner in corners]
    return [(None, corners), (None, top)] + walls(corners + corners[:1], lift)


def take_polyline(polyline):
    if polyline.is_poly_face_mesh:
        _vertices, faces = polyline.indexed_faces()
        return [(None, list(face.points())) for face in faces]
    if polyline.is_polygon_mesh:
        return polymesh_faces(polyline)
    if polyline.is_2d_polyline:
        return take_thick_curve(polyline)
    return []


def polymesh_faces(polymesh):
    m_count = polymesh.dxf.get("m_count", 0)
    n_count = polymesh.dxf.get("n_count", 0)
    vertices = [vertex.dxf.location for vertex in polymesh.vertices]
    if m_count < 1 or n_count < 1 or len(vertices) < m_count * n_count:
        raise ValueError(f"a {m_count} by {n_count} mesh needs {max(m_count * n_count, 1)}"
                         f" vertices, it has {len(vertices)}")
    m_range = m_count if polymesh.is_m_closed else m_count - 1
    n_range = n_count if polymesh.is_n_closed else n_count - 1
    faces = []
    for m in range(m_range):
        for n in range(n_range):
            next_m = (m + 1) % m_count
            next_n = (n + 1) % n_count
            faces.append((4, [vertices[m * n_count + n], vertices[next_m * n_count + n],
                              vertices[next_m * n_count + next_n], vertices[m * n_count + next_n]]))
    return faces


def take_mesh(mesh):
    vertices = list(mesh.vertices)
    return [(None, [vertices[index] for index in indices]) for indices in mesh.faces]


def take_line(line):
    thickness = line.dxf.get("thickness", 0.0)
    if not thickness:
        return []
    return walls([line.dxf.start, line.dxf.end], extrusion_of(line) * thickness)


def take_thick_curve(entity):
    """LWPOLYLINE, 2D POLYLINE, CIRCLE and ARC with a thickness: walls along the curve, as CAD
    programs draw extruded outlines."""
    thickness = entity.dxf.get("thickness", 0.0)
    if not thickness:
        return []
    from ezdxf import path as paths

    outline = paths.make_path(entity)
    if len(outline) == 0:
        return []
    from ezdxf.math import BoundingBox

    size = max(BoundingBox(outline.control_vertices()).size.magnitude, abs(thickness))
    points = list(outline.flattening(max(size * CURVE_TOLERANCE, 1e-12), segments=8))
    return walls(points, extrusion_of(entity) * thickness)


def take_region(region):
    """A REGION the library can turn into flat polygons; others fail and are counted."""
    from ezdxf.acis import api as acis

    polygons = []
    for body in acis.load_dxf(region):
        for mesh in acis.mesh_from_body(body):
            vertices = list(mesh.vertices)
            polygons += [(None, [vertices[index] for index in face]) for face in mesh.faces]
    if not polygons:
        raise ValueError("the library cannot make faces of its boundary")
    return polygons


def walls(points, lift):
    """Returns a quad for each piece of the outline through points, lifted by the vector lift;
    pieces of no length make none."""
    faces = []
    for start, end in zip(points, points[1:]):
        if start != end:
            faces.append((4, [start, end, end + lift, start + lift]))
    return faces


def extrusion_of(entity):
    from ezdxf.math import Vec3

    return Vec3(entity.dxf.get("extrusion", (0, 0, 1))).normalize()


TAKERS = {
    "3DFACE": take_3dface,
    "SOLID": take_solid,
    "TRACE": take_solid,
    "POLYLINE": take_polyline,
    "MESH": take_mesh,
    "LINE": take_line,
    "LWPOLYLINE": take_thick_curve,
    "CIRCLE": take_thick_curve,
    "ARC": take_thick_curve,
    "REGION": take_region,
}
