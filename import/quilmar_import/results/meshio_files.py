"""Read results through meshio: VTU/VTK, Gmsh .msh 2.2 and 4.1, MED, XDMF with its time series."""

import io
import contextlib

import numpy as np

from .data import Field, Results, ResultsError, Step, as_vectors
from .fields import from_array


def read_meshio(path, kind):
    """Results of a meshio-readable file; an XDMF file gives one step per time."""
    try:
        import meshio
    except ImportError:
        raise ResultsError(f"{path}: the Python module meshio is missing (Debian package"
                           " python3-meshio)")
    from ..mesh import checks
    wrong = checks.fault(path, kind)
    if wrong is not None:
        raise ResultsError(wrong)
    try:
        with _quiet():
            if kind == "xdmf":
                return _read_xdmf(path, meshio)
            return _single(path, meshio.read(path, file_format=kind))
    except (ResultsError, MemoryError):
        raise
    except (Exception, SystemExit) as error:  # meshio's readers fail in many ways, some exit
        raise ResultsError(f"{path}: not a readable {kind} file: {_plain(error)}")


def _single(path, mesh):
    """A file without time series: one step with the mesh's point data."""
    points = _points(path, mesh.points)
    step = Step(1, "step")
    _add_fields(step, mesh.point_data, len(points))
    return Results(path, points, np.arange(1, len(points) + 1), _cells(mesh.cells), [step])


def _read_xdmf(path, meshio):
    with open(path, "rb") as stream:
        series = b"Temporal" in stream.read()
    if not series:
        return _single(path, meshio.read(path, file_format="xdmf"))
    with meshio.xdmf.TimeSeriesReader(path) as reader:
        points, cells = reader.read_points_cells()
        points = _points(path, points)
        steps = []
        for index in range(reader.num_steps):
            time, point_data, _cell_data = reader.read_data(index)
            step = Step(index + 1, "time", time=float(time))
            _add_fields(step, point_data, len(points))
            steps.append(step)
    return Results(path, points, np.arange(1, len(points) + 1), _cells(cells), steps)


def _points(path, points):
    points = np.asarray(points, dtype=np.float64)
    if points.ndim != 2 or points.shape[1] not in (2, 3):
        raise ResultsError(f"{path}: the points are not 2D or 3D coordinates")
    if points.shape[1] == 2:
        points = np.concatenate([points, np.zeros((len(points), 1))], axis=1)
    return points


def _add_fields(step, point_data, count):
    """Vector fields become Fields; meshio's own bookkeeping (gmsh:*) is left out."""
    for name, values in point_data.items():
        if ":" in name:
            continue
        nodal = from_array(name, values, count)
        if nodal is not None:
            step.nodal.append(nodal)
        vectors = as_vectors(values, count)
        if vectors is None:
            count_of = _components(values)
            step.other_fields.append(f"{name} ({count_of} component{'' if count_of == 1 else 's'})")
        else:
            step.fields.append(Field(name, lambda vectors=vectors: vectors))


def _components(values):
    shape = np.shape(values)
    return 1 if len(shape) == 1 else int(np.prod(shape[1:]))


def _cells(blocks):
    return [(block.type, np.asarray(block.data, dtype=np.int64)) for block in blocks]


def _plain(error):
    text = " ".join(str(error).split()) or type(error).__name__
    return text.rstrip(".")


@contextlib.contextmanager
def _quiet():
    """meshio prints its warnings and errors; our standard output stays the summary and our
    standard error the sentence that says what failed."""
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        yield
