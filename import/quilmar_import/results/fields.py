"""Every nodal field of a step with its components, whatever its kind: the vectors that can move
the model and the scalars and tensors that can colour it."""

import numpy as np

SCALAR, VECTOR, TENSOR, OTHER = "scalar", "vector", "tensor", "other"

# Symmetric tensors of six components come in this order (xx yy zz xy yz zx) from every reader.
SYMMETRIC = ((0, 3, 5), (3, 1, 4), (5, 4, 2))

# Names the solvers give their fields, as a reader of a report says them.
PLAIN_NAMES = {
    "disp": "displacement", "u": "displacement", "displacement": "displacement",
    "stress": "stress", "s": "stress", "tostrain": "total strain", "mestrain": "mechanical strain",
    "strain": "strain", "e": "strain", "ndtemp": "temperature", "nt": "temperature",
    "temperature": "temperature", "flux": "heat flux", "hfl": "heat flux", "velo": "velocity",
    "velocity": "velocity", "forc": "force", "rf": "reaction force", "pe": "equivalent plastic"
    " strain", "error": "error estimate", "rfl": "heat reaction", "zzstr": "stress (smoothed)",
}


class NodalField:
    """One nodal field: its name, its components' names in column order, and load() giving an
    (N, len(components)) float64 array in node order. kind is SCALAR, VECTOR (2 or 3
    components), TENSOR (six symmetric or nine components) or OTHER."""

    def __init__(self, name, components, load, kind=None):
        self.name, self.components, self.load = name, list(components), load
        self.kind = kind or kind_of(len(self.components))

    def describe(self):
        """'STRESS (SXX SYY SZZ SXY SYZ SZX)', 'NDTEMP (T)', 'TEMP (scalar)' for a scalar
        without a component name of its own; a vector by its name alone."""
        if self.kind == VECTOR:
            return self.name
        if self.components == [self.name]:
            return f"{self.name} (scalar)"
        return f"{self.name} ({' '.join(self.components)})"

    def plain_name(self):
        """'stress' for STRESS, the field's own name where it is not a known one."""
        return PLAIN_NAMES.get(self.name.casefold(), self.name)


def kind_of(count):
    return {1: SCALAR, 2: VECTOR, 3: VECTOR, 6: TENSOR, 9: TENSOR}.get(count, OTHER)


def generic_components(name, count):
    """Component names for a field whose file names none: x y z, xx yy zz xy yz zx, ..."""
    if count == 1:
        return [name]
    if count in (2, 3):
        return list("xyz"[:count])
    if count == 6:
        return ["xx", "yy", "zz", "xy", "yz", "zx"]
    if count == 9:
        return [a + b for a in "xyz" for b in "xyz"]
    return [str(k + 1) for k in range(count)]


def from_array(name, values, count):
    """A NodalField of an array with one row per node (any trailing shape), or None when its
    rows do not match the nodes."""
    values = np.asarray(values)
    if values.ndim == 0 or values.shape[0] != count or not np.issubdtype(values.dtype, np.number):
        return None
    flat = values.reshape(count, -1).astype(np.float64)
    return NodalField(name, generic_components(name, flat.shape[1]), lambda: flat)


def as_matrices(values):
    """(P, 3, 3) symmetric matrices of tensor rows of six (xx yy zz xy yz zx) or nine
    components; a nine-component tensor gives its symmetric part."""
    if values.shape[1] == 6:
        return values[:, np.array(SYMMETRIC)]
    full = values.reshape(-1, 3, 3)
    return 0.5 * (full + full.transpose(0, 2, 1))
