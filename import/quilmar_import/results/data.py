"""The common form of solver results."""

import numpy as np

DISPLACEMENT_NAMES = ("disp", "u", "displacement", "displacements", "displ", "d", "dis")


class ResultsError(Exception):
    """A results file cannot be used; the text is the whole sentence for the user."""


class Field:
    """One nodal vector field of a step. load() returns an (N, 3) float64 array in node order;
    the reader that made the field owns how it is read."""

    def __init__(self, name, load):
        self.name = name
        self.load = load


class Step:
    """One result state: number (as the solver numbers it), kind ('mode', 'static', 'time' or
    'step'), mode number, frequency in cycles per time unit, time and increment (None where not
    known), and its vector fields in file order."""

    def __init__(self, number, kind, mode=None, frequency=None, time=None, increment=None):
        self.number, self.kind, self.mode = number, kind, mode
        self.frequency, self.time, self.increment = frequency, time, increment
        self.factor = None      # a buckling mode's load factor
        self.procedure = None   # the solver's own name of the step's kind, where known
        self.fields = []
        self.other_fields = []  # names of the fields that are no vectors, for messages
        self.nodal = []         # every nodal field, vectors too, as fields.NodalField

    def describe(self):
        """'mode 1, 640.69 Hz', 'step 2, static, time 1', ... for summaries and titles."""
        if self.kind == "mode":
            text = f"mode {self.mode}"
            if self.frequency is not None:
                text += f", {self.frequency:.2f} Hz"
            return text
        if self.kind == "buckling":
            if self.mode is None:
                return f"step {self.number}, buckling base state"
            return f"step {self.number}, buckling mode {self.mode}, factor {_factor(self.factor)}"
        text = f"step {self.number}"
        if self.increment is not None and self.increment > 1:
            text += f" increment {self.increment}"
        if self.procedure is not None:
            text += f", {self.procedure}"
        elif self.kind == "static":
            text += ", static"
        if self.time is not None:
            text += f", time {self.time:g}"
        return text

    def displacement(self):
        """The first field named like a displacement, or None."""
        for field in self.fields:
            if field.name.casefold() in DISPLACEMENT_NAMES:
                return field
        return None


def _factor(value):
    return f"{value:.2f}" if abs(value) >= 1 else f"{value:.4g}"


class Results:
    """A mesh and its steps. points: (N, 3) float64; node_ids: (N,) the solver's node numbers;
    cells: list of (meshio type name, (M, n) int64 node indices); unknown: {element type name:
    count} of elements the reader could not place; steps: list of Step in file order."""

    def __init__(self, path, points, node_ids, cells, steps, unknown=None):
        self.path, self.points, self.node_ids = path, points, node_ids
        self.cells, self.steps = cells, steps
        self.unknown = dict(unknown or {})


def as_vectors(values, count):
    """Nodal values as (count, 3) float64: 2-component fields get a zero z."""
    values = np.asarray(values, dtype=np.float64)
    if values.ndim != 2 or values.shape[0] != count or values.shape[1] not in (2, 3):
        return None
    if values.shape[1] == 2:
        values = np.concatenate([values, np.zeros((count, 1))], axis=1)
    return values
