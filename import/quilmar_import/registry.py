"""The one table of input formats: what a file holds (a CAD drawing, a mesh, solver results),
the names and first bytes that tell it, and what reads it.

A format is one `register` line in the __init__ of the subpackage that reads it; nothing is
imported from a reader until a file of its format is read."""

import importlib
import os

CAD, MESH, RESULTS = "cad", "mesh", "results"
HEAD_BYTES = 64

_formats = []
_loaded = False


class Format:
    """name: the format's own name (meshio's where meshio reads it); kinds: what its files may
    hold, among CAD, MESH and RESULTS; suffixes: lower-case file name endings; sniff(head):
    whether the first bytes are of this format; readers: kind -> "module:function" within the
    package."""

    def __init__(self, name, kinds, suffixes, sniff, readers):
        self.name, self.kinds, self.suffixes = name, kinds, suffixes
        self.sniff, self.readers = sniff, readers

    def reader(self, kind):
        """Returns the reading function of this format for kind."""
        module, function = self.readers[kind].split(":")
        return getattr(importlib.import_module(f"quilmar_import.{module}"), function)


def register(name, kinds, suffixes=(), sniff=None, **readers):
    """Adds a format; earlier registrations win where two claim a name or bytes."""
    _formats.append(Format(name, tuple(kinds), tuple(suffixes), sniff, readers))


def magic(*starts):
    """Returns a sniff that takes files beginning with any of starts."""
    return lambda head: head.startswith(starts)


def formats():
    global _loaded
    if not _loaded:
        _loaded = True
        for package in ("results", "mesh", "cad"):
            importlib.import_module(f"quilmar_import.{package}")
    return _formats


def head_of(path):
    """The first bytes of path, or b"" when it cannot be read."""
    try:
        with open(path, "rb") as stream:
            return stream.read(HEAD_BYTES)
    except OSError:
        return b""


def identify(path, head=None):
    """Returns the Format of path: first bytes that only one format writes, then the name's
    suffix, then the other first bytes; None when nothing tells."""
    head = head_of(path) if head is None else head
    table = formats()
    strong = [f for f in table if f.sniff is not None and getattr(f.sniff, "strong", False)]
    for form in strong:
        if form.sniff(head):
            return form
    suffix = os.path.splitext(path)[1].lower()
    for form in table:
        if suffix and suffix in form.suffixes:
            return form
    for form in table:
        if form.sniff is not None and form.sniff(head):
            return form
    return None


def by_suffix(path):
    """Returns the Format the name of path says, or None."""
    suffix = os.path.splitext(path)[1].lower()
    return next((form for form in formats() if suffix and suffix in form.suffixes), None)


def strong(sniff):
    """Marks a sniff whose bytes decide the format whatever the file is named."""
    sniff.strong = True
    return sniff
