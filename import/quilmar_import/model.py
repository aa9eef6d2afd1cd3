"""The small interface between quilmar_import and its readers: a reader fills a Model."""

import collections
import itertools
import math
import sys

PROG = "quilmar_import"
PROGRESS_EVERY = 10000


class ImportFailure(Exception):
    """One input or output could not be handled; the text is the whole message."""


class UsageError(Exception):
    """The command line is wrong; the text says how."""


def failure(error):
    """Says on one line why the import failed; returns the status 1."""
    sys.stderr.write(f"{PROG}: {' '.join(str(error).splitlines())}\n")
    return 1


class Model:
    """The faces of one input in file order: faces[i] holds four corners of (x, y, z) (a triangle
    repeats its third), counts[i] its corner count. What was left out is counted by kind."""

    def __init__(self, path):
        self.path = path
        self.faces = []
        self.counts = []
        self.split_faces = 0
        self.short_faces = 0
        self.damage = None
        self.skipped = collections.Counter()      # entity kind -> entities that failed
        self.skip_reasons = {}                    # entity kind -> the first failure's text
        self.bodies = collections.Counter()       # solid-model kinds no library can mesh
        self.others = collections.Counter()       # kinds that hold no faces
        self.face_layers = set()                  # layers holding faces, before any choice
        self.writable = None                      # writes the faces itself, when not None

    def skip(self, kind, reason):
        self.skipped[kind] += 1
        self.skip_reasons.setdefault(kind, reason)

    def left_out_notes(self):
        """Returns the notes on what was split or left out, each beginning with "; "."""
        notes = []
        if self.split_faces:
            notes.append(f"{self.split_faces} MESH faces of more than four corners split into triangles")
        if self.short_faces:
            notes.append(f"{self.short_faces} faces of fewer than three corners left out")
        for kind, count in sorted(self.skipped.items()):
            notes.append(f"{count} {kind} skipped ({self.skip_reasons[kind]})")
        if self.bodies:
            notes.append(f"{kinds_text(self.bodies)} left out: {BODIES_ADVICE}")
        if self.damage:
            notes.append(f"damaged file read in recovery mode: {self.damage}")
        return "".join(f"; {note}" for note in notes)


BODIES_ADVICE = ("solid-model bodies cannot be meshed without their modelling kernel; export"
                 " the model from the CAD program as a mesh (STL or 3DFACE)")


def kinds_text(counter):
    """Returns "3 3DSOLID, 1 BODY" for a counter of entity kinds, largest first."""
    return ", ".join(f"{count} {kind}" for kind, count in
                     sorted(counter.items(), key=lambda item: (-item[1], item[0])))


def add_polygon(model, corners, progress, mesh_face=True):
    """Adds a polygon of any number of corners: three or four go as they are, larger ones become
    a fan of triangles about their first corner (chosen by position so that both models of a
    pair split alike), fewer are counted and left out."""
    if len(corners) < 3:
        model.short_faces += 1
    elif len(corners) <= 4:
        add_face(model, len(corners), list(corners) + [corners[2]] * (4 - len(corners)), progress)
    else:
        if mesh_face:
            model.split_faces += 1
        for k in range(1, len(corners) - 1):
            add_face(model, 3, [corners[0], corners[k], corners[k + 1], corners[k + 1]], progress)


# Beyond this size the square of a coordinate, or of the distance between two, overflows in the
# box, the largest displacement and the viewer's own sums.
LARGEST_COORDINATE = math.sqrt(sys.float_info.max / 12)


def add_face(model, count, corners, progress):
    """Adds one face of four corners; raises ImportFailure for a coordinate that is not finite
    or too large to square."""
    points = tuple((float(c[0]), float(c[1]), float(c[2])) for c in corners)
    for value in itertools.chain.from_iterable(points):
        if not abs(value) <= LARGEST_COORDINATE:
            raise ImportFailure(coordinate_text(model.path, len(model.faces) + 1, value))
    model.faces.append(points)
    model.counts.append(count)
    progress.faces(model.path, len(model.faces))


def coordinate_text(path, face, value):
    """The sentence for a coordinate of face (counted from 1) that cannot be drawn."""
    if not math.isfinite(value):
        return f"{path}: face {face} has a coordinate that is not a finite number"
    return f"{path}: face {face} has a coordinate too large to square ({value:g})"


def check_corners(path, corners):
    """Raises ImportFailure for the first face of corners ((F, 4, 3) array) with a coordinate
    that add_face refuses."""
    import numpy

    wrong = ~(numpy.abs(corners) <= LARGEST_COORDINATE)
    if wrong.any():
        face = int(numpy.flatnonzero(wrong.reshape(len(corners), -1).any(axis=1))[0])
        value = float(corners[face][wrong[face]][0])
        raise ImportFailure(coordinate_text(path, face + 1, value))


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
