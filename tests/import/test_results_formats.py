# quilmar_import on results that meshio writes (VTU, Gmsh, MED, XDMF), on Exodus II files with
# several time steps, and on single elements of every solid type.
import itertools

import meshio
import netCDF4
import numpy as np
import pytest

from results_support import edges_and_volume, gmsh_mesh, import_ok, pair, run_import, solve
from quilmar_import.results.frd import read_frd  # noqa: E402 (found through results_support's path)
from quilmar_import.results.surface import outer_surface  # noqa: E402


def solved_block(folder, geo):
    """A gmsh block solved by ccx: the .frd, its points and cells, and its first mode."""
    frd, _dat = solve("meshed_job.inp", folder, mesh=gmsh_mesh(geo, folder))
    results = read_frd(str(frd))
    return frd, results.points, results.cells, results.steps[0].fields[0].load()


@pytest.fixture(scope="module")
def solved(tmp_path_factory):
    return solved_block(tmp_path_factory.mktemp("block"), "tet_block.geo")


@pytest.mark.parametrize("name, options", [
    ("mesh.vtu", {}), ("mesh.vtk", {}), ("mesh22.msh", {"file_format": "gmsh22"}),
    ("mesh41.msh", {"file_format": "gmsh"}), ("mesh.med", {}), ("mesh.xdmf", {}),
])
def test_meshio_formats_give_the_pair_of_the_frd(solved, tmp_path, name, options):
    frd, points, cells, displacement = solved
    import_ok(frd, "frd_before.dxf", "frd_after.dxf", cwd=tmp_path)
    mesh = meshio.Mesh(points, cells, point_data={"U": displacement})
    meshio.write(tmp_path / name, mesh, **options)
    import_ok(name, "before.dxf", "after.dxf", "--settings", "s.conf", cwd=tmp_path)
    assert (tmp_path / "s.conf").read_text().startswith("# step 1\n")
    for side in ("before", "after"):
        assert (tmp_path / f"{side}.dxf").read_bytes() == \
            (tmp_path / f"frd_{side}.dxf").read_bytes()


def test_xdmf_time_series_numbers_its_steps(solved, tmp_path, monkeypatch):
    _frd, points, cells, displacement = solved
    monkeypatch.chdir(tmp_path)  # the writer puts its HDF5 file in the current folder
    with meshio.xdmf.TimeSeriesWriter(tmp_path / "series.xdmf") as writer:
        writer.write_points_cells(points, cells)
        for time, factor in ((0.0, 0.0), (0.5, 1.0), (1.0, 2.0)):
            writer.write_data(time, point_data={"displacement": displacement * factor})
    listed = import_ok("--list", "series.xdmf", cwd=tmp_path).stdout.splitlines()
    assert listed == ["step 1, time 0: displacement", "step 2, time 0.5: displacement",
                      "step 3, time 1: displacement"]
    result, _before, _after = pair(tmp_path, "series.xdmf")
    assert "displacement of step 1, time 0 is zero everywhere" in result.stderr
    _result, before, after = pair(tmp_path, "series.xdmf", "--step", "3")
    _result, _before, half = pair(tmp_path, "series.xdmf", "--step", "2")
    assert np.allclose(after - before, 2 * (half - before), atol=1e-9)


def write_exodus(path, points, cells, times, fields):
    """An Exodus II file as solvers write it: one variable per component and time step."""
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("len_string", 33)
        nc.createDimension("num_nodes", len(points))
        nc.createDimension("num_dim", 3)
        nc.createDimension("time_step", None)
        nc.createDimension("num_nod_var", len(fields))
        for axis, name in enumerate(("coordx", "coordy", "coordz")):
            nc.createVariable(name, "f8", ("num_nodes",))[:] = points[:, axis]
        for number, (kind, conn) in enumerate(cells, 1):
            nc.createDimension(f"num_el_in_blk{number}", len(conn))
            nc.createDimension(f"num_nod_per_el{number}", conn.shape[1])
            block = nc.createVariable(f"connect{number}", "i4",
                                      (f"num_el_in_blk{number}", f"num_nod_per_el{number}"))
            block.elem_type = kind
            block[:] = conn + 1
        nc.createVariable("time_whole", "f8", ("time_step",))[:] = times
        names = nc.createVariable("name_nod_var", "S1", ("num_nod_var", "len_string"))
        for number, (name, values) in enumerate(fields.items(), 1):
            names[number - 1, :len(name)] = list(name)
            nc.createVariable(f"vals_nod_var{number}", "f8", ("time_step", "num_nodes"))[:] = values


