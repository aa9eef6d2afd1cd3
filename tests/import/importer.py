# Helpers of the importer tests: quilmar_import run as a program, and its outputs read back by
# the viewer's own conversion.
import os
import subprocess

import pytest

IMPORT = os.environ["QUILMAR_IMPORT"]
DXF2DAT = os.environ["DXF2DAT_TOOL"]
DATA = os.path.join(os.environ["QUILMAR_TEST_DATA"], "import")

SQUARE = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
FACE_KINDS = ("3DFACE, SOLID, TRACE, POLYFACE, polygon mesh, MESH, REGION or an outline with a"
              " thickness")


def run_import(*args, cwd, timeout=120):
    return subprocess.run([IMPORT, *[str(arg) for arg in args]], cwd=cwd, capture_output=True,
                          text=True, timeout=timeout, stdin=subprocess.DEVNULL)


def viewer_faces(dxf_path, tmp_path):
    """The faces the viewer takes from dxf_path: four corners each, as its reader gives them."""
    middle = tmp_path / "read_back.dat"
    result = subprocess.run([DXF2DAT, str(dxf_path), str(middle)], capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    lines = middle.read_text().splitlines()
    assert len(lines) % 2 == 0
    faces = []
    for count_line, corner_line in zip(lines[0::2], lines[1::2]):
        numbers = [float(value) for value in corner_line.split(" ")]
        assert int(count_line) == 4 and len(numbers) == 12
        faces.append([tuple(numbers[k:k + 3]) for k in range(0, 12, 3)])
    assert int(result.stdout) == len(faces)
    return faces


def triangle(a, b, c):
    return [a, b, c, c]


def moved(corners, dx=0.0, dy=0.0, dz=0.0):
    return [(x + dx, y + dy, z + dz) for x, y, z in corners]


def assert_same_faces(actual, expected):
    assert len(actual) == len(expected)
    for number, (got, want) in enumerate(zip(actual, expected), 1):
        for corner_got, corner_want in zip(got, want):
            assert corner_got == pytest.approx(corner_want, abs=1e-9), f"face {number}"


def assert_only_summary(stderr):
    """The summary lines of a clean import: no warning, nothing skipped."""
    lines = stderr.splitlines()
    assert lines and all(line.startswith("quilmar_import: ") for line in lines), stderr
    assert "warning" not in stderr and "skipped" not in stderr, stderr


def convert(source, tmp_path, *options):
    out = tmp_path / "out.dxf"
    result = run_import(*options, source, out, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert_only_summary(result.stderr)
    return viewer_faces(out, tmp_path)


def leftovers(directory):
    return sorted(name for name in os.listdir(directory) if name.endswith(".part"))
