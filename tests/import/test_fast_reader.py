# The fast reader against the library: on every file both take, quilmar_import writes the same
# bytes and the same summary either way; files the fast reader does not take still come through
# the library, and the importer works without the fast reader at all.
import os
import shutil
import subprocess

import ezdxf
import pytest

from importer import DATA, IMPORT, SQUARE, moved, run_import

FAST = os.path.join(os.path.dirname(IMPORT), "quilmar_import_fast")


def fast_takes(path, tmp_path):
    result = subprocess.run([FAST, "read", str(path), str(tmp_path / "probe.bin"),
                             str(tmp_path / "probe.dxf")],
                            capture_output=True, text=True, timeout=60)
    return result.returncode == 0


def faces_of_every_fast_kind(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_3dface(SQUARE, dxfattribs={"layer": "SKIN", "color": 3})
    msp.add_3dface([(0.1, 1 / 3, -2e-9), (1e6 + 0.5, 2, 3), (1, 1, 1)])
    msp.add_line((0, 0, 0), (1, 1, 1))
    msp.add_text("not a face")
    polyface = msp.add_polyface()
    polyface.append_faces([moved(SQUARE, dz=2), [(5, 0, 2), (6, 0, 2), (5, 1, 2)]])
    for closed in (False, True):
        polymesh = msp.add_polymesh((3, 2))
        polymesh.close(m_close=closed)
        for m in range(3):
            for n in range(2):
                polymesh.set_mesh_vertex((m, n), (m, n, 3 + closed))
    doc.layouts.get("Layout1").add_3dface(moved(SQUARE, dz=50))
    if version != "R12":
        mesh = msp.add_mesh()
        with mesh.edit_data() as data:
            data.vertices = [(0, 0, 4), (2, 0, 4), (3, 1, 4), (1, 2, 4), (-1, 1, 4), (0, 5, 4)]
            data.faces = [(0, 1, 2, 3, 4), (1, 2, 5), (0, 1)]
    return doc


def both_paths(tmp_path, *args):
    """Runs quilmar_import with the fast reader and with the library alone; returns both results
    and the bytes of every output of each."""
    runs = []
    for name, extra in (("fast", []), ("library", ["--library"])):
        folder = tmp_path / name
        folder.mkdir()
        result = run_import(*extra, *[os.path.abspath(a) if os.path.exists(a) else a for a in args],
                            cwd=folder)
        assert result.returncode == 0, result.stderr
        outputs = {out: (folder / out).read_bytes() for out in sorted(os.listdir(folder))}
        runs.append((result, outputs))
    return runs


@pytest.mark.parametrize("version", ["R12", "R2000", "R2010", "R2018"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_both_paths_write_the_same_bytes_on_files_both_take(tmp_path, version, line_end):
    source = tmp_path / "model.dxf"
    faces_of_every_fast_kind(version).saveas(source)
    if line_end != "\n":
        source.write_bytes(source.read_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
    assert fast_takes(source, tmp_path)
    (fast, fast_outputs), (library, library_outputs) = both_paths(tmp_path, source, "out.dxf")
    assert fast.stdout.replace(str(tmp_path / "fast"), "") == library.stdout.replace(str(tmp_path / "library"), "")
    assert fast.stderr == library.stderr
    assert fast_outputs == library_outputs
    if version != "R12":
        assert "split into triangles" in fast.stdout and "fewer than three corners" in fast.stdout


@pytest.mark.parametrize("name", ["crlf.dxf", "header_and_tables.dxf", "layers.dxf", "polyface.dxf"])
def test_both_paths_agree_on_the_committed_files_and_on_pairs_recentred(tmp_path, name):
    source = os.path.join(DATA, name)
    assert fast_takes(source, tmp_path)
    runs = both_paths(tmp_path, "--recentre", "--settings", "s.conf", "--pair", source, source,
                      "b.dxf", "a.dxf")
    (fast, fast_outputs), (library, library_outputs) = runs
    assert fast.stdout == library.stdout and fast.stderr == library.stderr
    assert fast_outputs == library_outputs


@pytest.mark.parametrize("name", ["binary.dxf", "block_inserted_twice.dxf", "cad_drawing.dxf"])
def test_files_the_fast_reader_does_not_take_come_through_the_library(tmp_path, name):
    source = os.path.join(DATA, name)
    assert not fast_takes(source, tmp_path)
    (fast, fast_outputs), (library, library_outputs) = both_paths(tmp_path, source, "out.dxf")
    assert fast.stdout == library.stdout and fast_outputs == library_outputs


def test_the_importer_works_without_the_fast_reader(tmp_path):
    copy = tmp_path / "bin"
    copy.mkdir()
    shutil.copy2(IMPORT, copy / "quilmar_import")
    shutil.copytree(os.path.join(os.path.dirname(IMPORT), "python"), copy / "python")
    source = os.path.join(DATA, "polyface.dxf")
    alone = subprocess.run([str(copy / "quilmar_import"), source, "alone.dxf"], cwd=tmp_path,
                           capture_output=True, text=True, timeout=120)
    assert alone.returncode == 0, alone.stderr
    usual = run_import(source, "usual.dxf", cwd=tmp_path)
    assert alone.stdout.replace("alone", "usual") == usual.stdout
    assert (tmp_path / "alone.dxf").read_bytes() == (tmp_path / "usual.dxf").read_bytes()


def test_fast_output_through_a_link_keeps_the_mode_of_the_file_it_replaces(tmp_path):
    (tmp_path / "target.dxf").write_text("earlier\n")
    os.chmod(tmp_path / "target.dxf", 0o640)
    os.symlink("target.dxf", tmp_path / "link.dxf")
    source = os.path.join(DATA, "polyface.dxf")
    assert fast_takes(source, tmp_path)
    result = run_import(source, "link.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert os.readlink(tmp_path / "link.dxf") == "target.dxf"
    assert os.stat(tmp_path / "target.dxf").st_mode & 0o777 == 0o640
    library = run_import("--library", source, "library.dxf", cwd=tmp_path)
    assert library.returncode == 0, library.stderr
    assert (tmp_path / "target.dxf").read_bytes() == (tmp_path / "library.dxf").read_bytes()
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")]


def hard_doubles(rng, shape):
    """Doubles from 1e-320 to 3.8e153 of either sign, the special values and rounding edges of
    the fifteen-decimal text first, short decimals last."""
    import numpy
    magnitudes = 10.0 ** rng.uniform(-320, 153, size=shape)
    values = magnitudes * rng.choice([-1.0, 1.0], size=magnitudes.shape)
    special = [0.0, -0.0, 5e-324, -5e-324, 0.5e-15, 1.5e-15, 2.5e-15, 0.1, 1 / 3, 2 ** 52 + 0.5,
               123456789.123456789, 3.8e153, -3.8e153, 999999999999999.9999, 1e-15, 9.5e-16]
    values.reshape(-1)[:len(special)] = special
    values[-len(values) // 6:] = numpy.round(values[-len(values) // 6:] * 1e-140,
                                             rng.integers(0, 17))
    return values


def importer_package():
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(IMPORT), "python"))
    from quilmar_import import output
    return output


@pytest.mark.parametrize("layout", ["corners", "indexed"])
def test_the_fast_writer_writes_arrays_as_the_python_writer_does(tmp_path, layout):
    # The fast reader's writer writes faces given as corners (the drawing import's faces, less a
    # shift of 0) or as indices into the mesh's points (the results import); its number text
    # must be Python's "%.15f" for every double the importer lets through, whichever point a
    # corner names.
    import numpy
    output = importer_package()
    rng = numpy.random.default_rng(24)
    if layout == "corners":
        corners = hard_doubles(rng, (3000, 4, 3))
        records = numpy.empty(len(corners), dtype=output.raw_record())
        records["count"], records["corners"] = rng.choice([3, 4], size=len(corners)), corners
        (tmp_path / "faces.bin").write_bytes(output.RAW_MAGIC + numpy.array(
            [len(records), 0, 0], dtype="<u8").tobytes() + records.tobytes())
        subprocess.run([FAST, "write", str(tmp_path / "faces.bin"), str(tmp_path / "fast.dxf"),
                        "0", "0", "0"], check=True, timeout=60)
        os.remove(tmp_path / "faces.bin")
    else:
        points = hard_doubles(rng, (2000, 3))
        indices = rng.integers(0, len(points), size=(3000, 4))
        indices[::2, 3] = indices[::2, 2]  # triangles
        indices[-1] = len(points) - 1
        corners = points[indices]
        output.IndexedFaces(points, indices, FAST).write_dxf_file(str(tmp_path / "fast.dxf"))
        # Without the program the same object writes through Python.
        output.IndexedFaces(points, indices, None).write_dxf_file(str(tmp_path / "own.dxf"))
        assert (tmp_path / "own.dxf").read_bytes() == (tmp_path / "fast.dxf").read_bytes()
        for tool in (FAST, None):  # no faces at all: an empty section either way
            output.IndexedFaces(points[:0], indices[:0], tool).write_dxf_file(
                str(tmp_path / "none.dxf"))
            assert (tmp_path / "none.dxf").read_text() == ("0\nSECTION\n2\nENTITIES\n"
                                                           "0\nENDSEC\n0\nEOF\n")
    with open(tmp_path / "python.dxf", "w", encoding="ascii", newline="\n") as stream:
        output.write_stream(stream, corners)
    assert (tmp_path / "fast.dxf").read_bytes() == (tmp_path / "python.dxf").read_bytes()
    assert not [name for name in os.listdir(tmp_path) if not name.endswith(".dxf")]


@pytest.mark.parametrize("spoil", ["index beyond the points", "corners cut short",
                                   "points cut short", "point counts differ", "more after"])
def test_the_indexed_writer_refuses_damaged_input(tmp_path, spoil):
    import numpy
    points = numpy.arange(12.0).reshape(4, 3)
    indices = numpy.array([[0, 1, 2, 2], [3, 2, 1, 0]], dtype="<u4")
    if spoil == "index beyond the points":
        indices[1, 2] = 4
    corners = b"QINDEX1\n" + numpy.array([2, 4], dtype="<u8").tobytes() + indices.tobytes()
    table = b"QPOINTS1" + numpy.array([4], dtype="<u8").tobytes() + points.tobytes()
    given = {"corners cut short": corners[:-1],
             "points cut short": corners + table[:-9],
             "point counts differ": corners + table[:8] + numpy.array(
                 [3], dtype="<u8").tobytes() + table[16:-24],
             "more after": corners + table + b"\0"}.get(spoil, corners + table)
    result = subprocess.run([FAST, "write-indexed", str(tmp_path / "out.dxf")], input=given,
                            capture_output=True, timeout=60)
    assert result.returncode == 1
    assert b"cannot read the indexed faces" in result.stderr
    assert not (tmp_path / "out.dxf").exists()
