"""Read an Exodus II file into the common results form, every time step (meshio reads only the
first) through netCDF4."""

import os
import re
import signal

import numpy as np

from .data import Field, Results, ResultsError, Step
from .fields import NodalField

ELEMENT_TYPES = {
    "HEX": "hexahedron", "HEX8": "hexahedron", "HEXAHEDRON": "hexahedron",
    "HEX20": "hexahedron20", "HEX27": "hexahedron27",
    "TETRA": "tetra", "TETRA4": "tetra", "TET4": "tetra", "TET": "tetra",
    "TETRA10": "tetra10", "TET10": "tetra10",
    "WEDGE": "wedge", "WEDGE6": "wedge", "WEDGE15": "wedge15",
    "PYRAMID": "pyramid", "PYRAMID5": "pyramid", "PYRAMID13": "pyramid13",
    "TRI": "triangle", "TRI3": "triangle", "TRIANGLE": "triangle", "TRISHELL": "triangle",
    "TRISHELL3": "triangle", "TRI6": "triangle6", "TRISHELL6": "triangle6",
    "QUAD": "quad", "QUAD4": "quad", "SHELL": "quad", "SHELL4": "quad",
    "QUAD8": "quad8", "SHELL8": "quad8", "QUAD9": "quad9", "SHELL9": "quad9",
    "BEAM": "line", "BEAM2": "line", "BAR": "line", "BAR2": "line", "TRUSS": "line",
    "TRUSS2": "line", "BEAM3": "line3", "BAR3": "line3", "SPHERE": "vertex",
}
# Exodus numbers the vertical edges of a hexahedron and a wedge before the top ones.
REORDER = {"hexahedron20": list(range(12)) + [16, 17, 18, 19, 12, 13, 14, 15],
           "wedge15": list(range(9)) + [12, 13, 14, 9, 10, 11]}
COMPONENT = re.compile(r"^(.*?)[_ ]?([xyzXYZ])$")
TENSOR_PART = re.compile(r"^(.*?)[_ ]?((?:xx|yy|zz|xy|yz|zx|xz|yx|zy))$", re.IGNORECASE)
# A symmetric tensor's parts in the order every reader gives them, with the other spellings.
TENSOR_ORDER = ("xx", "yy", "zz", "xy", "yz", "zx")
TENSOR_ALIASES = {"yx": "xy", "zy": "yz", "xz": "zx"}


def read_exodus(path, _name="exodus"):
    """Results with one step per stored time; fields from one variable per component
    (DISPLX/DISPLY/DISPLZ, disp_x/...) or one vector variable per name."""
    try:
        import netCDF4
    except ImportError:
        raise ResultsError(f"{path}: the Python module netCDF4 is missing (Debian package"
                           " python3-netcdf4)")
    crash = crash_of_reading(path, netCDF4)
    if crash is not None:
        raise ResultsError(f"{path}: not a readable Exodus II file: the netCDF library crashed"
                           f" reading it ({crash})")
    try:
        dataset = netCDF4.Dataset(path)
    except OSError as error:
        raise ResultsError(f"{path}: not a readable Exodus II file: {error.strerror or error}")
    try:
        with dataset:
            dataset.set_auto_mask(False)
            return _read(path, dataset)
    except ResultsError:
        raise
    except (KeyError, IndexError, ValueError, RuntimeError) as error:
        raise ResultsError(f"{path}: not a readable Exodus II file: {error}")


def crash_of_reading(path, netCDF4):
    """Reads every variable of the file once in a child process, as the netCDF library can
    crash on a damaged file; returns the signal that ended the child, or None."""
    child = os.fork()
    if child == 0:
        try:
            with netCDF4.Dataset(path) as dataset:
                dataset.set_auto_mask(False)
                for variable in dataset.variables.values():
                    variable[:]
        except BaseException:
            pass  # the reading in this process says what is wrong
        os._exit(0)
    _pid, status = os.waitpid(child, 0)
    if os.WIFSIGNALED(status):
        return signal.Signals(os.WTERMSIG(status)).name
    return None


def _read(path, dataset):
    variables = dataset.variables
    points = _coordinates(path, dataset)
    node_ids = (np.asarray(variables["node_num_map"][:], dtype=np.int64)
                if "node_num_map" in variables else np.arange(1, len(points) + 1))
    cells, unknown = _blocks(variables, len(points), path)
    times = (np.asarray(variables["time_whole"][:], dtype=np.float64)
             if "time_whole" in variables else np.zeros(0))
    names = _names(variables.get("name_nod_var"))
    steps = []
    for index, time in enumerate(times):
        step = Step(index + 1, "time", time=float(time))
        _add_fields(step, path, variables, names, index, len(points))
        steps.append(step)
    return Results(path, points, node_ids, cells, steps, unknown)


