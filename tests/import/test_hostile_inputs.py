# quilmar_import on damaged and hostile inputs made by the real tools (ccx, meshio, ezdxf) and then
# spoiled: one sentence naming the file and what is wrong, never a traceback, nothing written;
# names a settings file cannot hold; inserts that would expand past the memory.
import os
import re
import subprocess

import ezdxf
import meshio
import netCDF4
import numpy as np
import pytest

from importer import DATA, SQUARE, leftovers, run_import, viewer_faces
from results_support import solve

QUILMAR = os.path.join(os.environ["QUILMAR_BUILD_DIR"], "viewer", "quilmar")
POINTS = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1]], dtype=float)


@pytest.fixture(scope="module")
def frd_lines(tmp_path_factory):
    frd, _dat = solve("two_hex.inp", tmp_path_factory.mktemp("two_hex"))
    return frd.read_text().split("\n")


def spoil_frd(lines, starts, change):
    """The lines with the first one that starts with starts changed by change; returns the text
    and the changed line's number."""
    lines = list(lines)
    number = next(k for k, line in enumerate(lines) if line.startswith(starts))
    if starts == "    2C" or starts == " -4  DISP":
        number = next(k for k in range(number + 1, len(lines)) if lines[k].startswith(" -1"))
    lines[number] = change(lines[number])
    return "\n".join(lines), number + 1


def first_value(text):
    return lambda line: line[:13] + text + line[25:]


def tetra_file(path, index, **options):
    cells = [("tetra", np.array([[0, 1, 2, index]]))]
    meshio.write(path, meshio.Mesh(POINTS, cells, point_data={"U": np.full((5, 3), 0.1)}), **options)


def triangle_file(path, index, points=POINTS, **options):
    meshio.write(path, meshio.Mesh(points, [("triangle", np.array([[0, 1, index]]))]), **options)


def exodus_naming_node(path, number):
    tetra_file(path, 3)
    with netCDF4.Dataset(path, "a") as dataset:
        dataset.variables["connect1"][0, 3] = number


@pytest.mark.parametrize("make, args, message", [
    (lambda d: tetra_file(d / "r.vtk", 99, binary=False), ["r.vtk", "b.dxf", "a.dxf"],
     "r.vtk: tetra cell 1 names node index 99, outside the 5 nodes the file holds (0 to 4)"),
    (lambda d: tetra_file(d / "r.vtk", -1, binary=False), ["r.vtk", "b.dxf", "a.dxf"],
     "r.vtk: tetra cell 1 names node index -1, outside the 5 nodes the file holds (0 to 4)"),
    (lambda d: tetra_file(d / "r.vtu", -2), ["r.vtu", "b.dxf", "a.dxf"],
     "r.vtu: tetra cell 1 names node index -2, outside"),
    (lambda d: exodus_naming_node(d / "r.e", 0), ["r.e", "b.dxf", "a.dxf"],
     "r.e: element block 1 uses a node that does not exist"),
    (lambda d: triangle_file(d / "s.vtk", 99, binary=False), ["s.vtk", "o.dxf"],
     "s.vtk: triangle cell 1 names node index 99, outside the 5 nodes"),
    (lambda d: triangle_file(d / "s.vtk", -1, binary=False), ["s.vtk", "o.dxf"],
     "s.vtk: triangle cell 1 names node index -1, outside the 5 nodes"),
    # meshio turns a Gmsh node tag into an index by a table, so tag 0 would name the last node.
    (lambda d: tetra_file(d / "r.msh", -1, file_format="gmsh22", binary=False),
     ["r.msh", "b.dxf", "a.dxf"], "r.msh: line 14: an element names node 0, which is not in the node table"),
    (lambda d: tetra_file(d / "r.msh", -1, file_format="gmsh", binary=False),
     ["r.msh", "b.dxf", "a.dxf"], "r.msh: line 21: an element names node 0"),
    (lambda d: triangle_file(d / "s.msh", -1, file_format="gmsh22", binary=False),
     ["s.msh", "o.dxf"], "s.msh: line 14: an element names node 0"),
    (lambda d: triangle_file(d / "s.vtk", 2, points=POINTS * [1e308, 1, 1], binary=False),
     ["s.vtk", "o.dxf"], "s.vtk: face 1 has a coordinate too large to square (1e+308)"),
    (lambda d: meshio.write(d / "r.vtu", meshio.Mesh(
        POINTS, [("tetra", np.array([[0, 1, 2, 4]]))], point_data={"U": np.full((5, 3), 1e308)})),
     ["r.vtu", "b.dxf", "a.dxf"], "r.vtu: node 1 has a U value too large to square (1e+308)"),
], ids=["vtk-beyond", "vtk-negative", "vtu-negative", "exodus-zero", "surface-vtk-beyond",
        "surface-vtk-negative", "gmsh22-tag-0", "gmsh41-tag-0", "surface-gmsh-tag-0",
        "surface-coordinate-1e308", "vtu-displacement-1e308"])
