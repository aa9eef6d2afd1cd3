"""The one entry point of the results readers: the registry tells the format from the file's
content and name."""

import os

from .. import registry
from ..inputs import cell_outside, outside_text
from .data import ResultsError


def read_results(path):
    """Results of the file at `path`; raises ResultsError with the sentence for the user."""
    if os.path.isdir(path):
        raise ResultsError(f"{path}: a directory, not a results file")
    if not os.path.exists(path):
        raise ResultsError(f"{path}: no such file")
    form = registry.identify(path)
    if form is None or registry.RESULTS not in form.kinds:
        raise ResultsError(f"{path}: not a results file this program reads (CalculiX .frd,"
                           " VTU/VTK, Gmsh .msh, MED, XDMF or Exodus II)")
    results = form.reader(registry.RESULTS)(path, form.name)
    outside = cell_outside(len(results.points), results.cells)
    if outside is not None:
        raise ResultsError(outside_text(path, len(results.points), outside))
    return results
