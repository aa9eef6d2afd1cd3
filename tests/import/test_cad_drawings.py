# quilmar_import on drawings as CAD programs write them, on mesh files, and on inputs and outputs
# that must not be destroyed: every written output is read back by the viewer's own conversion.
import os
import subprocess

import ezdxf
import meshio
import numpy
import pytest

from importer import (DATA, FACE_KINDS, SQUARE, assert_same_faces, convert, leftovers, moved,
                      run_import, triangle, viewer_faces)

BODIES_ADVICE = ("solid-model bodies cannot be meshed without their modelling kernel; export the"
                 " model from the CAD program as a mesh (STL or 3DFACE)")


def lifted(corners, dz):
    return [(x, y, z + dz) for x, y, z in corners]


def wall(start, end, lift):
    return [start, end, lifted([end], lift)[0], lifted([start], lift)[0]]


# What a CAD program shows is taken; what cannot be taken is counted and never stops the file.

CAD_DRAWING_FACES = [
    SQUARE,
    [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)],
    triangle((2, 0, 0), (3, 0, 0), (2, 1, 0)),
    triangle((2, 0, 2), (3, 0, 2), (2, 1, 2)),
    wall((2, 0, 0), (3, 0, 0), 2), wall((3, 0, 0), (2, 1, 0), 2), wall((2, 1, 0), (2, 0, 0), 2),
    wall((0, 5, 0), (4, 5, 0), 1.5),
    wall((0, 0, 1), (2, 0, 1), 3), wall((2, 0, 1), (2, 2, 1), 3),
    triangle((10, 0, 0), (11, 0, 0), (11, 1, 0)),
]