def test_a_mesh_naming_a_node_it_lacks_or_a_value_too_large_is_refused(tmp_path, make, args,
                                                                      message):
    make(tmp_path)
    assert_refused(run_import(*args, cwd=tmp_path), message, tmp_path, args)


@pytest.mark.parametrize("starts, change, message", [
    (" -5", lambda line: line[:33] + "  x  " + line[38:],
     "line {line}: expected a number in columns 34-38, found 'x'"),
    (" -4  DISP", first_value("1.00000E+308"), "node 1 has a DISP value too large to square (1e+308)"),
    ("    2C", first_value("1.00000E+308"), "node 1 has a coordinate too large to square (1e+308)"),
    (" -4  DISP", first_value("        -inf"), "node 1 has a DISP value that is not a finite number"),
], ids=["component-line", "displacement-1e308", "coordinate-1e308", "displacement-inf"])
def test_a_spoiled_frd_is_refused_with_its_line_or_node(tmp_path, frd_lines, starts, change, message):
    text, line = spoil_frd(frd_lines, starts, change)
    (tmp_path / "job.frd").write_text(text)
    args = ["job.frd", "b.dxf", "a.dxf"]
    assert_refused(run_import(*args, cwd=tmp_path), "job.frd: " + message.format(line=line),
                   tmp_path, args)


@pytest.mark.parametrize("options", [[], ["--library"]], ids=["fast", "library"])
def test_a_drawing_coordinate_too_large_to_square_is_refused(tmp_path, options):
    (tmp_path / "huge.dxf").write_text(
        "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n"
        "32\n0\n13\n0\n23\n-1e308\n33\n0\n0\nENDSEC\n0\nEOF\n")
    args = [*options, "huge.dxf", "o.dxf"]
    assert_refused(run_import(*args, cwd=tmp_path),
                   "huge.dxf: face 1 has a coordinate too large to square (-1e+308)", tmp_path, args)


def assert_refused(result, message, folder, args):
    assert result.returncode == 1, result.stderr
    assert result.stderr == f"quilmar_import: {message}\n" or (
        result.stderr.startswith(f"quilmar_import: {message}") and result.stderr.count("\n") == 1), \
        result.stderr
    for name in args:
        if name.endswith(".dxf") and not name.startswith("huge"):
            assert not (folder / name).exists(), name
    assert leftovers(folder) == [] and not [n for n in os.listdir(folder) if n.startswith(".")]


