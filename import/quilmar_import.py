#!/usr/bin/python3
# quilmar_import: turns the faces of CAD and FEM DXF files (any version, ASCII or binary) into the
# plain 3DFACE DXF form that quilmar reads; --pair converts a before/after pair and checks it.
"""Convert DXF surface models into the plain 3DFACE form that quilmar reads.

usage: quilmar_import [--layer NAME]... IN.dxf OUT.dxf
       quilmar_import [--layer NAME]... --pair BEFORE.dxf AFTER.dxf OUTBEFORE.dxf OUTAFTER.dxf

Faces are taken, in file order, from 3DFACE entities, POLYFACE polylines, polygon meshes and
MESH entities of the model space, and from blocks inserted there (INSERT and MINSERT, nested
inserts included), placed where the insert puts them. A triangle is written with its fourth
corner equal to the third; a MESH face of more than four corners is split into a fan of
triangles.

options:
  --layer NAME  take only faces on layer NAME (repeatable; names compare without regard to
                case). A face inside a block that lies on layer 0 counts as on the layer of its
                INSERT, as CAD programs show it; a face on any other layer keeps its own.
  --pair        convert BEFORE and AFTER, and write them only when both hold the same number of
                faces with the same corner counts in the same order.
  -h, --help    show this text and exit.

On a terminal, a long import shows its progress on standard error.
Exit status: 0 when every output was written, 1 when an input could not be converted or the
pair does not match (no output is written then), 2 for a wrong command line.
"""

import importlib.util
import itertools
import logging
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "share",
                                "quilmar", "python"))
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import quilmar_output  # noqa: E402  (found beside this file or where it is installed)

PROG = "quilmar_import"
PROGRESS_EVERY = 10000
MAX_BLOCK_DEPTH = 64


class ImportFailure(Exception):
    """One input or output could not be handled; the text is the whole message."""


class UsageError(Exception):
    pass


def main(argv):
    if results_input(argv) and importlib.util.find_spec("quilmar_results") is not None:
        import quilmar_results
        return quilmar_results.main_results(argv)
    try:
        options = parse_command_line(argv)
    except UsageError as error:
        sys.stderr.write(f"{PROG}: {error}\n")
        sys.stderr.write(f"Try '{PROG} --help' for more information.\n")
        return 2
    if options is None:
        sys.stdout.write(__doc__.split("\n", 2)[2])
        return 0
    if importlib.util.find_spec("ezdxf") is None:
        sys.stderr.write(f"{PROG}: the Python module ezdxf is missing (Debian package python3-ezdxf)\n")
        return 1
    logging.getLogger("ezdxf").setLevel(logging.CRITICAL)

    progress = Progress(sys.stderr)
    try:
        models = [read_model(path, options["layers"], progress) for path in options["inputs"]]
        if len(models) == 2:
            check_pair(options["inputs"], models)
        outputs = [(out, [corners for _count, corners in model.faces])
                   for out, model in zip(options["outputs"], models)]
        quilmar_output.write_all(outputs, progress.writing)
    except (ImportFailure, quilmar_output.WriteFailure) as failure:
        progress.finish()
        sys.stderr.write(f"{PROG}: {' '.join(str(failure).splitlines())}\n")
        return 1
    progress.finish()
    for path, out, model in zip(options["inputs"], options["outputs"], models):
        if not os.path.isfile(out):
            continue
        count = len(model.faces)
        print(f"{out}: {count} face{'' if count == 1 else 's'} from {path}{model.summary_notes()}")
    return 0


# Solver results (rather than a surface model) are told by these names or first bytes; their
# reader takes the whole command line.
RESULTS_SUFFIXES = (".frd", ".exo", ".e", ".ex2", ".exii", ".vtu", ".vtk", ".msh", ".med",
                    ".xdmf", ".xmf")
RESULTS_MAGIC = (b"CDF\x01", b"CDF\x02", b"\x89HDF\r\n\x1a\n", b"    1C")


def results_input(argv):
    """Returns whether a file named on the command line holds solver results."""
    args = iter(argv)
    for arg in args:
        if arg == "--layer":
            next(args, None)
        elif arg.startswith("-") and arg != "-":
            continue
        elif os.path.isfile(arg):
            if arg.lower().endswith(RESULTS_SUFFIXES):
                return True
            try:
                with open(arg, "rb") as stream:
                    if stream.read(8).startswith(RESULTS_MAGIC):
                        return True
            except OSError:
                pass
    return False