def test_exodus_gives_every_time_step(solved, tmp_path):
    _frd, points, cells, displacement = solved
    times = [0.0, 1.0, 2.0]
    fields = {f"DISPL{axis}": np.array([displacement[:, k] * t for t in times])
              for k, axis in enumerate("XYZ")}
    fields["TEMP"] = np.zeros((3, len(points)))
    write_exodus(tmp_path / "job.exo", points, [("TETRA10", cells[0][1])], times, fields)
    listed = import_ok("--list", "job.exo", cwd=tmp_path).stdout.splitlines()
    assert listed == [f"step {n}, time {t}: TEMP (scalar), DISPL" for n, t in ((1, 0), (2, 1), (3, 2))]
    _result, before, after = pair(tmp_path, "job.exo", "--step", "2", "--settings", "s.conf")
    assert (tmp_path / "s.conf").read_text().startswith("# step 2, time 1\n")
    import_ok(_frd, "frd_before.dxf", "frd_after.dxf", cwd=tmp_path)
    assert (tmp_path / "after.dxf").read_bytes() == (tmp_path / "frd_after.dxf").read_bytes()
    tripled_mesh = meshio.Mesh(points, cells, point_data={"U": 3 * displacement})
    meshio.write(tmp_path / "meshio.exo", tripled_mesh)
    result, _before, tripled = pair(tmp_path, "meshio.exo")
    assert np.allclose(tripled - before, 3 * (after - before), atol=1e-9)


def test_exodus_hexahedra_of_20_nodes_keep_their_edges(tmp_path):
    frd, points, cells, displacement = solved_block(tmp_path, "hex_block.geo")
    import_ok(frd, "frd_before.dxf", "frd_after.dxf", cwd=tmp_path)
    kind, conn = cells[0]
    assert kind == "hexahedron20"
    # Exodus numbers the vertical edges before the top ones
    exodus_order = list(range(12)) + [16, 17, 18, 19, 12, 13, 14, 15]
    fields = {f"disp_{axis}": displacement[None, :, k] for k, axis in enumerate("xyz")}
    write_exodus(tmp_path / "hex.e", points, [("HEX20", conn[:, exodus_order])], [1.0], fields)
    import_ok("hex.e", "before.dxf", "after.dxf", cwd=tmp_path)
    for side in ("before", "after"):
        assert (tmp_path / f"{side}.dxf").read_bytes() == \
            (tmp_path / f"frd_{side}.dxf").read_bytes()


CUBE = np.array(list(itertools.product((0.0, 1.0), repeat=3)))[:, ::-1]  # x fastest
HEX = [0, 1, 3, 2, 4, 5, 7, 6]
SINGLE = {
    "tetra": ([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], 4, 1 / 6),
    "hexahedron": (CUBE[HEX], 6, 1.0),
    "wedge": ([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [0, 1, 1]], 5, 0.5),
    "pyramid": ([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0.5, 0.5, 1]], 5, 1 / 3),
}
EDGES = {"tetra": [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)],
         "hexahedron": [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4),
                        (1, 5), (2, 6), (3, 7)],
         "wedge": [(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3), (0, 3), (1, 4), (2, 5)],
         "pyramid": [(0, 1), (1, 2), (2, 3), (3, 0), (0, 4), (1, 4), (2, 4), (3, 4)]}
SECOND = {"tetra": "tetra10", "hexahedron": "hexahedron20", "wedge": "wedge15",
          "pyramid": "pyramid13"}


@pytest.mark.parametrize("kind, order, mirrored", itertools.product(SINGLE, (1, 2), (False, True)))
def test_single_elements_give_closed_outward_surfaces(kind, order, mirrored):
    corners, faces, volume = SINGLE[kind]
    points = np.array(corners, dtype=float)
    if order == 2:
        points = np.concatenate([points, [(points[a] + points[b]) / 2 for a, b in EDGES[kind]]])
    if mirrored:  # node order of the other handedness: orientation comes from the geometry
        points[:, 2] *= -1
    name = kind if order == 1 else SECOND[kind]
    surface = outer_surface(points, [(name, np.arange(len(points))[None, :])])
    before = surface.positions(points)
    assert len(before) == faces * (4 if order == 2 else 1)
    _vertices, edges, repeated, enclosed = edges_and_volume(before)
    assert set(edges.values()) == {2} and repeated == 0
    assert enclosed == pytest.approx(volume)


def test_beams_and_points_are_left_out_and_named(tmp_path):
    points = np.array(SINGLE["tetra"][0] + [[2, 0, 0]], dtype=float)
    cells = [("tetra", [[0, 1, 2, 3]]), ("line", [[1, 4], [0, 4]]), ("vertex", [[4]])]
    mesh = meshio.Mesh(points, cells, point_data={"U": np.zeros((5, 3))})
    meshio.write(tmp_path / "mixed.vtu", mesh)
    result, before, _after = pair(tmp_path, "mixed.vtu")
    assert len(before) == 4
    assert "quilmar_import: left out: 2 beam elements, 1 point element" in result.stderr.splitlines()


@pytest.mark.parametrize("outputs", [["r.vtu", "after.dxf"], ["before.dxf", "after.dxf", "--settings", "r.vtu"]],
                         ids=["output", "settings"])
def test_results_file_is_never_overwritten(tmp_path, outputs):
    points = np.array(SINGLE["tetra"][0], dtype=float)
    meshio.write(tmp_path / "r.vtu", meshio.Mesh(points, [("tetra", [[0, 1, 2, 3]])],
                                                 point_data={"U": np.zeros((4, 3))}))
    kept = (tmp_path / "r.vtu").read_bytes()
    result = run_import("r.vtu", *outputs, cwd=tmp_path)
    assert result.returncode == 1
    assert "is the input r.vtu; it would be overwritten" in result.stderr
    assert (tmp_path / "r.vtu").read_bytes() == kept
    assert not (tmp_path / "after.dxf").exists()
