"""What meshio cannot be trusted with, looked for before it reads a file: fault(path, name)
returns the sentence for a file of format name that it would misread or read without end, or
None.

Gmsh: meshio turns an element's node tag into an index by a table lookup, so a tag of 0 or below
silently names the last nodes. PLY and OFF: meshio looks for the next line of a header until it
finds one, so a header cut short, or a count no file of this size holds, reads without end."""

import os
import re


def fault(path, name):
    check = CHECKS.get(name)
    return check(path) if check is not None else None


def _gmsh(path):
    found = first_bad_node_tag(path)
    return bad_tag_text(path, found) if found is not None else None


def _head(path, size=1 << 16):
    with open(path, "rb") as stream:
        return stream.read(size)


def _too_many(path, counts):
    size = os.path.getsize(path)
    for what, count in counts:
        if count > size:
            return (f"{path}: its header counts {count} {what}, more than a file of {size} bytes"
                    " holds")
    return None


def _ply(path):
    try:
        head = _head(path)
    except OSError:
        return None
    if not head.startswith(b"ply"):
        return None
    if not re.search(rb"^end_header\s*$", head, re.M):
        return f"{path}: its header has no end_header line (cut short?)"
    counts = [(f"{kind.decode()} elements", int(count)) for kind, count in
              re.findall(rb"^element (\w+) (\d+)", head.split(b"end_header")[0], re.M)]
    return _too_many(path, counts)


def _off(path):
    try:
        lines = _head(path).split(b"\n")
    except OSError:
        return None
    if not lines or lines[0].strip() != b"OFF":
        return None
    for line in lines[1:-1]:  # the last piece may be cut by the head's size
        text = line.strip()
        if text and not text.startswith(b"#"):
            fields = text.split()
            try:
                counts = [int(field) for field in fields[:2]]
            except ValueError:
                return None  # meshio says what is wrong
            return _too_many(path, zip(("vertices", "faces"), counts))
    return f"{path}: no line of counts after its OFF line (cut short?)"


def first_bad_node_tag(path):
    """Returns (line number, tag) of the first element node tag below 1 in an ASCII Gmsh file
    (formats 2.2 and 4.1), or None; binary files and other versions are not looked at."""
    try:
        with open(path, "rb") as stream:
            return _scan(stream)
    except (OSError, ValueError, IndexError):
        return None  # the reader then says what is wrong with the file


def _scan(stream):
    version = None
    number = 0
    lines = iter(stream)
    for raw in lines:
        number += 1
        text = raw.strip()
        if text == b"$MeshFormat":
            fields = next(lines).split()
            number += 1
            if len(fields) < 2 or fields[1] != b"0":
                return None
            version = fields[0]
        elif text == b"$Elements" and version is not None:
            scan = _elements22 if version.startswith(b"2") else _elements41 if version.startswith(b"4") else None
            return scan(lines, number) if scan else None
    return None


def _elements22(lines, number):
    count = int(next(lines))
    number += 1
    for _ in range(count):
        fields = next(lines).split()
        number += 1
        for tag in fields[3 + int(fields[2]):]:
            if int(tag) < 1:
                return number, int(tag)
    return None


def _elements41(lines, number):
    blocks = int(next(lines).split()[0])
    number += 1
    for _ in range(blocks):
        elements = int(next(lines).split()[3])
        number += 1
        for _ in range(elements):
            fields = next(lines).split()
            number += 1
            for tag in fields[1:]:
                if int(tag) < 1:
                    return number, int(tag)
    return None


def bad_tag_text(path, found):
    line, tag = found
    return f"{path}: line {line}: an element names node {tag}, which is not in the node table"


CHECKS = {"gmsh": _gmsh, "ply": _ply, "off": _off}
