"""The fast path of the DXF reading: quilmar's own reader of the common ASCII files, a program
of its own (quilmar_import_fast) whose path the entry script gives; files it does not take go
to the library.

start(path, tool, workdir) starts the reader on one input, so that several inputs and the rest
of the start-up run beside it; finish(reading) returns a model.Model whose faces are a
numpy array and whose `writable` writes them, or None when the library must read the file."""

import ctypes
import os
import shutil
import signal
import subprocess

from ..model import Model, check_corners
from ..output import RAW_MAGIC, raw_record

# Memory the fast path holds per byte of the file: its faces in the reader, then in an array.
BYTES_PER_BYTE = 2
PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _end_with_parent(parent=os.getpid()):
    """Runs in the reader's process before it starts: the kernel kills it when the importer
    ends, however it ends, so that no reader runs on after a killed import."""
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != parent:  # the importer ended before the line above
        os._exit(1)


class Reading:
    """One run of the fast reader: its input, its files and its process."""

    def __init__(self, path, tool, workdir, number):
        self.path = path
        self.tool = tool
        self.raw = os.path.join(workdir, f"faces{number}.bin")
        self.dxf = os.path.join(workdir, f"faces{number}.dxf")
        try:
            self.process = subprocess.Popen([tool, "read", path, self.raw, self.dxf],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL,
                                            preexec_fn=_end_with_parent)
        except OSError:
            self.process = None


def start(path, tool, workdir, number):
    """Returns the Reading of path, started."""
    return Reading(path, tool, workdir, number)


def finish(reading):
    """Waits for the reading; returns its Model, or None when the library must read the file."""
    if reading.process is None or reading.process.wait() != 0:
        return None
    import numpy

    face = raw_record()
    with open(reading.raw, "rb") as stream:
        head = stream.read(len(RAW_MAGIC) + 24)
        if not head.startswith(RAW_MAGIC):
            return None
        count, split, short = numpy.frombuffer(head[len(RAW_MAGIC):], dtype="<u8")
        records = numpy.fromfile(stream, dtype=face, count=int(count))
    if len(records) != count:
        return None
    model = Model(reading.path)
    model.faces = records["corners"].astype(float)
    check_corners(reading.path, model.faces)
    model.counts = records["count"].astype(int)
    model.split_faces = int(split)
    model.short_faces = int(short)
    model.writable = FastFaces(reading)
    return model


def stop(reading):
    """Ends a reading whose result is no longer needed."""
    if reading.process is not None and reading.process.poll() is None:
        reading.process.kill()
        reading.process.wait()


class FastFaces:
    """Faces kept in the fast reader's files: the plain DXF it wrote, and the binary faces from
    which it writes them shifted."""

    def __init__(self, reading):
        self.reading = reading
        self.shift = (0.0, 0.0, 0.0)

    def write_dxf_file(self, path, fresh=False):
        """Writes the plain DXF of the faces, less the shift, to path; a fresh path (a new file
        of the caller's) may be replaced by the reader's own file. Raises OSError."""
        if self.shift == (0.0, 0.0, 0.0):
            if fresh:
                try:
                    mode = os.stat(path).st_mode & 0o7777
                    os.replace(self.reading.dxf, path)
                    os.chmod(path, mode)
                    return
                except OSError:  # another file system: copied instead
                    pass
            with open(self.reading.dxf, "rb") as source, open(path, "wb") as target:
                shutil.copyfileobj(source, target, 1 << 20)
            return
        result = subprocess.run([self.reading.tool, "write", self.reading.raw, path,
                                 *map(repr, self.shift)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, preexec_fn=_end_with_parent)
        if result.returncode != 0:
            raise OSError(f"the fast writer failed: {result.stderr.strip()}")