def test_a_polyface_vertex_without_its_x_is_skipped_and_named(tmp_path):
    doc = ezdxf.new("R2000")
    polyface = doc.modelspace().add_polyface()
    polyface.append_face(SQUARE)
    doc.modelspace().add_3dface(SQUARE)
    doc.saveas(tmp_path / "polyface.dxf")
    text = (tmp_path / "polyface.dxf").read_text()
    vertex = text.index("\nVERTEX\n")
    x = text.index("\n 10\n", vertex)
    spoiled = text[:x] + text[text.index("\n", x + 5):]  # the group code and its value gone
    (tmp_path / "polyface.dxf").write_text(spoiled)
    result = run_import("polyface.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ("out.dxf: 1 face from polyface.dxf; 1 POLYLINE skipped (a vertex lacks"
                             " its x, y or z value)\n")
    assert len(viewer_faces(tmp_path / "out.dxf", tmp_path)) == 1


# Names and the settings file.

def test_an_output_name_that_is_not_utf8_is_written_and_named_as_its_bytes(tmp_path):
    name = b"mod\xe9le.dxf"
    result = subprocess.run([os.environ["QUILMAR_IMPORT"].encode(), os.path.join(DATA, "polyface.dxf").encode(),
                             name, b"--settings", b"s.conf"], cwd=tmp_path, capture_output=True,
                            timeout=120, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(name + b": ")
    assert os.path.isfile(os.path.join(bytes(tmp_path), name))
    shown = subprocess.run([QUILMAR, "--print-settings", "s.conf"], cwd=tmp_path, capture_output=True,
                           timeout=60)
    assert b"dxf_nonallaxis " + name + b"\n" in shown.stdout


@pytest.mark.parametrize("name, reason", [
    ("new\nline.dxf", "holds a line break"), ('say "hi".dxf', "holds a double quote"),
    ("n" * 1000 + ".dxf", "is longer than a settings line holds"),
], ids=["newline", "quote", "long"])
@pytest.mark.parametrize("kind", ["drawing", "results"])
def test_a_settings_file_is_refused_for_a_name_it_cannot_hold(tmp_path, frd_lines, name, reason,
                                                             kind):
    if kind == "drawing":
        args = [os.path.join(DATA, "polyface.dxf"), name, "--settings", "s.conf"]
    else:
        (tmp_path / "job.frd").write_text("\n".join(frd_lines))
        args = ["--settings", "s.conf", "job.frd", "b.dxf", name]
    result = run_import(*args, cwd=tmp_path)
    assert result.returncode == 1
    assert f" {reason}, which a settings file cannot; choose another name or leave out" \
           " --settings\n" in result.stderr
    assert result.stderr.count("\n") == 1
    assert sorted(os.listdir(tmp_path)) == (["job.frd"] if kind == "results" else [])


@pytest.mark.parametrize("kind", ["drawing", "results"])
def test_a_settings_file_that_cannot_be_written_leaves_the_earlier_outputs_alone(tmp_path, frd_lines, kind):
    (tmp_path / "s.conf").mkdir()
    if kind == "drawing":
        outputs = ["out.dxf"]
        args = [os.path.join(DATA, "polyface.dxf"), "out.dxf", "--settings", "s.conf"]
    else:
        (tmp_path / "job.frd").write_text("\n".join(frd_lines))
        outputs = ["b.dxf", "a.dxf"]
        args = ["--settings", "s.conf", "job.frd", "b.dxf", "a.dxf"]
    for name in outputs:
        (tmp_path / name).write_text("earlier\n")
    result = run_import(*args, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == "quilmar_import: s.conf: cannot write: Is a directory\n"
    for name in outputs:
        assert (tmp_path / name).read_text() == "earlier\n"
    assert leftovers(tmp_path) == [] and not [n for n in os.listdir(tmp_path) if n.startswith(".")]


# Inserts that expand a small file without bound.

def minsert(path, rows, columns):
    doc = ezdxf.new("R2000")
    doc.blocks.new("CELL").add_3dface(SQUARE)
    doc.modelspace().add_blockref("CELL", (0, 0, 0)).grid(size=(rows, columns), spacing=(1, 1))
    doc.saveas(path)


def nested_doubling(path, levels):
    doc = ezdxf.new("R2000")
    doc.blocks.new("B0").add_3dface(SQUARE)
    for level in range(1, levels):
        block = doc.blocks.new(f"B{level}")
        block.add_blockref(f"B{level - 1}", (0, 0, 0))
        block.add_blockref(f"B{level - 1}", (1, 0, 0))
    doc.modelspace().add_blockref(f"B{levels - 1}", (0, 0, 0))
    doc.saveas(path)


@pytest.mark.parametrize("make, limit, refusal", [
    (lambda p: minsert(p, 100000, 100000), None, "the MINSERT of block CELL .* would place"
     " 10,000,000,000 entities, about 10,000.0 GB of memory, but only [0-9.]+ GB are free"),
    (lambda p: nested_doubling(p, 40), None, "the INSERT of block B39 .* would place"
     " 549,755,813,888 entities, .*"),
    # Under an address-space limit the free memory is what the limit leaves.
    (lambda p: minsert(p, 2000, 2000), 1_500_000_000, "the MINSERT of block CELL .* would place"
     " 4,000,000 entities, about 4.0 GB of memory, but only [0-9.]+ GB are free"),
], ids=["minsert-1e10", "nested-2^39", "minsert-under-prlimit"])
def test_an_insert_that_would_expand_past_the_memory_is_refused_before_expanding(tmp_path, make,
                                                                                 limit, refusal):
    make(tmp_path / "small.dxf")
    assert os.path.getsize(tmp_path / "small.dxf") < 50_000
    command = [os.environ["QUILMAR_IMPORT"], "small.dxf", "out.dxf"]
    if limit:
        command = ["prlimit", f"--as={limit}", *command]
    result = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True, timeout=60,
                            stdin=subprocess.DEVNULL)
    assert result.returncode == 1
    assert re.fullmatch(f"quilmar_import: small.dxf: {refusal}\n", result.stderr), result.stderr
    assert sorted(os.listdir(tmp_path)) == ["small.dxf"]