def test_takes_every_face_a_cad_drawing_shows_past_tables_custom_entities_and_bodies(tmp_path):
    out = tmp_path / "out.dxf"
    result = run_import(os.path.join(DATA, "cad_drawing.dxf"), out, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == (f"{out}: 11 faces from {os.path.join(DATA, 'cad_drawing.dxf')};"
                             f" 1 3DSOLID left out: {BODIES_ADVICE}\n")
    assert_same_faces(viewer_faces(out, tmp_path), CAD_DRAWING_FACES)


def test_a_file_of_bodies_only_ends_with_the_advice_to_export_a_mesh(tmp_path):
    result = run_import(os.path.join(DATA, "bodies_only.dxf"), "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.endswith(f"; it holds 2 3DSOLID, 1 BODY: {BODIES_ADVICE}\n")
    assert result.stderr.count("\n") == 1
    assert not (tmp_path / "out.dxf").exists()


def damaged_mesh(msp):
    mesh = msp.add_mesh()
    with mesh.edit_data() as data:
        data.vertices = [(0, 0, 9), (1, 0, 9), (1, 1, 9)]
        data.faces = [(0, 1, 7)]


def short_polymesh(msp):
    polymesh = msp.add_polymesh((2, 2))
    polymesh.set_mesh_vertex((0, 0), (0, 0, 9))
    polymesh.dxf.n_count = 5


@pytest.mark.parametrize("spoil, kind, reason", [
    (damaged_mesh, "MESH", "its data is incomplete or out of range"),
    (short_polymesh, "POLYLINE", "a 2 by 5 mesh needs 10 vertices, it has 4"),
])
def test_skips_a_damaged_entity_and_names_it(tmp_path, spoil, kind, reason):
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_3dface(SQUARE)
    spoil(msp)
    msp.add_3dface(moved(SQUARE, dz=1))
    doc.saveas(tmp_path / "model.dxf")
    result = run_import("model.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"out.dxf: 2 faces from model.dxf; 1 {kind} skipped ({reason})\n"
    assert_same_faces(viewer_faces(tmp_path / "out.dxf", tmp_path), [SQUARE, moved(SQUARE, dz=1)])


def test_walls_of_a_circle_with_a_thickness_close_around_it(tmp_path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_circle((5, 0, 0), 2, dxfattribs={"thickness": 4})
    doc.saveas(tmp_path / "tube.dxf")
    faces = convert(tmp_path / "tube.dxf", tmp_path)
    assert len(faces) >= 24
    assert faces[0][0] == pytest.approx(faces[-1][1])
    for bottom_start, bottom_end, top_end, top_start in faces:
        assert bottom_start[2] == bottom_end[2] == 0 and top_start[2] == top_end[2] == 4
        for x, y, _z in (bottom_start, bottom_end):
            assert (x - 5) ** 2 + y ** 2 == pytest.approx(4, rel=1e-3)


def test_solid_in_its_own_coordinate_system_lands_where_cad_shows_it(tmp_path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_solid([(0, 0, 2), (1, 0, 2), (0, 1, 2)],
                               dxfattribs={"extrusion": (0, 0, -1)})
    doc.saveas(tmp_path / "mirrored.dxf")
    assert_same_faces(convert(tmp_path / "mirrored.dxf", tmp_path),
                      [triangle((0, 0, -2), (-1, 0, -2), (0, 1, -2))])


def test_a_region_of_flat_faces_gives_them_and_a_solid_of_the_same_body_is_counted(tmp_path):
    from ezdxf.acis import api as acis
    from ezdxf.render import forms

    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    acis.export_dxf(msp.add_region(), [acis.body_from_mesh(forms.cube())])
    acis.export_dxf(msp.add_3dsolid(), [acis.body_from_mesh(forms.cube())])
    doc.saveas(tmp_path / "region.dxf")
    result = run_import("region.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"out.dxf: 6 faces from region.dxf; 1 3DSOLID left out: {BODIES_ADVICE}\n"
    faces = viewer_faces(tmp_path / "out.dxf", tmp_path)
    assert sorted({round(c, 9) for face in faces for corner in face for c in corner}) == [-0.5, 0.5]


# Messages a user can act on.

def test_an_old_release_the_library_reads_only_in_part_is_named(tmp_path):
    (tmp_path / "old.dxf").write_text(
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1.40\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\n3DFACE\n10\n0\n20\n0\n11\n1\n21\n0\n12\n1\n22\n1\n0\nENDSEC\n")
    result = run_import("old.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ("out.dxf: 1 face from old.dxf; damaged file read in recovery mode:"
                             " missing EOF tag (a DXF file of AutoCAD release 1.4, $ACADVER AC1.40,"
                             " older than the DXF library reads; check the faces, or save it"
                             " again from a CAD program as DXF R12 or later)\n")


def test_a_broken_matplotlib_does_not_stop_the_import(tmp_path):
    package = tmp_path / "broken" / "matplotlib"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text("raise RuntimeError('half-installed')\n")
    env = dict(os.environ, PYTHONPATH=str(tmp_path / "broken"))
    result = subprocess.run([os.environ["QUILMAR_IMPORT"], os.path.join(DATA, "layers.dxf"),
                             "out.dxf"], cwd=tmp_path, env=env, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert "Traceback" not in result.stderr
    assert len(viewer_faces(tmp_path / "out.dxf", tmp_path)) == 3


def test_identical_inputs_of_a_pair_are_written_with_a_warning(tmp_path):
    layers = os.path.join(DATA, "layers.dxf")
    result = run_import("--pair", layers, layers, "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (f"quilmar_import: warning: {layers} and {layers} hold the same shape; nothing will"
            " move in the viewer\n") in result.stderr
    assert "largest displacement 0\n" in result.stderr


def test_summary_gives_box_centre_displacement_and_what_shows_it(tmp_path):
    before = ezdxf.new("R2000")
    before.modelspace().add_3dface([(0, 0, 0), (4, 0, 0), (4, 2, 0), (0, 2, 0)])
    before.saveas(tmp_path / "before.dxf")
    after = ezdxf.new("R2000")
    after.modelspace().add_3dface([(0, 0, 0), (4, 0, 0.01), (4, 2, 0.02), (0, 2, 0)])
    after.saveas(tmp_path / "after.dxf")
    result = run_import("--pair", "before.dxf", "after.dxf", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = result.stderr.splitlines()
    assert lines[0] == "quilmar_import: before.dxf: 1 face, box (0, 0, 0) to (4, 2, 0), centre (2, 1, 0)"
    assert lines[1] == "quilmar_import: largest displacement 0.02"
    assert lines[2] == ("quilmar_import: in the viewer: scale automatic and deltap automatic show"
                        " it whole, turning about its centre; --settings FILE writes such a"
                        " settings file")


# Mesh files through meshio.

TWO_TRIANGLES = numpy.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.5]], dtype=float)


@pytest.mark.parametrize("name, options", [
    ("model.stl", {}), ("model.stl", {"binary": True}), ("model.obj", {}), ("model.ply", {}),
    ("model.off", {}),
    # Formats that also hold solver results: IN OUT.dxf takes their surface.
    ("model.vtu", {}), ("model.vtk", {}), ("model.msh", {}), ("model.xdmf", {}), ("model.med", {}),
    ("model.e", {}), ("vtk_without_suffix", {"file_format": "vtk"}),
])
def test_reads_mesh_files(tmp_path, name, options):
    mesh = meshio.Mesh(TWO_TRIANGLES, [("triangle", numpy.array([[0, 1, 2], [0, 2, 3]]))])
    meshio.write(tmp_path / name, mesh, **options)
    points = [tuple(p) for p in TWO_TRIANGLES]
    assert_same_faces(convert(tmp_path / name, tmp_path),
                      [triangle(points[0], points[1], points[2]),
                       triangle(points[0], points[2], points[3])])


def test_pairs_mesh_files_and_takes_quads(tmp_path):
    quad = numpy.array([[0, 1, 2, 3]])
    meshio.write(tmp_path / "before.obj", meshio.Mesh(TWO_TRIANGLES, [("quad", quad)]))
    moved_points = TWO_TRIANGLES + [0, 0, 0.25]
    meshio.write(tmp_path / "after.obj", meshio.Mesh(moved_points, [("quad", quad)]))
    result = run_import("--pair", "before.obj", "after.obj", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "b.dxf: 1 face from before.obj\na.dxf: 1 face from after.obj\n"
    assert_same_faces(viewer_faces(tmp_path / "a.dxf", tmp_path),
                      [[tuple(p) for p in moved_points]])


@pytest.mark.parametrize("name, content, message", [
    ("lines.obj", b"v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n",
     "no faces (triangles, quads or polygons); it holds no cells"),
    ("broken.stl", b"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n", "not a readable mesh file"),
    ("empty.obj", b"", "the file is empty"),
])
def test_mesh_files_without_faces_are_refused(tmp_path, name, content, message):
    (tmp_path / name).write_bytes(content)
    result = run_import(name, "out.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.startswith(f"quilmar_import: {name}: {message}")
    assert result.stderr.count("\n") == 1 and "Traceback" not in result.stderr
    assert not (tmp_path / "out.dxf").exists()


# Inputs are never destroyed or read without end.

def write_pair_inputs(tmp_path):
    for name, dz in (("a.dxf", 0), ("b.dxf", 1)):
        doc = ezdxf.new("R2000")
        doc.modelspace().add_3dface(lifted(SQUARE, dz))
        doc.saveas(tmp_path / name)


@pytest.mark.parametrize("args, message", [
    (["a.dxf", "a.dxf"], "a.dxf: is the input a.dxf; it would be overwritten, so nothing is written"),
    (["a.dxf", "link.dxf"], "link.dxf: is the input a.dxf; it would be overwritten, so nothing is written"),
    (["a.dxf", "hard.dxf"], "hard.dxf: is the input a.dxf; it would be overwritten, so nothing is written"),
    (["--pair", "a.dxf", "b.dxf", "b.dxf", "a.dxf"],
     "b.dxf: is the input b.dxf; it would be overwritten, so nothing is written"),
    (["--pair", "a.dxf", "b.dxf", "out.dxf", "outlink.dxf"],
     "outlink.dxf: is also the output out.dxf; name different files"),
    (["--settings", "a.dxf", "a.dxf", "out.dxf"],
     "a.dxf: is the input a.dxf; it would be overwritten, so nothing is written"),
])
def test_refuses_an_output_that_is_an_input_before_writing_anything(tmp_path, args, message):
    write_pair_inputs(tmp_path)
    os.symlink("a.dxf", tmp_path / "link.dxf")
    os.link(tmp_path / "a.dxf", tmp_path / "hard.dxf")
    (tmp_path / "out.dxf").write_text("earlier\n")
    os.symlink("out.dxf", tmp_path / "outlink.dxf")
    before = {name: (tmp_path / name).read_bytes() for name in ("a.dxf", "b.dxf", "out.dxf")}
    result = run_import(*args, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr == f"quilmar_import: {message}\n"
    assert {name: (tmp_path / name).read_bytes() for name in before} == before
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("source, message", [
    ("/dev/zero", "/dev/zero: a device, not a file; save the model to a file first"),
    ("pipe.dxf", "pipe.dxf: a pipe, not a file; save the model to a file first"),
])
def test_refuses_a_pipe_or_a_device_at_once(tmp_path, source, message):
    os.mkfifo(tmp_path / "pipe.dxf")
    result = run_import(source, "out.dxf", cwd=tmp_path, timeout=30)
    assert result.returncode == 1
    assert result.stderr == f"quilmar_import: {message}\n"
    assert not (tmp_path / "out.dxf").exists()


def test_refuses_a_file_too_large_for_the_memory_with_a_sentence(tmp_path):
    with open(tmp_path / "huge.dxf", "wb") as stream:
        stream.truncate(1 << 40)  # sparse: a terabyte that takes no disk
    result = run_import("huge.dxf", "out.dxf", cwd=tmp_path, timeout=30)
    assert result.returncode == 1
    assert result.stderr.startswith("quilmar_import: huge.dxf: 1099512 MB would need about")
    assert result.stderr.endswith(" GB are free\n")