def _coordinates(path, dataset):
    variables = dataset.variables
    if "coord" in variables:
        points = np.asarray(variables["coord"][:], dtype=np.float64).T
    else:
        axes = [variables[name][:] for name in ("coordx", "coordy", "coordz") if name in variables]
        if not axes:
            raise ResultsError(f"{path}: no node coordinates (not an Exodus II file?)")
        points = np.stack([np.asarray(a, dtype=np.float64) for a in axes], axis=1)
    if points.shape[1] < 3:
        points = np.concatenate([points, np.zeros((len(points), 3 - points.shape[1]))], axis=1)
    return points


def _blocks(variables, node_count, path):
    cells, unknown = [], {}
    keys = sorted((k for k in variables if re.fullmatch(r"connect\d+", k)),
                  key=lambda k: int(k[7:]))
    for key in keys:
        block = variables[key]
        exodus_type = str(getattr(block, "elem_type", "")).upper()
        conn = np.asarray(block[:], dtype=np.int64) - 1
        kind = ELEMENT_TYPES.get(exodus_type)
        if kind is None:
            unknown[exodus_type or "without a name"] = unknown.get(exodus_type, 0) + len(conn)
            continue
        if len(conn) and (conn.min() < 0 or conn.max() >= node_count):
            raise ResultsError(f"{path}: element block {key[7:]} uses a node that does not exist")
        order = REORDER.get(kind)
        cells.append((kind, conn[:, order] if order and conn.shape[1] == len(order) else conn))
    return cells, unknown


def _names(variable):
    if variable is None:
        return []
    return [b"".join(row).decode("utf-8", "replace").strip("\0 ") for row in variable[:]]


def _add_fields(step, path, variables, names, index, count):
    """Components named NAME_x/NAMEX... become one vector; 3-wide variables are vectors. Values
    are read only for the field chosen, from the file again."""
    groups, tensors = {}, {}
    for number, name in enumerate(names, 1):
        source = (f"vals_nod_var{number}", None)
        if source[0] not in variables and "vals_nod_var" in variables:
            source = ("vals_nod_var", number - 1)
        if source[0] not in variables:
            continue
        shape = variables[source[0]].shape
        if len(shape) == 3 and source[1] is None and shape[2] == 3:
            load = (lambda s=source: _values(path, s, index))
            step.fields.append(Field(name, load))
            step.nodal.append(NodalField(name, "xyz", load))
            continue
        tensor = TENSOR_PART.match(name)
        match = COMPONENT.match(name)
        if tensor and tensor.group(1):
            part = tensor.group(2).lower()
            tensors.setdefault(tensor.group(1), {})[TENSOR_ALIASES.get(part, part)] = (name, source)
        elif match:
            groups.setdefault(match.group(1), {})[match.group(2).lower()] = source
        else:
            step.other_fields.append(f"{name} (1 component)")
            step.nodal.append(NodalField(name, [name], lambda s=source: _column(path, s, index)))
    for base, parts in groups.items():
        if {"x", "y"} <= set(parts):
            load = (lambda p=parts: _vector(path, p, index, count))
            step.fields.append(Field(base, load))
            step.nodal.append(NodalField(base, list("xyz"), load))
        else:
            step.other_fields.extend(f"{base}{axis} (1 component)" for axis in parts)
            step.nodal.extend(NodalField(f"{base}{axis}", [f"{base}{axis}"],
                                         lambda s=source: _column(path, s, index))
                              for axis, source in parts.items())
    for base, parts in tensors.items():
        if set(parts) == set(TENSOR_ORDER):
            sources = [parts[part][1] for part in TENSOR_ORDER]
            step.other_fields.append(f"{base} (6 components)")
            step.nodal.append(NodalField(base, list(TENSOR_ORDER), lambda s=sources: np.stack(
                [_values(path, source, index) for source in s], axis=1)))
        else:
            for name, source in parts.values():
                step.other_fields.append(f"{name} (1 component)")
                step.nodal.append(NodalField(name, [name],
                                             lambda s=source: _column(path, s, index)))


def _values(path, source, index):
    """The values of one variable (name, slot or None) at time step index, as float64."""
    import netCDF4
    try:
        with netCDF4.Dataset(path) as dataset:
            dataset.set_auto_mask(False)
            variable = dataset.variables[source[0]]
            values = variable[index] if source[1] is None else variable[index, source[1]]
            return np.asarray(values, dtype=np.float64)
    except (OSError, KeyError, IndexError, RuntimeError) as error:
        raise ResultsError(f"{path}: cannot read {source[0]}: {error}")


def _column(path, source, index):
    return _values(path, source, index)[:, None]


def _vector(path, parts, index, count):
    columns = [_values(path, parts[axis], index) if axis in parts else np.zeros(count)
               for axis in "xyz"]
    return np.stack(columns, axis=1)
