# Colouring a results import by a nodal quantity, buckling modes, increments, the kind of
# motion and the warnings, on decks solved by the real ccx; the quantities are checked against
# an independent reading of the .frd's own blocks.
import re

import meshio
import numpy as np
import pytest

from results_support import import_ok, pair, run_import, solve
from test_results_formats import write_exodus
from quilmar_import.results.frd import read_frd  # noqa: E402 (found through results_support's path)


@pytest.fixture(scope="module")
def steps(tmp_path_factory):
    return solve("cantilever_steps.inp", tmp_path_factory.mktemp("steps"))


@pytest.fixture(scope="module")
def kinds(tmp_path_factory):
    return solve("cantilever_kinds.inp", tmp_path_factory.mktemp("kinds"))


def frd_blocks(frd, name):
    """{(block index): {node: values}} of every nodal block `name`, read by column from the
    text alone: the test's own reading, not the importer's."""
    blocks, current, lines = [], None, open(frd).read().splitlines()
    for k, line in enumerate(lines):
        if line.startswith(" -4  ") and line[5:13].strip() == name:
            current = {}
            blocks.append(current)
        elif current is not None and line.startswith(" -1"):
            count = (len(line) - 13) // 12
            current[int(line[3:13])] = [float(line[13 + 12 * i:25 + 12 * i]) for i in range(count)]
        elif line.startswith(" -3"):
            current = None
    return blocks


def frd_nodes(frd):
    nodes, inside = {}, False
    for line in open(frd).read().splitlines():
        if line.startswith("    2C"):
            inside = True
        elif inside and line.startswith(" -1"):
            nodes[int(line[3:13])] = tuple(float(line[13 + 12 * i:25 + 12 * i]) for i in range(3))
        elif inside and line.startswith(" -3"):
            break
    return nodes


def companion(path):
    """(header {key: value}, corner values (F, 4), edge bits (F,)) of a companion file."""
    lines = open(path).read().splitlines()
    assert lines[0] == "quilmar values 1"
    header = dict(line.split(" ", 1) for line in lines[1:5])
    rows = np.array([line.split() for line in lines[5:]], dtype=np.float64)
    assert len(rows) == int(header["faces"])
    return header, rows[:, :4], rows[:, 4].astype(int)


def independent(word, rows):
    """The quantity of (N, 6) stress rows (xx yy zz xy yz zx) through the eigenvalues of the
    full matrix."""
    xx, yy, zz, xy, yz, zx = rows.T
    matrices = np.array([[[a, d, f], [d, b, e], [f, e, c]] for a, b, c, d, e, f in rows])
    principal = np.sort(np.linalg.eigvals(matrices).real, axis=1)
    s1, s2, s3 = principal[:, 2], principal[:, 1], principal[:, 0]
    return {"mises": np.sqrt(((s1 - s2) ** 2 + (s2 - s3) ** 2 + (s3 - s1) ** 2) / 2),
            "tresca": s1 - s3, "max_principal": s1, "mid_principal": s2, "min_principal": s3,
            "SXX": xx, "SZX": zx}[word]


