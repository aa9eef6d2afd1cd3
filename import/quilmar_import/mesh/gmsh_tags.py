"""Node numbers of Gmsh elements that meshio cannot be trusted with: it turns an element's node
tag into an index by a table lookup, so a tag of 0 or below silently names the last nodes."""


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
