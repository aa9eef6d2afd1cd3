# quilmar_fast: runs the fast reader (quilmar_import_fast, beside quilmar_import) for the common
# ASCII DXF files and hands its faces to quilmar_import; files it does not take go to the library.
"""The fast path of quilmar_import's DXF reading.

read_model(path, tool, workdir, progress) returns a quilmar_model.Model whose faces are a numpy
array and whose `writable` writes them through the tool, or None when the library must read the
file."""

import os
import subprocess

import numpy

from quilmar_model import Model

TOOL = "quilmar_import_fast"
# Memory the fast path holds per byte of the file: its faces in the reader, then in an array.
BYTES_PER_BYTE = 2
RAW_MAGIC = b"QFACES1\n"
# A face of the binary file: its corner count, then 12 little-endian doubles.
RAW_FACE = numpy.dtype([("count", "u1"), ("corners", "<f8", (4, 3))])


def find_tool(program_dir):
    """Returns the fast reader beside quilmar_import, or None when it is not there."""
    path = os.path.join(program_dir, TOOL)
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def read_model(path, tool, workdir, progress):
    progress.reading(path)
    raw = os.path.join(workdir, f"faces{len(os.listdir(workdir))}.bin")
    try:
        result = subprocess.run([tool, "read", path, raw], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    if result.returncode != 0:
        return None
    with open(raw, "rb") as stream:
        head = stream.read(len(RAW_MAGIC) + 24)
        if not head.startswith(RAW_MAGIC):
            return None
        count, split, short = numpy.frombuffer(head[len(RAW_MAGIC):], dtype="<u8")
        records = numpy.fromfile(stream, dtype=RAW_FACE, count=int(count))
    if len(records) != count:
        return None
    model = Model(path)
    model.faces = records["corners"].astype(float)
    model.counts = records["count"].astype(int)
    model.split_faces = int(split)
    model.short_faces = int(short)
    model.writable = FastFaces(tool, raw)
    return model


class FastFaces:
    """Faces kept in the fast reader's binary file, written as DXF by the reader itself."""

    def __init__(self, tool, raw):
        self.tool = tool
        self.raw = raw
        self.shift = (0.0, 0.0, 0.0)

    def write_dxf_file(self, path):
        """Writes the plain DXF of the faces, less the shift, to path. Raises OSError."""
        result = subprocess.run([self.tool, "write", self.raw, path, *map(repr, self.shift)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise OSError(f"the fast writer failed: {result.stderr.strip()}")