@pytest.mark.parametrize("word, label", [
    ("mises", "von Mises stress"), ("tresca", "Tresca stress"),
    ("max_principal", "maximum principal stress"), ("mid_principal", "middle principal stress"),
    ("min_principal", "minimum principal stress"), ("SXX", "stress SXX"), ("szx", "stress SZX"),
])
def test_stress_quantities_at_the_nodes_match_the_stress_block(steps, tmp_path, word, label):
    frd, _dat = steps
    import_ok("--step", "1", "--colour", f"STRESS:{word}", "--unit", "MPa", "--settings",
              "s.conf", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    header, values, _edges = companion(tmp_path / "a.values")
    assert header["quantity"] == label and header["unit"] == "MPa"
    assert header["range"] == "automatic"
    settings = (tmp_path / "s.conf").read_text()
    assert re.search(r'^colour_by\s+a\.values\s+#', settings, re.M)
    assert f'title       "step 1 increment 4, static, time 1: {label}"' in settings
    # the last increment's stress, node by node
    stress = frd_blocks(frd, "STRESS")[3]
    nodes = frd_nodes(frd)
    numbers = sorted(stress)
    expected = dict(zip(numbers, independent(word.upper() if word.startswith("s") else word,
                                             np.array([stress[n] for n in numbers]))))
    at = {position: number for number, position in nodes.items()}
    _result, before, _after = pair(tmp_path, frd, "--step", "1")
    checked = 0
    for corners, face_values in zip(before, values):
        for corner, value in zip(corners, face_values):
            number = at.get(tuple(corner))
            if number is not None:  # the centre made for a face of eight nodes is no node
                assert value == pytest.approx(expected[number], rel=1e-6, abs=1e-6)
                checked += 1
    assert checked > len(values) * 2


def test_list_names_every_field_with_its_components_and_the_solvers_own_kinds(kinds, steps,
                                                                              tmp_path):
    listed = import_ok("--list", kinds[0], cwd=tmp_path).stdout.splitlines()
    assert listed[2:] == [
        "step 2, modal dynamic, time 0.0001: DISP",
        "step 2 increment 2, modal dynamic, time 0.0002: DISP",
        "step 2 increment 3, modal dynamic, time 0.0003: DISP",
        "step 3, heat transfer, time 1.0003: NDTEMP (T), FLUX",
        "step 4, coupled temperature-displacement, time 2.0003: DISP, NDTEMP (T),"
        " STRESS (SXX SYY SZZ SXY SYZ SZX), FLUX, ERROR (STR(%))",
        "step 5, buckling base state: DISP, STRESS (SXX SYY SZZ SXY SYZ SZX), ERROR (STR(%))",
        "step 5, buckling mode 1, factor 1210.22: DISP, STRESS (SXX SYY SZZ SXY SYZ SZX),"
        " ERROR (STR(%))",
    ]
    listed = import_ok("--list", steps[0], cwd=tmp_path).stdout.splitlines()
    assert listed[4:] == [f"step 2, buckling {what}: DISP, STRESS (SXX SYY SZZ SXY SYZ SZX),"
                          " ERROR (STR(%))" for what in
                          ("base state", "mode 1, factor 1210.17", "mode 2, factor 1791.50")]


def buckling_factors(dat):
    lines = open(dat).read().splitlines()
    start = next(i for i, line in enumerate(lines) if "B U C K L I N G" in line)
    return [float(line.split()[1]) for line in lines[start:] if re.match(r"\s+\d+\s+\S+E", line)]


@pytest.mark.parametrize("options, mode", [
    (("--mode", "1"), 1), (("--step", "2"), 1), (("--step", "2", "--mode", "2"), 2),
])
def test_buckling_modes_are_taken_with_the_factors_ccx_printed(steps, tmp_path, options, mode):
    frd, dat = steps
    result, before, after = pair(tmp_path, frd, *options)
    shown = re.search(rf"\(step 2, buckling mode {mode}, factor ([0-9.]+), DISP", result.stdout)
    assert float(shown.group(1)) == pytest.approx(buckling_factors(dat)[mode - 1], abs=0.006)
    shape = frd_blocks(frd, "DISP")[4 + mode]
    assert np.abs(after - before).max() == pytest.approx(np.abs(list(shape.values())).max(),
                                                         rel=1e-5)


@pytest.mark.parametrize("step, chosen", [("1", "step 1, mode 1, 32440.74 Hz"),
                                          ("5", "step 5, buckling mode 1, factor 1210.22")])
def test_the_step_names_which_mode_1_where_a_file_has_frequency_and_buckling(kinds, tmp_path,
                                                                            step, chosen):
    result, _before, _after = pair(tmp_path, kinds[0], "--step", step, "--mode", "1")
    assert f"({chosen}, DISP at true size)" in result.stdout


def test_an_increment_is_taken_by_either_spelling(steps, tmp_path):
    frd, _dat = steps
    first, before, second = pair(tmp_path, frd, "--step", "1.2")
    other, _before, same = pair(tmp_path, frd, "--step", "1", "--increment", "2")
    _last, _before, last = pair(tmp_path, frd, "--step", "1")
    assert "step 1 increment 2, static, time 0.5" in first.stdout == other.stdout
    assert np.array_equal(second, same) and not np.allclose(second, last)
    largest = max(np.abs(v[2]) for v in frd_blocks(frd, "DISP")[1].values())
    assert np.abs(second - before)[..., 2].max() == pytest.approx(largest, rel=1e-5)


@pytest.mark.parametrize("which, options, words", [
    ("steps", ("--mode", "3"), "no mode 3; it holds modes 1, 2 (as in --mode 2)"),
    ("steps", ("--step", "1", "--mode", "1"), "no mode 1 in step 1; the modes are in step 2"
                                              " (as in --step 2 --mode 1)"),
    ("steps", ("--step", "1", "--increment", "9"),
     "no increment 9 in step 1; it holds increments 1, 2, 3, 4 (as in --step 1 --increment 4)"),
    ("steps", ("--colour", "STRESS:foo"), "type one of: STRESS:SXX, STRESS:SYY, STRESS:SZZ,"
                                          " STRESS:SXY, STRESS:SYZ, STRESS:SZX, STRESS:mises"),
    ("steps", ("--colour", "NDTEMP"), "no field NDTEMP in step 1 increment 4, static, time 1;"
                                      " its fields are: DISP, STRESS (SXX"),
    ("kinds", ("--step", "3"), "no displacement field in the chosen steps; the fields are: FLUX,"
                               " NDTEMP (1 component). To colour the model by a field as it"
                               " stands still, type --colour NDTEMP"),
    ("kinds", ("--mode", "1", "--step", "3"), "no mode 1 in step 3; the modes are in steps 1, 5"),
    ("kinds", ("--mode", "1"), "more than one step holds a mode 1: step 1 (frequency), step 5"
                               " (buckling); name one, as in --step 5 --mode 1"),
])
def test_refusals_say_what_to_type(steps, kinds, tmp_path, which, options, words):
    frd = (steps if which == "steps" else kinds)[0]
    result = run_import(*options, frd, "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1 and "Traceback" not in result.stderr
    assert words in result.stderr, result.stderr
    assert not list(tmp_path.iterdir())


@pytest.mark.parametrize("options, words", [
    (("--colour-range", "5", "1"), "--colour-range needs two finite numbers, the lower first"),
    (("--colour-range", "1", "x"), "--colour-range needs two numbers, not '1 x'"),
    (("--motion", "ramp"), "--motion needs static or swing, not 'ramp'"),
    (("--step", "1.2", "--increment", "2"), "--step N.K and --increment name the increment"),
    (("--step", "1.0"), "--increment needs a whole number from 1 on, not '0'"),
])
def test_wrong_new_options_are_usage_errors(steps, tmp_path, options, words):
    result = run_import(*options, steps[0], "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 2 and words in result.stderr, result.stderr


def test_a_heat_transfer_step_is_coloured_standing_still(kinds, tmp_path):
    frd, _dat = kinds
    result, before, after = pair(tmp_path, frd, "--step", "3", "--colour", "NDTEMP", "--unit",
                                 "°C", "--colour-range", "0", "150", "--settings", "s.conf")
    assert np.array_equal(before, after)
    assert "standing still" in result.stdout and "zero everywhere" not in result.stderr
    header, values, _edges = companion(tmp_path / "after.values")
    assert (header["quantity"], header["unit"], header["range"]) == ("temperature", "°C", "0 150")
    assert values.min() == pytest.approx(20) and values.max() == pytest.approx(100)
    settings = (tmp_path / "s.conf").read_text()
    assert re.search(r"^deltap\s+0\s+#", settings, re.M)
    assert 'title       "step 3, heat transfer, time 1.0003: temperature"' in settings


def test_element_edges_leave_out_the_lines_that_split_second_order_faces(steps, tmp_path):
    frd, _dat = steps
    _result, before, _after = pair(tmp_path, frd, "--colour", "STRESS", "--step", "1")
    _header, _values, edges = companion(tmp_path / "after.values")
    drawn = set()
    for corners, bits in zip(before, edges):
        for k in range(4):
            if bits >> k & 1:
                drawn.add(frozenset((tuple(corners[k]), tuple(corners[(k + 1) % 4]))))
    # the 5 x 1 x 1 block of hexahedra shows 22 faces and 24 corner nodes, so 44 element edges,
    # each in two halves through its mid-side node
    assert len(before) == 22 * 4
    assert len(drawn) == 2 * (24 + 22 - 2)
    assert all(len(edge) == 2 for edge in drawn)


def test_a_vector_that_is_no_displacement_warns(kinds, tmp_path):
    result, _before, _after = pair(tmp_path, kinds[0], "--step", "4", "--field", "FLUX")
    assert ("warning: FLUX is not a displacement, yet it moves the model as one; to colour the"
            " model by it instead, type --colour FLUX") in result.stderr


@pytest.fixture(scope="module")
def static_mesh(steps):
    """The points, cells, displacement and stress of the static step's last increment."""
    results = read_frd(str(steps[0]))
    step = results.steps[3]
    fields = {field.name: field.load() for field in step.nodal}
    return results.points, results.cells, fields["DISP"], fields["STRESS"]


@pytest.mark.parametrize("name, options", [
    ("mesh.vtu", {}), ("mesh.vtk", {}), ("mesh22.msh", {"file_format": "gmsh22"}),
    ("mesh41.msh", {"file_format": "gmsh"}), ("mesh.med", {}), ("mesh.xdmf", {}),
    ("mesh.exo", None),
])
def test_every_format_gives_the_companion_of_the_frd(steps, static_mesh, tmp_path, name, options):
    points, cells, displacement, stress = static_mesh
    import_ok("--step", "1", "--colour", "STRESS:max_principal", steps[0], "frd_b.dxf",
              "frd_a.dxf", cwd=tmp_path)
    if options is None:
        fields = {f"disp_{axis}": displacement[None, :, k] for k, axis in enumerate("xyz")}
        fields.update({f"stress_{part}": stress[None, :, k]
                       for k, part in enumerate(("xx", "yy", "zz", "xy", "yz", "zx"))})
        exodus_order = list(range(12)) + [16, 17, 18, 19, 12, 13, 14, 15]
        write_exodus(tmp_path / name, points, [("HEX20", cells[0][1][:, exodus_order])], [1.0],
                     fields)
    else:
        # Gmsh files hold 1, 3 or 9 components: the tensor goes whole
        tensor = stress if name.endswith((".vtu", ".vtk", ".med", ".xdmf")) else \
            stress[:, [0, 3, 5, 3, 1, 4, 5, 4, 2]]
        mesh = meshio.Mesh(points, cells, point_data={"U": displacement, "STRESS": tensor})
        meshio.write(tmp_path / name, mesh, **options)
    listed = import_ok("--list", name, cwd=tmp_path).stdout
    assert re.search(r"(STRESS|stress) \(xx (yy zz xy yz zx|xy xz yx yy yz zx zy zz)\)", listed)
    field = "stress" if options is None else "STRESS"
    result = import_ok("--colour", f"{field}:max_principal", "--motion", "static", "--settings",
                       "s.conf", name, "b.dxf", "a.dxf", cwd=tmp_path)
    assert (tmp_path / "a.values").read_bytes() == (tmp_path / "frd_a.values").read_bytes()
    assert "a.values: maximum principal stress at the corners of the 88 faces" in result.stdout
    settings = (tmp_path / "s.conf").read_text()
    assert re.search(r"^motion\s+static\s+# chosen by --motion: \S+ does not say what kind of"
                     r" step it is", settings, re.M)


def test_the_kind_of_motion_is_said_where_the_file_does_not_say_it(steps, static_mesh, tmp_path):
    points, cells, displacement, _stress = static_mesh
    meshio.write(tmp_path / "m.vtu", meshio.Mesh(points, cells, point_data={"U": displacement}))
    result = import_ok("--settings", "s.conf", "m.vtu", "b.dxf", "a.dxf", cwd=tmp_path)
    assert ("m.vtu does not say whether step 1 is static, so the model swings to both sides;"
            " --motion static ramps it") in result.stderr
    assert not re.search(r"^motion", (tmp_path / "s.conf").read_text(), re.M)
    import_ok("--settings", "s.conf", "--motion", "swing", steps[0], "b.dxf", "a.dxf",
              cwd=tmp_path)
    assert re.search(r"^motion\s+swing\s+# chosen by --motion over the file's own kind of step"
                     r" \(static\)", (tmp_path / "s.conf").read_text(), re.M)
