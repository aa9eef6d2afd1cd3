"""Build, write and summarise the pair of a results step."""

import numpy as np

from ..model import LARGEST_COORDINATE
from .data import ResultsError
from .select import title
from .surface import outer_surface


class Pair:
    """The surface's points before and after, (P, 3) each, and its faces (F, 4) indexing them;
    counts: (F,) corner counts; the step and field chosen, and the largest displacement with its
    node number. before and after, the (F, 4, 3) face corners, are made when first asked for."""

    def __init__(self, results, step, field, surface, points_before, points_after, largest,
                 at_node):
        self.results, self.step, self.field, self.surface = results, step, field, surface
        self.points_before, self.points_after = points_before, points_after
        self.faces, self.counts = surface.faces, surface.counts
        self.largest, self.at_node = largest, at_node
        self._before = self._after = self._used = None

    @property
    def before(self):
        if self._before is None:
            self._before = self.points_before[self.faces]
        return self._before

    @property
    def after(self):
        if self._after is None:
            self._after = self.points_after[self.faces]
        return self._after

    def frame(self, static=False):
        """The framing.Frame of the faces, from the points they use (the numbers of their
        corners)."""
        from .. import framing
        used = self.used()
        return framing.frame_of_points(self.points_before[used], self.points_after[used], static)

    def used(self):
        """(P,) whether a face has the point as a corner."""
        if self._used is None:
            self._used = np.zeros(len(self.points_before), dtype=bool)
            self._used[self.faces.ravel()] = True
        return self._used


def make_pair(results, step, field):
    """The pair of `field` of `step` (None: the model standing still); raises ResultsError for
    no faces or bad numbers."""
    _check_finite(results, results.points, "coordinate")
    if field is None:
        displacement = np.zeros_like(results.points)
    else:
        displacement = field.load()
        _check_finite(results, displacement, f"{field.name} value")
    surface = outer_surface(results.points, results.cells)
    if len(surface.faces) == 0:
        raise ResultsError(f"{results.path}: no faces to show: the mesh has no solid or shell"
                           f" elements{_left_out_note(results, surface)}")
    points_before = surface.extend(results.points)
    points_after = surface.extend(results.points + displacement)
    sizes = np.sqrt((displacement ** 2).sum(axis=1))
    at = int(np.argmax(sizes)) if len(sizes) else 0
    return Pair(results, step, field, surface, points_before, points_after, float(sizes[at]),
                int(results.node_ids[at]))


def _check_finite(results, values, what):
    bad = np.flatnonzero(~(np.abs(values) <= LARGEST_COORDINATE).all(axis=1))
    if len(bad):
        row = values[bad[0]]
        value = float(row[~(np.abs(row) <= LARGEST_COORDINATE)][0])
        reason = ("that is not a finite number" if not np.isfinite(value) else
                  f"too large to square ({value:g})")
        raise ResultsError(f"{results.path}: node {results.node_ids[bad[0]]} has a {what}"
                           f" {reason}")


def write(pair, outputs, settings, colouring=None, motion=None, fast_writer=None):
    """Writes the pair, the companion of colouring (a colour.Colouring) and, when one is asked
    for, the settings file: all of them or none. motion: (word, why) from --motion. The faces
    stay arrays of indices into the points; fast_writer, the fast reader's program, writes their
    text when given."""
    from .. import framing, output
    files = pair_files(pair, outputs, fast_writer)
    if colouring is not None:
        files.append((colouring.path, output.Text(colouring.text())))
    if settings is not None:
        heading = title(pair.step)
        colour = None
        if colouring is not None:
            heading = f"{heading}: {colouring.label}"
            colour = (colouring.path, colouring.describe())
        # A static deflection grows from the undeformed shape and goes back, never swinging to
        # the side it does not go.
        text = framing.frame_text(pair.frame(), outputs[0], outputs[1], heading,
                                  static_motion=pair.step.kind == "static", motion=motion,
                                  colour=colour)
        files.append((settings, output.Text(text)))
    write_files(files)


def pair_files(pair, outputs, fast_writer=None):
    """The two DXF outputs of the pair, as output.write_all takes them."""
    from .. import output
    return [(outputs[0], output.IndexedFaces(pair.points_before, pair.faces, fast_writer)),
            (outputs[1], output.IndexedFaces(pair.points_after, pair.faces, fast_writer))]


def write_files(files):
    """output.write_all(files), its failure raised as a ResultsError."""
    from .. import output
    try:
        output.write_all(files)
    except output.WriteFailure as failure:
        raise ResultsError(str(failure))


def summary(pair, outputs, settings, colouring=None):
    """The lines printed once the pair is written: one per output for standard output, then the
    summary for standard error."""
    from .. import framing
    count = len(pair.counts)
    faces = f"{count} face{'' if count == 1 else 's'} from {pair.results.path}"
    low, high = framing.box_of_points(pair.points_before[pair.used()])
    low, high = np.array(low), np.array(high)
    box = ", ".join(f"{axis} {a:g} to {b:g}" for axis, a, b in zip("xyz", low, high))
    centre = ", ".join(f"{value:g}" for value in (low + high) / 2)
    moved = f"{pair.field.name} at true size" if pair.field is not None else "standing still"
    written = [f"{outputs[0]}: {faces} (node positions)",
               f"{outputs[1]}: {faces} ({title(pair.step)}, {moved})"]
    if colouring is not None:
        low, high = float(colouring.corners.min()), float(colouring.corners.max())
        written.append(f"{colouring.path}: {colouring.describe()} at the corners of the {count}"
                       f" faces, from {low:g} to {high:g}")
    notes = [f"box {box}; centre ({centre}); largest displacement {pair.largest:g}"
             f" at node {pair.at_node}"]
    note = _left_out_note(pair.results, pair.surface)
    if note:
        notes.append(note[2:])
    if settings is not None:
        notes.append(f"{settings}: settings for {outputs[0]} and {outputs[1]}; run: quilmar"
                     f" {settings}")
    return written, notes


def _left_out_note(results, surface):
    """'; left out: 12 beam elements, 3 elements of type X' or ''."""
    parts = [f"{n} {kind} element{'' if n == 1 else 's'}" for kind, n in surface.left_out.items()]
    unknown = dict(results.unknown)
    for kind, n in surface.unknown.items():
        unknown[kind] = unknown.get(kind, 0) + n
    parts += [f"{n} element{'' if n == 1 else 's'} of unknown type {kind}"
              for kind, n in unknown.items()]
    return f"; left out: {', '.join(parts)}" if parts else ""
