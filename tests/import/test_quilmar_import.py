# quilmar_import as a real program: DXF files made with ezdxf here and the committed ones of
# tests/data/import are converted, and every output is read back by the viewer's own conversion.
import os
import pty
import select
import subprocess
import time

import ezdxf
import pytest

from importer import (DATA, FACE_KINDS, IMPORT, SQUARE, assert_same_faces, convert, leftovers,
                      moved, run_import, triangle, viewer_faces)


# Faces of every kind of entity, in file order.

def model_of_every_kind(version="R2000"):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_3dface(SQUARE)
    msp.add_line((0, 0, 0), (5, 5, 5))
    msp.add_3dface([(0, 0, 1), (1, 0, 1), (1, 1, 1)])
    polyface = msp.add_polyface()
    polyface.append_faces([moved(SQUARE, dz=2), [(5, 0, 2), (6, 0, 2), (5, 1, 2)]])
    polymesh = msp.add_polymesh((2, 3))
    for m in range(2):
        for n in range(3):
            polymesh.set_mesh_vertex((m, n), (m, n, 3))
    block = doc.blocks.new("CELL")
    block.add_3dface(SQUARE)
    msp.add_blockref("CELL", (10, 0, 0), dxfattribs={"rotation": 90})
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("CELL", (0, 0, 7))
    msp.add_blockref("OUTER", (20, 0, 0))
    if version != "R12":
        mesh = msp.add_mesh()
        with mesh.edit_data() as data:
            data.vertices = [(0, 0, 4), (1, 0, 4), (1, 1, 4), (0, 1, 4), (2, 0, 4)]
            data.faces = [(0, 1, 2, 3), (1, 4, 2)]
    return doc


def faces_of_every_kind(version="R2000"):
    faces = [
        SQUARE,
        triangle((0, 0, 1), (1, 0, 1), (1, 1, 1)),
        moved(SQUARE, dz=2),
        triangle((5, 0, 2), (6, 0, 2), (5, 1, 2)),
        [(0, 0, 3), (1, 0, 3), (1, 1, 3), (0, 1, 3)],
        [(0, 1, 3), (1, 1, 3), (1, 2, 3), (0, 2, 3)],
        [(10, 0, 0), (10, 1, 0), (9, 1, 0), (9, 0, 0)],
        moved(SQUARE, dx=20, dz=7),
    ]
    if version != "R12":
        faces += [moved(SQUARE, dz=4), triangle((1, 0, 4), (2, 0, 4), (1, 1, 4))]
    return faces


def test_takes_faces_of_every_kind_in_file_order(tmp_path):
    model_of_every_kind().saveas(tmp_path / "model.dxf")
    assert_same_faces(convert(tmp_path / "model.dxf", tmp_path), faces_of_every_kind())


@pytest.mark.parametrize("version", ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"])
@pytest.mark.parametrize("fmt", ["asc", "bin"])
def test_reads_every_version_ascii_and_binary(tmp_path, version, fmt):
    model_of_every_kind(version).saveas(tmp_path / "model.dxf", fmt=fmt)
    assert_same_faces(convert(tmp_path / "model.dxf", tmp_path), faces_of_every_kind(version))


def test_closed_polygon_mesh_wraps_around(tmp_path):
    doc = ezdxf.new("R2000")
    ring = doc.modelspace().add_polymesh((3, 2))
    ring.close(m_close=True, n_close=False)
    for m in range(3):
        for n in range(2):
            ring.set_mesh_vertex((m, n), (m, 0, n))
    doc.saveas(tmp_path / "ring.dxf")
    assert_same_faces(convert(tmp_path / "ring.dxf", tmp_path), [
        [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)],
        [(1, 0, 0), (2, 0, 0), (2, 0, 1), (1, 0, 1)],
        [(2, 0, 0), (0, 0, 0), (0, 0, 1), (2, 0, 1)],
    ])


