"""Every file a run writes: the plain 3DFACE DXF the viewer reads and the settings file, all
complete or none.

A face is four corners of (x, y, z); a triangle repeats its third corner as the fourth."""

import errno
import fcntl
import os
import shutil
import subprocess
import tempfile


class WriteFailure(Exception):
    """An output could not be written; the text is the whole message, beginning with its path."""


class Text:
    """A text output (the settings file). A name that is not UTF-8 keeps its own bytes, so the
    viewer opens the file it names."""

    def __init__(self, text):
        self.data = text.encode("utf-8", "surrogateescape")


def write_all(outputs, on_writing=None, workspace=None):
    """Writes each (path, faces) of outputs. Files are made in a work folder beside their final
    names and renamed only when all are complete, so a failure leaves every earlier output as it
    was and raises WriteFailure. A device or a pipe (/dev/stdout) is written in place, and a
    symbolic link keeps pointing to the file it names. on_writing(path), when given, is called
    before each output. faces may also be a Text, or an object whose write_dxf_file(path, fresh)
    writes the text itself (fresh: path is a new file of ours that it may replace). workspace:
    the run's Workspace, else one of this call's own."""
    if workspace is None:
        with Workspace() as own:
            return write_all(outputs, on_writing, own)
    staged = []
    current = outputs[0][0] if outputs else ""
    try:
        for current, faces in outputs:
            if on_writing is not None:
                on_writing(current)
            if os.path.exists(current) and not (os.path.isfile(current) or os.path.isdir(current)):
                write_in_place(current, faces)
            else:
                target = os.path.realpath(current)
                if os.path.isdir(target):  # found now, before any output is renamed into place
                    raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
                folder = workspace.folder_for(target)
                staged.append((write_temporary(target, faces, folder), target))
        for temporary, target in staged:
            os.replace(temporary, target)
    except OSError as error:
        raise WriteFailure(f"{current}: cannot write: {error.strerror or error}")
    finally:
        for temporary, _target in staged:
            remove_quietly(temporary)


WORK_PREFIX = ".quilmar_import."
LOCK = "lock"


class Workspace:
    """The run's work folders, one beside each output folder, holding the files of the run until
    they are renamed into place. Each is locked while the run lives, so that a later run can tell
    a folder that a killed run left behind, and removes it."""

    def __init__(self):
        self.folders = {}   # directory -> (work folder, descriptor of its lock)

    def __enter__(self):
        return self

    def __exit__(self, *_exception):
        self.close()

    def folder_for(self, target):
        """The work folder in the directory of target (made on the first call); raises
        OSError."""
        directory = os.path.dirname(os.path.realpath(target))
        if directory not in self.folders:
            sweep(directory)
            folder = tempfile.mkdtemp(prefix=WORK_PREFIX, dir=directory)
            try:
                self.folders[directory] = (folder, locked_file(folder))
            except BaseException:
                shutil.rmtree(folder, ignore_errors=True)
                raise
        return self.folders[directory][0]

    def close(self):
        for folder, descriptor in self.folders.values():
            shutil.rmtree(folder, ignore_errors=True)
            os.close(descriptor)
        self.folders = {}


