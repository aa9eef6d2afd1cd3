"""Every file a run writes: the plain 3DFACE DXF the viewer reads and the settings file, all
complete or none.

A face is four corners of (x, y, z); a triangle repeats its third corner as the fourth."""

import os
import tempfile


class WriteFailure(Exception):
    """An output could not be written; the text is the whole message, beginning with its path."""


class Text:
    """A text output (the settings file). A name that is not UTF-8 keeps its own bytes, so the
    viewer opens the file it names."""

    def __init__(self, text):
        self.data = text.encode("utf-8", "surrogateescape")


def write_faces(path, faces, on_writing=None):
    """Writes one output; see write_all."""
    write_all([(path, faces)], on_writing)


def write_pair(out_before, out_after, faces_before, faces_after, on_writing=None):
    """Writes the two models of a pair, both or neither; see write_all."""
    write_all([(out_before, faces_before), (out_after, faces_after)], on_writing)


def write_all(outputs, on_writing=None):
    """Writes each (path, faces) of outputs. Files are made beside their final names and renamed
    only when all are complete, so a failure leaves every earlier output as it was and raises
    WriteFailure. A device or a pipe (/dev/stdout) is written in place, and a symbolic link keeps
    pointing to the file it names. on_writing(path), when given, is called before each output.
    faces may also be a Text, or an object whose write_dxf_file(path, fresh) writes the text
    itself (fresh: path is a new file of ours that it may replace)."""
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
                staged.append((write_temporary(target, faces), target))
        for temporary, target in staged:
            os.replace(temporary, target)
    except OSError as error:
        for temporary, _target in staged:
            remove_quietly(temporary)
        raise WriteFailure(f"{current}: cannot write: {error.strerror or error}")


def write_temporary(target, faces):
    """Returns the path of a new file beside target holding the faces, with target's mode (or
    the mode a new file gets)."""
    directory = os.path.dirname(target)
    descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(target)}.",
                                             suffix=".part", dir=directory)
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
