"""The faces of mesh files (STL, OBJ, PLY, OFF and the other surface formats of Debian's meshio),
in the order the library gives them: read_model(path, layers, progress) returns a model.Model or
raises ImportFailure."""

import contextlib
import io
import os
import warnings

from .. import registry
from ..inputs import cell_outside, outside_text
from . import checks
from ..model import ImportFailure, Model, add_polygon

SURFACE_CELLS = ("triangle", "quad", "polygon")


def read_model(path, layers, progress):
    if layers:
        raise ImportFailure(f"{path}: a mesh file has no layers; leave out --layer")
    progress.reading(path)
    if os.path.isdir(path):
        raise ImportFailure(f"{path}: cannot read: Is a directory")
    if os.path.getsize(path) == 0:
        raise ImportFailure(f"{path}: the file is empty")
    form = registry.identify(path)
    wrong = checks.fault(path, form.name) if form is not None else None
    if wrong is not None:
        raise ImportFailure(wrong)
    if form is not None and form.name == "exodus":
        crash = exodus_crash(path)
        if crash is not None:
            raise ImportFailure(f"{path}: not a readable mesh file: the netCDF library crashed"
                                f" reading it ({crash})")
    mesh = read_mesh(path)
    model = Model(path)
    points = mesh.points
    if points.ndim != 2 or points.shape[1] not in (2, 3):
        raise ImportFailure(f"{path}: its points have {points.shape[-1]} coordinates, not 3")
    outside = cell_outside(len(points), [(block.type, block.data) for block in mesh.cells
                                         if block.type.startswith(SURFACE_CELLS)])
    if outside is not None:
        raise ImportFailure(outside_text(path, len(points), outside))
    for block in mesh.cells:
        if not block.type.startswith(SURFACE_CELLS):
            model.others[block.type] += len(block.data)
            continue
        for cell in block.data:
            corners = [point3(points[index]) for index in cell]
            add_polygon(model, corners, progress, mesh_face=False)
    if not model.faces:
        held = ", ".join(f"{count} {kind}" for kind, count in model.others.items()) or "no cells"
        raise ImportFailure(f"{path}: no faces (triangles, quads or polygons); it holds {held}")
    return model


def read_mesh(path):
    """Returns the meshio mesh of path. Raises ImportFailure with the library's reason; meshio
    ends some reads with SystemExit instead of an exception."""
    try:
        import meshio
    except Exception as error:
        raise ImportFailure(f"the mesh library meshio (Debian package python3-meshio) cannot be"
                            f" loaded: {type(error).__name__}: {error}")
    try:
        with warnings.catch_warnings(), contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()):
            warnings.simplefilter("ignore")  # meshio's chatter; our sentence says what failed
            return meshio.read(path, file_format=_format_by_content(path))
    except MemoryError:
        raise ImportFailure(f"{path}: too large for the memory at hand")
    except OSError as error:
        raise ImportFailure(f"{path}: cannot read: {error.strerror or error}")
    except (Exception, SystemExit) as error:
        text = " ".join(str(error).split()) or type(error).__name__
        raise ImportFailure(f"{path}: not a readable mesh file: {text}")


def exodus_crash(path):
    try:
        import netCDF4
    except ImportError:
        return None  # meshio says so
    from ..results.exodus import crash_of_reading
    return crash_of_reading(path, netCDF4)


def _format_by_content(path):
    """meshio's name of a file's format where its name does not tell it, else None (meshio
    tells it from the name)."""
    if registry.by_suffix(path) is not None:
        return None
    form = registry.identify(path)
    return form.name if form is not None else None


def point3(point):
    return (float(point[0]), float(point[1]), float(point[2]) if len(point) > 2 else 0.0)
