"""The one entry point of the results readers: the registry tells the format from the file's
content and name."""

import os

from .. import registry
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
    return form.reader(registry.RESULTS)(path, form.name)
