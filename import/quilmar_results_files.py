# quilmar_results_files: tells the format of a solver results file from its content and
# name and hands it to the reader of that format.
"""Format detection and the one entry point of the results readers."""

import os

from quilmar_results_data import ResultsError

MESHIO_SUFFIXES = {".vtu": "vtu", ".vtk": "vtk", ".msh": "gmsh", ".med": "med", ".rmed": "med",
                   ".xdmf": "xdmf", ".xmf": "xdmf"}
EXODUS_SUFFIXES = (".exo", ".e", ".ex2", ".exii", ".gen")


def results_format(path):
    """'frd', 'exodus', a meshio format name, or None when the file is no results file we read
    (a DXF drawing, for one)."""
    try:
        with open(path, "rb") as stream:
            head = stream.read(64)
    except OSError:
        head = b""
    suffix = os.path.splitext(path)[1].lower()
    if suffix == ".frd" or head.startswith(b"    1C"):
        return "frd"
    if suffix in EXODUS_SUFFIXES or (head.startswith(b"CDF") and suffix not in MESHIO_SUFFIXES):
        return "exodus"
    if suffix in MESHIO_SUFFIXES:
        return MESHIO_SUFFIXES[suffix]
    if head.startswith(b"$MeshFormat"):
        return "gmsh"
    if head.startswith(b"# vtk DataFile"):
        return "vtk"
    if head.lstrip().startswith(b"<?xml") or head.lstrip().startswith(b"<VTKFile"):
        return "vtu" if b"VTKFile" in head else "xdmf"
    return None


def read_results(path):
    """Results of the file at `path`; raises ResultsError with the sentence for the user."""
    if os.path.isdir(path):
        raise ResultsError(f"{path}: a directory, not a results file")
    if not os.path.exists(path):
        raise ResultsError(f"{path}: no such file")
    kind = results_format(path)
    if kind == "frd":
        from quilmar_results_frd import read_frd
        return read_frd(path)
    if kind == "exodus":
        from quilmar_results_exodus import read_exodus
        return read_exodus(path)
    if kind is None:
        raise ResultsError(f"{path}: not a results file this program reads (CalculiX .frd,"
                           " VTU/VTK, Gmsh .msh, MED, XDMF or Exodus II)")
    from quilmar_results_meshio import read_meshio
    return read_meshio(path, kind)