def parse_command_line(argv):
    """Returns the inputs, outputs and layers, or None when help was asked for."""
    layers = []
    pair = False
    files = []
    args = iter(argv)
    for arg in args:
        if arg in ("-h", "--help"):
            return None
        if arg == "--pair":
            pair = True
        elif arg == "--layer" or arg.startswith("--layer="):
            name = arg[len("--layer="):] if arg.startswith("--layer=") else next(args, None)
            if name is None or name == "":
                raise UsageError("--layer needs a layer name")
            layers.append(name)
        elif arg == "--":
            files.extend(args)
        elif arg.startswith("-") and arg != "-":
            raise UsageError(f"unknown option {arg}")
        else:
            files.append(arg)
    wanted = 4 if pair else 2
    if len(files) != wanted:
        shape = "BEFORE.dxf AFTER.dxf OUTBEFORE.dxf OUTAFTER.dxf" if pair else "IN.dxf OUT.dxf"
        raise UsageError(f"expected {shape}, got {len(files)} file name(s)")
    inputs, outputs = files[: wanted // 2], files[wanted // 2 :]
    if pair and os.path.abspath(outputs[0]) == os.path.abspath(outputs[1]):
        raise UsageError("the two outputs must be different files")
    return {"inputs": inputs, "outputs": outputs, "layers": layers}


class Progress:
    """Status line on a terminal: shown while reading and every PROGRESS_EVERY faces."""

    def __init__(self, stream):
        self.stream = stream
        self.enabled = stream.isatty()
        self.shown = False

    def reading(self, path):
        self.show(f"reading {path}")

    def faces(self, path, count):
        if count % PROGRESS_EVERY == 0:
            self.show(f"{path}: {count} faces")

    def writing(self, path):
        self.show(f"writing {path}")

    def show(self, text):
        if self.enabled:
            self.stream.write(f"\r\033[K{PROG}: {text}")
            self.stream.flush()
            self.shown = True

    def finish(self):
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()
            self.shown = False


class Model:
    """The faces of one input, each (corner count, four corners of (x, y, z))."""

    def __init__(self, path):
        self.path = path
        self.faces = []
        self.split_faces = 0
        self.skipped_faces = 0
        self.damage = None

    def summary_notes(self):
        notes = []
        if self.split_faces:
            notes.append(f"{self.split_faces} MESH faces of more than four corners split into triangles")
        if self.skipped_faces:
            notes.append(f"{self.skipped_faces} faces of fewer than three corners left out")
        if self.damage:
            notes.append(f"damaged file read in recovery mode: {self.damage}")
        return "".join(f"; {note}" for note in notes)


def read_model(path, layers, progress):
    progress.reading(path)
    doc, has_entities, damage = read_drawing(path)
    if not has_entities:
        raise ImportFailure(f"{path}: no ENTITIES section{damage_suffix(damage)}")
    model = Model(path)
    model.damage = damage
    wanted = {name.casefold() for name in layers} if layers else None
    collect_faces(doc.modelspace(), model, wanted, progress)
    if not model.faces:
        where = f" on layer {', '.join(layers)}" if layers else ""
        raise ImportFailure(f"{path}: no faces{where} (3DFACE, POLYFACE, polygon mesh or MESH,"
                            f" also inside blocks){damage_suffix(damage)}")
    return model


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
        except (ImportFailure, OSError):
            raise
        except Exception as error:  # ezdxf meets a damaged structure in many places
            return read_damaged(path, error)
    except ImportFailure:
        raise
    except OSError as error:
        raise ImportFailure(f"{path}: cannot read: {error.strerror or error}")
    except Exception as error:
        raise ImportFailure(f"{path}: not a readable DXF file: {plain_error(error)}")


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
    except Exception:
        raise ImportFailure(f"{path}: not a readable DXF file: {plain_error(error)}")
    return doc, watch.found, plain_error(error)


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


def collect_faces(entities, model, wanted, progress, inherited_layer=None, depth=0):
    """Appends the faces of entities in their order. inherited_layer is the layer of the INSERT
    around them, which entities on layer 0 take."""
    for entity in entities:
        try:
            layer = entity.dxf.get("layer", "0")
            if inherited_layer is not None and layer == "0":
                layer = inherited_layer
            kind = entity.dxftype()
            if kind == "INSERT":
                if depth >= MAX_BLOCK_DEPTH:
                    raise ImportFailure(f"{model.path}: blocks nested more than {MAX_BLOCK_DEPTH}"
                                        " deep (a block that inserts itself?)")
                collect_insert(entity, model, wanted, progress, layer, depth)
                continue
            if wanted is not None and layer.casefold() not in wanted:
                continue
            if kind == "3DFACE":
                add_3dface(entity, model, progress)
            elif kind == "POLYLINE" and entity.is_poly_face_mesh:
                add_polyface(entity, model, progress)
            elif kind == "POLYLINE" and entity.is_polygon_mesh:
                add_polymesh(entity, model, progress)
            elif kind == "MESH":
                add_mesh(entity, model, progress)
        except ImportFailure:
            raise
        except Exception as error:  # a damaged entity, found only when its faces are taken
            raise ImportFailure(f"{model.path}: cannot take the faces of {describe(entity)}:"
                                f" {plain_error(error)}")


def collect_insert(insert, model, wanted, progress, layer, depth):
    inserts = insert.multi_insert() if insert.mcount > 1 else [insert]
    for single in inserts:
        parts = single.virtual_entities()
        collect_faces(parts, model, wanted, progress, layer, depth + 1)


def describe(entity):
    handle = entity.dxf.get("handle")
    name = f" of block {entity.dxf.name}" if entity.dxftype() == "INSERT" else ""
    return f"{entity.dxftype()}{name}" + (f" (handle {handle})" if handle else "")


def add_3dface(face, model, progress):
    corners = [face.dxf.vtx0, face.dxf.vtx1, face.dxf.vtx2]
    fourth = face.dxf.vtx3 if face.dxf.hasattr("vtx3") else corners[2]
    corners.append(fourth)
    add_face(model, 3 if fourth == corners[2] else 4, corners, progress)


def add_polyface(polyface, model, progress):
    _vertices, faces = polyface.indexed_faces()
    for face in faces:
        add_indexed_face(model, list(face.points()), progress)


def add_polymesh(polymesh, model, progress):
    m_count = polymesh.dxf.get("m_count", 0)
    n_count = polymesh.dxf.get("n_count", 0)
    vertices = [vertex.dxf.location for vertex in polymesh.vertices]
    if m_count < 1 or n_count < 1 or len(vertices) < m_count * n_count:
        raise ValueError(f"a {m_count} by {n_count} mesh needs {max(m_count * n_count, 1)}"
                         f" vertices, it has {len(vertices)}")
    m_range = m_count if polymesh.is_m_closed else m_count - 1
    n_range = n_count if polymesh.is_n_closed else n_count - 1
    for m in range(m_range):
        for n in range(n_range):
            next_m = (m + 1) % m_count
            next_n = (n + 1) % n_count
            corners = [vertices[m * n_count + n], vertices[next_m * n_count + n],
                       vertices[next_m * n_count + next_n], vertices[m * n_count + next_n]]
            add_face(model, 4, corners, progress)


def add_mesh(mesh, model, progress):
    vertices = list(mesh.vertices)
    for indices in mesh.faces:
        add_indexed_face(model, [vertices[index] for index in indices], progress)


def add_indexed_face(model, corners, progress):
    """Faces of three or four corners go as they are; larger ones become a fan of triangles
    about their first corner, chosen by position so that both models of a pair split alike."""
    if len(corners) < 3:
        model.skipped_faces += 1
    elif len(corners) <= 4:
        add_face(model, len(corners), corners + corners[2:3] * (4 - len(corners)), progress)
    else:
        model.split_faces += 1
        for k in range(1, len(corners) - 1):
            triangle = [corners[0], corners[k], corners[k + 1], corners[k + 1]]
            add_face(model, 3, triangle, progress)


def add_face(model, count, corners, progress):
    points = tuple((float(c[0]), float(c[1]), float(c[2])) for c in corners)
    if not all(map(math.isfinite, itertools.chain.from_iterable(points))):
        raise ImportFailure(f"{model.path}: face {len(model.faces) + 1} has a coordinate"
                            " that is not a finite number")
    model.faces.append((count, points))
    progress.faces(model.path, len(model.faces))


def check_pair(paths, models):
    before, after = models
    if len(before.faces) != len(after.faces):
        raise ImportFailure(f"{paths[0]} holds {len(before.faces)} faces but {paths[1]} holds"
                            f" {len(after.faces)}; the two models must have the same faces"
                            " in the same order")
    for number, (face_before, face_after) in enumerate(zip(before.faces, after.faces), 1):
        if face_before[0] != face_after[0]:
            raise ImportFailure(f"face {number} has {face_before[0]} corners in {paths[0]} but"
                                f" {face_after[0]} in {paths[1]}; the two models must have the"
                                " same faces in the same order")


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.stderr.write(f"\n{PROG}: interrupted\n")
        sys.exit(130)
