"""Checks of the command line's files: inputs are regular files that fit in memory, and no
output names an input."""

import os
import resource
import stat

from .model import ImportFailure

# The DXF library holds about this many bytes of objects per byte of the file it reads.
LIBRARY_BYTES_PER_BYTE = 16


def check_input(path):
    """Raises ImportFailure unless path is a regular file (or a directory, which the readers
    name); a pipe or a device could be read without end."""
    try:
        mode = os.stat(path).st_mode
    except OSError as error:
        raise ImportFailure(f"{path}: cannot read: {error.strerror or error}")
    if stat.S_ISREG(mode) or stat.S_ISDIR(mode):
        return
    kind = ("a pipe" if stat.S_ISFIFO(mode) else "a device" if stat.S_ISCHR(mode) or
            stat.S_ISBLK(mode) else "a socket" if stat.S_ISSOCK(mode) else "not a regular file")
    raise ImportFailure(f"{path}: {kind}, not a file; save the model to a file first")


def check_memory(path, bytes_per_byte=LIBRARY_BYTES_PER_BYTE):
    """Raises ImportFailure when reading path would need more memory than the machine has free."""
    try:
        size = os.path.getsize(path)
    except OSError:
        return
    free = available_memory()
    needed = size * bytes_per_byte
    if free is not None and needed > free:
        raise ImportFailure(f"{path}: {size / 1e6:.0f} MB would need about {needed / 1e9:.1f} GB of"
                            f" memory to read, but only {free / 1e9:.1f} GB are free")


def available_memory():
    """Returns the bytes of memory and swap that are free, less where the process's address
    space limit leaves less, or None when the system does not say."""
    try:
        with open("/proc/meminfo", encoding="ascii") as stream:
            fields = dict(line.split(":", 1) for line in stream if ":" in line)
        kib = int(fields["MemAvailable"].split()[0]) + int(fields.get("SwapFree", "0 kB").split()[0])
    except (OSError, KeyError, ValueError):
        return None
    free = kib * 1024
    limit, _hard = resource.getrlimit(resource.RLIMIT_AS)
    if limit != resource.RLIM_INFINITY:
        free = min(free, max(limit - address_space_used(), 0))
    return free


def address_space_used():
    """Bytes of address space the process has mapped (VmSize)."""
    try:
        with open("/proc/self/status", encoding="ascii") as stream:
            for line in stream:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError):
        pass
    return 0


def check_outputs(inputs, outputs):
    """Raises ImportFailure when an output is one of the inputs (also through a link or a second
    name) or two outputs are the same file."""
    seen = []
    for output in outputs:
        for path in inputs:
            if same_file(output, path):
                raise ImportFailure(f"{output}: is the input {path}; it would be overwritten,"
                                    " so nothing is written")
        for earlier in seen:
            if same_file(output, earlier):
                raise ImportFailure(f"{output}: is also the output {earlier}; name different"
                                    " files")
        seen.append(output)


def same_file(a, b):
    if os.path.realpath(a) == os.path.realpath(b):
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def cell_outside(count, cells):
    """Returns (kind, cell number from 1, node index) of the first cell that names a node outside
    the count nodes of its file, or None; cells is a list of (kind, (M, n) node indices)."""
    import numpy

    for kind, conn in cells:
        conn = numpy.asarray(conn)
        if conn.size == 0:
            continue
        bad = numpy.flatnonzero(((conn < 0) | (conn >= count)).any(axis=1))
        if len(bad):
            row = conn[bad[0]]
            return kind, int(bad[0]) + 1, int(row[(row < 0) | (row >= count)][0])
    return None


def outside_text(path, count, found):
    kind, number, index = found
    return (f"{path}: {kind} cell {number} names node index {index}, outside the {count} nodes"
            f" the file holds (0 to {count - 1})")
