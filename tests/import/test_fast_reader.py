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


def test_the_fast_writer_writes_arrays_as_the_python_writer_does(tmp_path):
    # The results import hands its arrays to the fast reader's writer; its number text must be
    # Python's "%.15f" for every double the importer lets through.
    import sys
    import numpy
    sys.path.insert(0, os.path.join(os.path.dirname(IMPORT), "python"))
    from quilmar_import.output import ArrayFaces

    rng = numpy.random.default_rng(24)
    magnitudes = 10.0 ** rng.uniform(-320, 153, size=(3000, 4, 3))
    corners = magnitudes * rng.choice([-1.0, 1.0], size=magnitudes.shape)
    special = [0.0, -0.0, 5e-324, -5e-324, 0.5e-15, 1.5e-15, 2.5e-15, 0.1, 1 / 3, 2 ** 52 + 0.5,
               123456789.123456789, 3.8e153, -3.8e153, 999999999999999.9999, 1e-15, 9.5e-16]
    corners.reshape(-1)[:len(special)] = special
    corners[-500:] = numpy.round(corners[-500:] * 1e-140, rng.integers(0, 17))  # short decimals
    counts = rng.choice([3, 4], size=len(corners))
    ArrayFaces(corners, counts, FAST).write_dxf_file(str(tmp_path / "fast.dxf"))
    ArrayFaces(corners, counts, None).write_dxf_file(str(tmp_path / "python.dxf"))
    assert (tmp_path / "fast.dxf").read_bytes() == (tmp_path / "python.dxf").read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["fast.dxf", "python.dxf"]