def test_splits_mesh_face_of_five_corners_into_a_fan(tmp_path):
    doc = ezdxf.new("R2000")
    mesh = doc.modelspace().add_mesh()
    pentagon = [(0, 0, 0), (2, 0, 0), (3, 1, 0), (1, 2, 0), (-1, 1, 0)]
    with mesh.edit_data() as data:
        data.vertices = pentagon
        data.faces = [(0, 1, 2, 3, 4)]
    doc.saveas(tmp_path / "pentagon.dxf")
    out = tmp_path / "out.dxf"
    result = run_import(tmp_path / "pentagon.dxf", out, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "split into triangles" in result.stdout
    a, b, c, d, e = pentagon
    assert_same_faces(viewer_faces(out, tmp_path),
                      [triangle(a, b, c), triangle(a, c, d), triangle(a, d, e)])


PLAIN_FACE = ("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
              "12\n1\n22\n1\n32\n0\n0\nENDSEC\n0\nEOF\n")


@pytest.mark.parametrize("content", [
    b"\xef\xbb\xbf" + PLAIN_FACE.encode(),
    PLAIN_FACE.replace("\n", "\r\n").encode(),
    "".join(f"{line:>3}\n" if k % 2 == 0 else f"{line}\n"
            for k, line in enumerate(PLAIN_FACE.splitlines())).encode(),
    b"999\nwritten by hand\n" + PLAIN_FACE.encode(),
], ids=["byte-order-mark", "crlf", "indented-codes", "comment"])
def test_reads_text_variants_of_the_plain_form(tmp_path, content):
    (tmp_path / "plain.dxf").write_bytes(content)
    assert_same_faces(convert(tmp_path / "plain.dxf", tmp_path),
                      [triangle((0, 0, 0), (1, 0, 0), (1, 1, 0))])


def test_places_every_cell_of_a_multi_insert(tmp_path):
    doc = ezdxf.new("R2000")
    doc.blocks.new("CELL").add_3dface(SQUARE)
    doc.modelspace().add_blockref("CELL", (0, 0, 0), dxfattribs={
        "column_count": 2, "column_spacing": 5, "row_count": 2, "row_spacing": 3})
    doc.saveas(tmp_path / "grid.dxf")
    faces = convert(tmp_path / "grid.dxf", tmp_path)
    assert sorted(face[0] for face in faces) == [(0, 0, 0), (0, 3, 0), (5, 0, 0), (5, 3, 0)]


def test_writes_the_narrow_form_with_fifteen_decimals(tmp_path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_3dface([(0.1, -2, 1e-7), (123456.789, 1 / 3, -0.5), (1, 1, 1)])
    doc.saveas(tmp_path / "one.dxf")
    result = run_import(tmp_path / "one.dxf", tmp_path / "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{tmp_path / 'out.dxf'}: 1 face from {tmp_path / 'one.dxf'}\n"
    values = ["0.100000000000000", "-2.000000000000000", "0.000000100000000",
              "123456.789000000004307", "0.333333333333333", "-0.500000000000000",
              "1.000000000000000", "1.000000000000000", "1.000000000000000",
              "1.000000000000000", "1.000000000000000", "1.000000000000000"]
    codes = ["10", "20", "30", "11", "21", "31", "12", "22", "32", "13", "23", "33"]
    body = "".join(f"{code}\n{value}\n" for code, value in zip(codes, values))
    expected = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n" + body + "0\nENDSEC\n0\nEOF\n"
    assert (tmp_path / "out.dxf").read_bytes() == expected.encode("ascii")
    assert_same_faces(viewer_faces(tmp_path / "out.dxf", tmp_path),
                      [triangle((0.1, -2, 1e-7), (123456.789, 1 / 3, -0.5), (1, 1, 1))])


# Layers.

def model_on_layers():
    """Face k has its first corner at x = k: 0 on SKIN, 1 on FRAME, 2 on layer 0, then an insert
    on SKIN of a block holding 3 on layer 0 and 4 on BOLT."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for k, layer in enumerate(["SKIN", "FRAME", "0"]):
        msp.add_3dface(moved(SQUARE, dx=k), dxfattribs={"layer": layer})
    block = doc.blocks.new("PART")
    block.add_3dface(moved(SQUARE, dx=3), dxfattribs={"layer": "0"})
    block.add_3dface(moved(SQUARE, dx=4), dxfattribs={"layer": "BOLT"})
    msp.add_blockref("PART", (0, 0, 0), dxfattribs={"layer": "SKIN"})
    return doc


@pytest.mark.parametrize("layers, first_corners", [
    ([], [0, 1, 2, 3, 4]),
    (["SKIN"], [0, 3]),
    (["skin"], [0, 3]),
    (["BOLT"], [4]),
    (["FRAME", "0"], [1, 2]),
    (["FRAME", "BOLT", "SKIN"], [0, 1, 3, 4]),
])
def test_takes_only_the_named_layers(tmp_path, layers, first_corners):
    model_on_layers().saveas(tmp_path / "layers.dxf")
    options = [option for name in layers for option in ("--layer", name)]
    faces = convert(tmp_path / "layers.dxf", tmp_path, *options)
    assert [face[0][0] for face in faces] == first_corners


def test_reports_no_faces_on_the_named_layers(tmp_path):
    model_on_layers().saveas(tmp_path / "layers.dxf")
    result = run_import("--layer", "HULL", "--layer=DECK", "layers.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == (f"quilmar_import: layers.dxf: no faces on layer HULL, DECK ({FACE_KINDS},"
                             " also inside blocks); faces lie on layer 0, BOLT, FRAME, SKIN\n")
    assert not (tmp_path / "out.dxf").exists()


# Pairs.

def write_pair(tmp_path, after_shape=None):
    before = ezdxf.new("R2000")
    before.modelspace().add_3dface(SQUARE)
    before.modelspace().add_polyface().append_faces([[(0, 0, 1), (1, 0, 1), (1, 1, 1)]])
    before.saveas(tmp_path / "before.dxf")
    after = ezdxf.new("R2018")
    shapes = after_shape or [moved(SQUARE, dz=0.5), [(0, 0, 1.5), (1, 0, 1.5), (1, 1, 1.5)]]
    for shape in shapes[:1]:
        after.modelspace().add_3dface(shape)
    if len(shapes) > 1:
        after.modelspace().add_polyface().append_faces(shapes[1:])
    after.saveas(tmp_path / "after.dxf", fmt="bin")


def test_pair_writes_both_models_when_their_faces_match(tmp_path):
    write_pair(tmp_path)
    result = run_import("--pair", "before.dxf", "after.dxf", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "b.dxf: 2 faces from before.dxf\na.dxf: 2 faces from after.dxf\n"
    assert_same_faces(viewer_faces(tmp_path / "b.dxf", tmp_path),
                      [SQUARE, triangle((0, 0, 1), (1, 0, 1), (1, 1, 1))])
    assert_same_faces(viewer_faces(tmp_path / "a.dxf", tmp_path),
                      [moved(SQUARE, dz=0.5), triangle((0, 0, 1.5), (1, 0, 1.5), (1, 1, 1.5))])


@pytest.mark.parametrize("after_shape, message", [
    ([moved(SQUARE, dz=0.5)],
     "quilmar_import: before.dxf holds 2 faces but after.dxf holds 1; the two models must have"
     " the same faces in the same order\n"),
    ([moved(SQUARE, dz=0.5), [(0, 0, 1.5), (1, 0, 1.5), (1, 1, 1.5), (0, 1, 1.5)]],
     "quilmar_import: face 2 has 3 corners in before.dxf but 4 in after.dxf; the two models must"
     " have the same faces in the same order\n"),
    ([[(0, 0, 1.5), (1, 0, 1.5), (1, 1, 1.5)], moved(SQUARE, dz=0.5)],
     "quilmar_import: face 1 has 4 corners in before.dxf but 3 in after.dxf; the two models must"
     " have the same faces in the same order\n"),
])
def test_pair_refuses_models_whose_faces_differ(tmp_path, after_shape, message):
    write_pair(tmp_path, after_shape)
    (tmp_path / "b.dxf").write_text("earlier\n")
    result = run_import("--pair", "before.dxf", "after.dxf", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == message
    assert result.stdout == ""
    assert (tmp_path / "b.dxf").read_text() == "earlier\n"
    assert not (tmp_path / "a.dxf").exists()
    assert leftovers(tmp_path) == []


def test_pair_writes_nothing_when_one_input_is_unusable(tmp_path):
    write_pair(tmp_path)
    result = run_import("--pair", "before.dxf", "missing.dxf", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == "quilmar_import: missing.dxf: cannot read: No such file or directory\n"
    assert not (tmp_path / "b.dxf").exists() and not (tmp_path / "a.dxf").exists()


# Inputs that give no model, and outputs that cannot be written.

DAMAGED_FACE = ("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n"
                "31\n0\n12\n1\n22\n1\n32\n0\n")


@pytest.mark.parametrize("name, content, message", [
    ("missing.dxf", None, "cannot read: No such file or directory"),
    ("folder.dxf", "directory", "cannot read: Is a directory"),
    ("empty.dxf", b"", "the file is empty"),
    ("text.dxf", b"these are not the tags you are looking for\n", "not a DXF file"),
    ("drawing.dwg", b"AC1032\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "a DWG file, not DXF; save it as DXF first"),
    ("header_only.dxf", b"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nEOF\n",
     "no ENTITIES section"),
    ("lines_only.dxf", None, f"no faces ({FACE_KINDS}, also inside blocks); it holds 1 LINE"),
    ("bad_number.dxf", DAMAGED_FACE.replace("10\n0\n", "10\nabc\n").encode() + b"0\nENDSEC\n0\nEOF\n",
     "not a readable DXF file: Invalid floating point values near line: 14"),
    ("cut_short.dxf", DAMAGED_FACE.encode(),
     f"no faces ({FACE_KINDS}, also inside blocks)"
     " (damaged file: missing ENDSEC tag)"),
    ("not_finite.dxf", DAMAGED_FACE.replace("20\n0\n", "20\nnan\n").encode() + b"0\nENDSEC\n0\nEOF\n",
     "face 1 has a coordinate that is not a finite number"),
])
def test_rejects_input_that_gives_no_model(tmp_path, name, content, message):
    if content == "directory":
        (tmp_path / name).mkdir()
    elif name == "lines_only.dxf":
        doc = ezdxf.new("R2000")
        doc.modelspace().add_line((0, 0), (1, 1))
        doc.saveas(tmp_path / name)
    elif content is not None:
        (tmp_path / name).write_bytes(content)
    result = run_import(name, "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == f"quilmar_import: {name}: {message}\n"
    assert result.stdout == ""
    assert not (tmp_path / "out.dxf").exists()
    assert leftovers(tmp_path) == []


def test_rejects_a_block_that_inserts_itself(tmp_path):
    doc = ezdxf.new("R2000")
    block = doc.blocks.new("LOOP")
    block.add_3dface(SQUARE)
    block.add_blockref("LOOP", (1, 0, 0))
    doc.modelspace().add_blockref("LOOP", (0, 0, 0))
    doc.saveas(tmp_path / "loop.dxf")
    result = run_import("loop.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == ("quilmar_import: loop.dxf: blocks nested more than 64 deep"
                             " (a block that inserts itself?)\n")
    assert not (tmp_path / "out.dxf").exists()


def test_names_an_insert_of_a_missing_block_when_nothing_else_is_left(tmp_path):
    (tmp_path / "orphan.dxf").write_text(
        "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nNOWHERE\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n")
    result = run_import("orphan.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == (f"quilmar_import: orphan.dxf: no faces ({FACE_KINDS}, also inside"
                             " blocks); skipped 1 INSERT (the block NOWHERE is missing)\n")


@pytest.mark.parametrize("content, note", [
    (DAMAGED_FACE.replace("8\n0\n", "") + "0\nENDSEC\n", "missing EOF tag"),
    (DAMAGED_FACE.replace("8\n0\n", "62\n1e400\n") + "0\nENDSEC\n0\nEOF\n",
     "OverflowError: cannot convert float infinity to integer"),
])
def test_reads_a_damaged_file_in_recovery_mode(tmp_path, content, note):
    (tmp_path / "damaged.dxf").write_text(content)
    out = tmp_path / "out.dxf"
    result = run_import("damaged.dxf", out, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{out}: 1 face from damaged.dxf; damaged file read in recovery mode: {note}\n"
    assert_same_faces(viewer_faces(out, tmp_path), [triangle((0, 0, 0), (1, 0, 0), (1, 1, 0))])


def test_reports_an_output_that_cannot_be_written(tmp_path):
    model_of_every_kind().saveas(tmp_path / "model.dxf")
    (tmp_path / "out.dxf").mkdir()
    result = run_import("model.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == "quilmar_import: out.dxf: cannot write: Is a directory\n"
    assert leftovers(tmp_path) == []
    result = run_import("model.dxf", "nowhere/out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == "quilmar_import: nowhere/out.dxf: cannot write: No such file or directory\n"


# Command line and progress.

def test_help_and_usage_errors(tmp_path):
    result = run_import("--help", cwd=tmp_path)
    assert result.returncode == 0
    assert result.stdout.startswith("usage: quilmar_import [OPTION]... IN OUT.dxf\n")
    for args in [[], ["only.dxf"], ["--bogus", "a.dxf", "b.dxf"], ["a.dxf", "b.dxf", "--layer"],
                 ["--pair", "a.dxf", "b.dxf", "c.dxf"], ["--pair", "a.dxf", "b.dxf", "c.dxf", "c.dxf"]]:
        result = run_import(*args, cwd=tmp_path)
        assert result.returncode == 2, args
        assert result.stderr.endswith("Try 'quilmar_import --help' for more information.\n")
        assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("args", [
    ["--pair", "--layer", "SKIN", "--settings", "s.conf", "a.dxf", "b.dxf", "oa.dxf", "ob.dxf"],
    ["a.dxf", "--layer=SKIN", "b.dxf", "--pair", "oa.dxf", "--settings=s.conf", "ob.dxf"],
    ["--settings=s.conf", "--pair", "--layer=SKIN", "--", "a.dxf", "b.dxf", "oa.dxf", "ob.dxf"],
])
def test_options_go_anywhere_and_take_their_value_after_an_equals_sign(tmp_path, args):
    for name, dz in (("a.dxf", 0), ("b.dxf", 1)):
        doc = ezdxf.new("R2000")
        doc.modelspace().add_3dface([(x, y, z + dz) for x, y, z in SQUARE], dxfattribs={"layer": "SKIN"})
        doc.modelspace().add_3dface(SQUARE, dxfattribs={"layer": "OTHER"})
        doc.saveas(tmp_path / name)
    result = run_import(*args, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "oa.dxf: 1 face from a.dxf\nob.dxf: 1 face from b.dxf\n"
    assert "dxf_allaxis    ob.dxf" in (tmp_path / "s.conf").read_text()


def write_many_faces(path, count):
    with open(path, "w") as stream:
        stream.write("0\nSECTION\n2\nENTITIES\n")
        for k in range(count):
            stream.write(f"0\n3DFACE\n10\n{k}\n20\n0\n30\n0\n11\n{k + 1}\n21\n0\n31\n0\n"
                         f"12\n{k + 1}\n22\n1\n32\n0\n13\n{k}\n23\n1\n33\n0\n")
        stream.write("0\nENDSEC\n0\nEOF\n")


def run_on_terminal(args, cwd, timeout=120):
    """Runs quilmar_import with its standard error on a terminal; returns (status, what it showed)."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen([IMPORT, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=terminal)
    os.close(terminal)
    shown = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([controller], [], [], 1)
        if ready:
            try:
                chunk = os.read(controller, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        elif process.poll() is not None:
            break
    os.close(controller)
    try:
        status = process.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
    return status, shown.decode()


def test_shows_progress_only_on_a_terminal(tmp_path):
    write_many_faces(tmp_path / "big.dxf", 25000)
    status, shown = run_on_terminal(["--library", "big.dxf", "out.dxf"], tmp_path)
    assert status == 0
    assert "quilmar_import: reading big.dxf" in shown
    assert "quilmar_import: big.dxf: 10000 faces" in shown
    assert "quilmar_import: big.dxf: 20000 faces" in shown
    assert "\r\x1b[Kquilmar_import: writing out.dxf\r\x1b[Kquilmar_import: big.dxf: 25000 faces, box" in shown
    result = run_import("big.dxf", "out2.dxf", cwd=tmp_path)
    assert result.returncode == 0
    assert "\r" not in result.stderr and "\033" not in result.stderr
    assert (tmp_path / "out.dxf").read_bytes() == (tmp_path / "out2.dxf").read_bytes()
    assert len(viewer_faces(tmp_path / "out.dxf", tmp_path)) == 25000


# The committed files, one per shape of real-world file.

COMMITTED = [
    ("header_and_tables.dxf", [], [SQUARE, triangle((1, 0, 0), (2, 0, 0), (2, 1, 0.5))]),
    ("layers.dxf", [], [SQUARE, moved(SQUARE, dz=1), triangle((0, 0, 2), (1, 0, 2), (1, 1, 2))]),
    ("layers.dxf", ["FRAME"], [moved(SQUARE, dz=1)]),
    ("layers.dxf", ["skin", "0"], [SQUARE, triangle((0, 0, 2), (1, 0, 2), (1, 1, 2))]),
    ("crlf.dxf", [], [[(0, 0, 0), (3, 0, 0), (3, 2, 0), (0, 2, 0)],
                      triangle((3, 0, 0), (4, 0, 0), (3, 2, 0))]),
    ("binary.dxf", [], [[(0.25, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
                        [(0, 0, 5), (2, 0, 5), (2, 2, 5), (0, 2, 5)]]),
    ("polyface.dxf", [], [SQUARE, moved(SQUARE, dx=1), triangle((2, 0, 0), (3, 0, 0), (2, 1, 0))]),
    ("block_inserted_twice.dxf", [], [
        moved(SQUARE, dx=10), triangle((11, 0, 0), (12, 0, 0), (11, 1, 0)),
        [(0, 10, 1), (0, 12, 1), (-2, 12, 1), (-2, 10, 1)],
        triangle((0, 12, 1), (0, 14, 1), (-2, 12, 1))]),
]


@pytest.mark.parametrize("name, layers, expected", COMMITTED,
                         ids=[f"{name}{''.join('-' + layer for layer in layers)}"
                              for name, layers, _ in COMMITTED])
def test_converts_committed_file(tmp_path, name, layers, expected):
    options = [option for layer in layers for option in ("--layer", layer)]
    assert_same_faces(convert(os.path.join(DATA, name), tmp_path, *options), expected)


# Where the output goes.

def test_writes_through_a_link_and_keeps_the_mode_of_the_file_it_replaces(tmp_path):
    model_of_every_kind().saveas(tmp_path / "model.dxf")
    (tmp_path / "target.dxf").write_text("earlier\n")
    os.chmod(tmp_path / "target.dxf", 0o640)
    os.symlink("target.dxf", tmp_path / "link.dxf")
    result = run_import("model.dxf", "link.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert os.readlink(tmp_path / "link.dxf") == "target.dxf"
    assert os.stat(tmp_path / "target.dxf").st_mode & 0o777 == 0o640
    assert_same_faces(viewer_faces(tmp_path / "target.dxf", tmp_path), faces_of_every_kind())


def test_writes_into_a_pipe_in_place(tmp_path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_3dface(SQUARE)
    doc.saveas(tmp_path / "one.dxf")
    os.mkfifo(tmp_path / "pipe")
    reader = subprocess.Popen(["cat", str(tmp_path / "pipe")], stdout=subprocess.PIPE)
    try:
        result = run_import("one.dxf", "pipe", cwd=tmp_path)
        text, _ = reader.communicate(timeout=60)
    finally:
        reader.kill()
        reader.wait()
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    assert (tmp_path / "pipe").is_fifo()
    assert text.startswith(b"0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0.000000000000000\n")
    assert text.endswith(b"0\nENDSEC\n0\nEOF\n")