def locked_file(folder):
    """Makes the lock of folder, locked before it gets its name, so that a lock found by its name
    is held by a live run or by none. Returns its descriptor."""
    partial = os.path.join(folder, LOCK + ".new")
    descriptor = os.open(partial, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        os.rename(partial, os.path.join(folder, LOCK))
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def sweep(directory):
    """Removes the work folders in directory whose run has ended without removing them (killed):
    their lock can be taken."""
    try:
        names = [name for name in os.listdir(directory) if name.startswith(WORK_PREFIX)]
    except OSError:
        return
    for name in names:
        folder = os.path.join(directory, name)
        try:
            descriptor = os.open(os.path.join(folder, LOCK), os.O_RDWR | os.O_NOFOLLOW)
        except OSError:
            continue  # not ours, or still being made
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(descriptor)
            continue  # its run is alive
        shutil.rmtree(folder, ignore_errors=True)
        os.close(descriptor)


def write_temporary(target, faces, folder):
    """Returns the path of a new file in folder holding the faces, with target's mode (or the
    mode a new file gets)."""
    descriptor, temporary = tempfile.mkstemp(prefix=f"{os.path.basename(target)}.",
                                             suffix=".part", dir=folder)
    try:
        if os.path.isfile(target):
            mode = os.stat(target).st_mode & 0o7777
        else:
            mode = os.umask(0)
            os.umask(mode)
            mode = 0o666 & ~mode
        os.fchmod(descriptor, mode)
        if isinstance(faces, Text):
            with os.fdopen(descriptor, "wb") as stream:
                stream.write(faces.data)
        elif hasattr(faces, "write_dxf_file"):
            os.close(descriptor)
            faces.write_dxf_file(temporary, fresh=True)
        else:
            with os.fdopen(descriptor, "w", encoding="ascii", newline="\n") as stream:
                write_stream(stream, faces)
    except BaseException:
        remove_quietly(temporary)
        raise
    return temporary


RAW_MAGIC = b"QFACES1\n"


def raw_record():
    """One face of the fast reader's binary face file: its corner count, then its corners."""
    import numpy
    return numpy.dtype([("count", "u1"), ("corners", "<f8", (4, 3))])


INDEX_MAGIC = b"QINDEX1\n"
POINTS_MAGIC = b"QPOINTS1"


class IndexedFaces:
    """Faces held as corner indices (F, 4) into points (P, 3), a triangle's fourth index equal to
    its third: the text of a mesh's shared nodes is made once per node, by the fast reader's
    writer when its program is given, else face by face by write_stream: the same bytes as
    write_stream of points[corners]."""

    def __init__(self, points, corners, tool=None):
        self.points, self.corners, self.tool = points, corners, tool

    def __iter__(self):
        step = 1 << 16  # a block of faces at a time: the corners of all of them would be large
        for start in range(0, len(self.corners), step):
            yield from self.points[self.corners[start:start + step]]

    def write_dxf_file(self, path, fresh=False):
        """Writes the plain DXF to path; raises OSError."""
        import numpy

        if self.tool is None or len(self.points) > 0xFFFFFFFF:
            with open(path, "w", encoding="ascii", newline="\n") as stream:
                write_stream(stream, self)
            return
        counts = numpy.array([len(self.corners), len(self.points)], dtype="<u8").tobytes()
        process = subprocess.Popen([self.tool, "write-indexed", path], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            # Through a pipe: no file of the arrays to write, and to remove, beside the outputs.
            for part in (INDEX_MAGIC + counts, numpy.ascontiguousarray(self.corners, dtype="<u4"),
                         POINTS_MAGIC + counts[8:], numpy.ascontiguousarray(self.points,
                                                                            dtype="<f8")):
                process.stdin.write(memoryview(part).cast("B") if len(part) else b"")
            process.stdin.close()
        except BrokenPipeError:
            pass  # the writer ended early; its status and message tell why
        error = process.stderr.read().decode("utf-8", "replace")
        if process.wait() != 0:
            raise OSError(f"the fast writer failed: {error.strip()}")


def write_in_place(path, faces):
    """Writes to a device or a pipe, which cannot be replaced."""
    if isinstance(faces, Text):
        with open(path, "wb") as stream:
            stream.write(faces.data)
    elif hasattr(faces, "write_dxf_file"):
        faces.write_dxf_file(path)
    else:
        with open(path, "w", encoding="ascii", newline="\n") as stream:
            write_stream(stream, faces)


def write_stream(stream, faces):
    """Writes the whole DXF text of faces to an open text stream."""
    stream.write("0\nSECTION\n2\nENTITIES\n")
    for corners in faces:
        stream.write(face_text(corners))
    stream.write("0\nENDSEC\n0\nEOF\n")


def face_text(corners):
    """Returns one 3DFACE entity, every coordinate with fifteen decimals so nothing is rounded
    away."""
    parts = ["0\n3DFACE\n"]
    for index, (x, y, z) in enumerate(corners):
        parts.append(f"1{index}\n{x:.15f}\n2{index}\n{y:.15f}\n3{index}\n{z:.15f}\n")
    return "".join(parts)


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass
