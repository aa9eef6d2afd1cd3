"""The colour of a results import: the chosen quantity at every corner of every face of the pair,
written beside it as a companion file that the settings name.

The companion is text, one line per face in the faces' order:
    quilmar values 1
    quantity von Mises stress
    unit MPa
    range automatic            (or: range LO HI, a range fixed by --colour-range)
    faces F
    V0 V1 V2 V3 EDGES          (F lines: the value at each corner, and the element edges among
                                the face's sides: bit k for the side from corner k to k + 1)

With several states (--modes, --increments, --steps) the head goes on with
    states S
    data float32le
and then bytes: F bytes of element edges, one a face, and S * F * 4 little-endian 32-bit floats,
for each state in playing order, each face, each corner, the value.
"""

import os

import numpy as np

from .data import ResultsError
from .quantities import Choice, evaluate, resolve

HEADER = "quilmar values 1"


class Colouring:
    """The values of one quantity at the face corners: label ('von Mises stress'), unit (''
    when none was given), corners (F, 4), edges (F,), fixed (LO, HI) or None, and the path of
    the companion file."""

    def __init__(self, label, unit, corners, edges, fixed, path):
        self.label, self.unit, self.corners, self.edges = label, unit, corners, edges
        self.fixed, self.path = fixed, path

    def text_head(self, faces):
        return [HEADER, f"quantity {_one_line(self.label)}", f"unit {_one_line(self.unit)}",
                "range automatic" if self.fixed is None
                else f"range {self.fixed[0]:.17g} {self.fixed[1]:.17g}",
                f"faces {faces}"]

    def text(self):
        lines = self.text_head(len(self.corners))
        rows = np.column_stack([self.corners, self.edges]).tolist()
        lines.extend(f"{a:.9g} {b:.9g} {c:.9g} {d:.9g} {int(e)}" for a, b, c, d, e in rows)
        return "\n".join(lines) + "\n"

    def describe(self):
        """'von Mises stress [MPa]', or the label alone without a unit."""
        return f"{self.label} [{self.unit}]" if self.unit else self.label


class StatesColouring(Colouring):
    """The values of one quantity for every state: corners (S, F, 4), one range for all."""

    def data(self):
        head = self.text_head(self.corners.shape[1]) + [f"states {len(self.corners)}",
                                                        "data float32le"]
        return (("\n".join(head) + "\n").encode("utf-8")
                + np.asarray(self.edges, dtype=np.uint8).tobytes()
                + np.asarray(self.corners, dtype="<f4").tobytes())


def states_colouring(results, states, surface, text, unit, fixed, after):
    """The StatesColouring of --colour text over states (results.states.State), each state's
    values from its own step. Raises ResultsError naming the first state that lacks the field or
    whose values do not fit the mesh."""
    per_state = []
    for state in states:
        one = colouring(results, state.step, surface, text, unit, fixed, after)
        per_state.append(one.corners)
    return StatesColouring(one.label, one.unit, np.stack(per_state), surface.edges, fixed,
                           companion_path(after))


def companion_path(after):
    """The companion of AFTER.dxf: AFTER.values beside it."""
    stem, suffix = os.path.splitext(after)
    return (stem if suffix.lower() == ".dxf" else after) + ".values"


def colouring(results, step, surface, text, unit, fixed, after):
    """The Colouring that --colour text asks for on the faces of surface, from step. Raises
    ResultsError naming the fields there are and what to type."""
    choice = Choice(text)
    field = next((f for f in step.nodal if f.name.casefold() == choice.field.casefold()), None)
    if field is None:
        held = ", ".join(f.describe() for f in step.nodal) or "none"
        raise ResultsError(f"{results.path}: no field {choice.field} in {_title(step)}; its"
                           f" fields are: {held} (as in --colour {_example(step)})")
    word, label = resolve(choice, field)
    values = np.asarray(field.load(), dtype=np.float64)
    if values.ndim == 1:
        values = values[:, None]
    if values.shape[0] != len(results.points):
        raise ResultsError(f"{results.path}: {_title(step)} does not match the mesh: it holds"
                           f" {values.shape[0]} values of {field.name} for"
                           f" {len(results.points)} nodes")
    bad = np.flatnonzero(~np.isfinite(values).all(axis=1))
    if len(bad):
        raise ResultsError(f"{results.path}: node {results.node_ids[bad[0]]} has a {field.name}"
                           " value that is not a finite number")
    nodal = evaluate(field, word, surface.extend(values))
    corners = nodal[surface.faces]
    return Colouring(label, unit or "", corners, surface.edges, fixed, companion_path(after))


def _title(step):
    from .select import title
    return title(step)


def _example(step):
    return step.nodal[0].name if step.nodal else "FIELD"


def _one_line(text):
    return " ".join(str(text).split())
