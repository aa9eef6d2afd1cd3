# quilmar_import on CalculiX results: real decks solved by the real ccx (meshes by the real gmsh),
# every pair read back by the viewer's own conversion and checked against what is known.
import re

import numpy as np
import pytest

from results_support import (edges_and_volume, eigen_frequencies, gmsh_mesh, import_ok, pair,
                             run_import, solve)


@pytest.fixture(scope="module")
def two_hex(tmp_path_factory):
    return solve("two_hex.inp", tmp_path_factory.mktemp("two_hex"))


@pytest.fixture(scope="module", params=["tet_block.geo", "hex_block.geo"])
def meshed(request, tmp_path_factory):
    folder = tmp_path_factory.mktemp(request.param.split(".")[0])
    return solve("meshed_job.inp", folder, mesh=gmsh_mesh(request.param, folder))


@pytest.mark.parametrize("deck, faces, volume", [
    ("one_hex_moved.inp", 6, 1.0), ("two_hex.inp", 10, 2.0), ("wedge15_moved.inp", 20, 0.5),
])
def test_elements_give_their_outer_faces(tmp_path, deck, faces, volume):
    frd, _dat = solve(deck, tmp_path)
    _result, before, _after = pair(tmp_path, frd)
    assert len(before) == faces
    _vertices, edges, repeated, enclosed = edges_and_volume(before)
    assert set(edges.values()) == {2} and repeated == 0
    assert enclosed == pytest.approx(volume, rel=1e-9)


@pytest.mark.parametrize("deck", ["one_hex_moved.inp", "wedge15_moved.inp"])
def test_pure_translation_moves_every_corner_alike(tmp_path, deck):
    frd, _dat = solve(deck, tmp_path)
    _result, before, after = pair(tmp_path, frd)
    assert np.allclose(after - before, [0.1, -0.2, 0.3], atol=1e-9)


def test_surface_of_a_solid_is_closed_and_faces_outwards(meshed, tmp_path):
    frd, _dat = meshed
    result, before, after = pair(tmp_path, frd)
    vertices, edges, repeated, volume = edges_and_volume(before)
    assert set(edges.values()) == {2}
    assert repeated == 0  # neighbours walk their common edge in opposite directions
    assert vertices - len(edges) + len(before) == 2
    size = 40 * 10 * 10 if "tet" in str(frd) else 20 * 10 * 10
    assert volume == pytest.approx(size, rel=1e-9)
    # second-order faces are split through their mid-side nodes: the bent shape is no longer flat
    assert not np.allclose(after, before)
    assert "mode 1" in result.stdout


def test_list_names_modes_with_the_frequencies_ccx_printed(two_hex, tmp_path):
    frd, dat = two_hex
    listed = import_ok("--list", frd, cwd=tmp_path).stdout.splitlines()
    assert listed[-1] == ("step 2, static, time 1: DISP, STRESS (SXX SYY SZZ SXY SYZ SZX),"
                          " ERROR (STR(%))")
    printed = eigen_frequencies(dat)
    assert len(listed) == len(printed) + 1
    for line, (mode, frequency) in zip(listed, sorted(printed.items())):
        found = re.fullmatch(rf"step 1, mode {mode}, ([0-9.]+) Hz: DISP", line)
        assert found, line
        assert float(found.group(1)) == pytest.approx(frequency, rel=1e-6)


@pytest.mark.parametrize("options, chosen", [
    ((), "mode 1,"), (("--mode", "3"), "mode 3,"), (("--step", "2"), "step 2, static"),
    (("--step", "1", "--mode", "2"), "mode 2,"), (("--field", "disp"), "mode 1,"),
])
def test_mode_and_step_choose_the_displacement(two_hex, tmp_path, options, chosen):
    frd, _dat = two_hex
    result, before, after = pair(tmp_path, frd, *options)
    written = result.stdout.splitlines()
    assert len(written) == 2 and chosen in written[1]
    assert len(before) == len(after) == 10
    largest = float(re.search(r"largest displacement (\S+)", result.stderr).group(1))
    moved = np.sqrt(((after - before) ** 2).sum(axis=2)).max()
    assert moved == pytest.approx(largest, rel=1e-5)


@pytest.mark.parametrize("options, heading", [
    (("--mode", "2"), "# step 1, mode 2, "), (("--step", "2"), "# step 2, static, time 1\n"),
])
def test_settings_frame_the_pair_with_a_title(two_hex, tmp_path, options, heading):
    frd, _dat = two_hex
    result = import_ok(*options, frd, "b.dxf", "a.dxf", "--settings", "s.conf", cwd=tmp_path)
    text = (tmp_path / "s.conf").read_text()
    assert text.startswith(heading)
    assert re.search(r"^dxf_nonallaxis\s+b\.dxf", text, re.M)
    # the viewer sizes the displacement and the view itself; the title keeps its blanks
    assert re.search(r"^deltap\s+automatic\s+#", text, re.M)
    assert re.search(r"^scale\s+automatic\s+#", text, re.M)
    assert not re.search(r"^positiond", text, re.M)
    title = heading[2:].strip()
    assert re.search(rf'^title\s+"{re.escape(title)}[^"]*"  # ', text, re.M)
    # a static deflection grows from the rest shape and goes back; a mode swings to both sides
    motions = re.findall(r"^motion\s+(\S+)", text, re.M)
    assert motions == ([] if "mode" in heading else ["static"])
    assert result.stdout.startswith("b.dxf: ")
    assert ("quilmar_import: s.conf: settings for b.dxf and a.dxf; run: quilmar s.conf\n"
            in result.stderr)


@pytest.mark.parametrize("options, words", [
    (("--mode", "9"), "no mode 9; it holds modes 1, 2, 3"),
    (("--step", "7"), "no step 7; the file holds steps 1, 2"),
    (("--step", "2", "--mode", "1"), "no mode 1 in step 2"),
    (("--field", "VELO"), "no vector field VELO in the chosen steps; the fields are: DISP"),
])
def test_requests_that_match_nothing_list_what_is_there(two_hex, tmp_path, options, words):
    frd, _dat = two_hex
    result = run_import(*options, frd, "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert words in result.stderr and "Traceback" not in result.stderr
    assert not (tmp_path / "b.dxf").exists() and not (tmp_path / "a.dxf").exists()


def damaged(text):
    lines = text.splitlines(keepends=True)
    node = next(i for i, line in enumerate(lines) if line.startswith(" -1         3 "))
    element = next(i for i, line in enumerate(lines) if line.startswith("    3C"))
    result = next(i for i, line in enumerate(lines) if line.startswith(" -4  DISP"))
    cut = "".join(lines[:result + 8])
    bad_number = lines[:]
    bad_number[node] = bad_number[node][:20] + "x" + bad_number[node][21:]
    unknown = lines[:]
    unknown[element + 1] = unknown[element + 1][:13] + "   99" + unknown[element + 1][18:]
    short = lines[:]
    short[node] = short[node][:30] + "\n"
    infinite = lines[:]
    infinite[result + 7] = infinite[result + 7][:13] + "         inf" + infinite[result + 7][25:]
    return {
        "cut short": (cut, rf"line {result}: the result block DISP that begins here has no end"),
        "bad number": ("".join(bad_number), rf"line {node + 1}: '.*x.*' is not a number"),
        "unknown element": ("".join(unknown), "left out: 1 element of unknown type frd element"
                                              " type 99"),
        "no end line": ("".join(lines[:-1]), "ends without its closing 9999 line"),
        "short line": ("".join(short), rf"line {node + 1}: the line is cut short"),
        "infinite": ("".join(infinite), "node 3 has a DISP value that is not a finite number"),
    }


@pytest.mark.parametrize("case", ["cut short", "bad number", "unknown element", "no end line",
                                  "short line", "infinite"])
def test_damaged_files_name_the_line_or_element(two_hex, tmp_path, case):
    frd, _dat = two_hex
    text, expected = damaged(frd.read_text())[case]
    (tmp_path / "bad.frd").write_text(text)
    result = run_import("bad.frd", "b.dxf", "a.dxf", cwd=tmp_path)
    assert "Traceback" not in result.stderr
    if case == "unknown element":
        assert result.returncode == 0, result.stderr
        assert re.search(expected, result.stderr)
        assert len(pair(tmp_path, "bad.frd")[1]) == 6
    else:
        assert result.returncode == 1
        assert re.search(expected, result.stderr), result.stderr


def test_stress_only_results_name_the_fields_they_have(two_hex, tmp_path):
    frd, _dat = two_hex
    lines = frd.read_text().splitlines(keepends=True)
    stress = next(i for i, line in enumerate(lines) if line.startswith(" -4  STRESS"))
    stress_params = max(i for i in range(stress) if lines[i].startswith("    1PSTEP"))
    mesh_end = next(i for i, line in enumerate(lines) if line.startswith("    1P"))
    (tmp_path / "s.frd").write_text("".join(lines[:mesh_end] + lines[stress_params:]))
    result = run_import("s.frd", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1
    assert "no displacement field" in result.stderr and "STRESS (6 components)" in result.stderr


def test_help_names_the_results_usage_and_a_results_file_gets_its_options(two_hex, tmp_path):
    general = import_ok("--help", cwd=tmp_path).stdout
    assert ("       quilmar_import [--mode N | --step N] [--field NAME] [--settings FILE]\n"
            "                      RESULTS BEFORE.dxf AFTER.dxf\n"
            "       quilmar_import --list RESULTS\n") in general
    frd, _dat = two_hex
    specific = import_ok("--help", frd, cwd=tmp_path).stdout
    assert specific.startswith("usage: quilmar_import [--mode N | --step N]")
    for option in ("--list", "--mode N", "--step N", "--field NAME", "--settings FILE"):
        assert f"\n  {option} " in specific, option


def test_version_is_answered_beside_a_results_file(two_hex, tmp_path):
    frd, _dat = two_hex
    assert import_ok("--version", frd, cwd=tmp_path).stdout == import_ok("--version", cwd=tmp_path).stdout


def tip_set_beyond_the_nodes(deck):
    # every eleventh number from the tip's first node names 55, which the deck never defines
    return re.sub(r"\*NSET, NSET=TIP\n.*\n", "*NSET, NSET=TIP, GENERATE\n11, 99, 11\n", deck)


def test_values_of_nodes_outside_the_model_are_left_out_but_elements_naming_them_are_refused(
        tmp_path):
    frd, _dat = solve("cantilever_kinds.inp", tmp_path / "ccx", edit=tip_set_beyond_the_nodes)
    text = frd.read_text()
    assert re.search(r"^ -1        55 ", text, re.M), "ccx no longer writes the node beyond"
    _result, before, after = pair(tmp_path, frd, "--step", "3", "--colour", "NDTEMP",
                                  "--settings", "s.conf")
    assert len(before) == 88 and np.array_equal(before, after)
    values = np.array([line.split()[:4] for line in
                       (tmp_path / "after.values").read_text().splitlines()[5:]], dtype=float)
    assert values.min() == pytest.approx(20) and values.max() == pytest.approx(100)

    # the same number in an element's connectivity is damage, not a stray result
    spoiled = re.sub(r"^( -2)(.{10})", lambda m: m[1] + f"{55:>10}", text, count=1, flags=re.M)
    (tmp_path / "spoiled.frd").write_text(spoiled)
    result = run_import("spoiled.frd", "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode == 1 and "node 55 is not in the node block" in result.stderr, \
        result.stderr


def read_in_process(path, any_layout):
    """What the package's .frd reader makes of path: ('read', arrays) or ('refused', message);
    any_layout: as the reader of any layout of lines reads it, not by equal records."""
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.environ["QUILMAR_IMPORT"]), "python"))
    from quilmar_import.results import frd
    from quilmar_import.results.data import ResultsError
    patch = pytest.MonkeyPatch()
    if any_layout:
        patch.setattr(frd._Lines, "records", lambda *_args: None)
        patch.setattr(frd._Lines, "element_records", lambda *_args: None)
    try:
        results = frd.read_frd(str(path))
        fields = [field.load() for step in results.steps for field in step.fields]
        return "read", [results.points, results.node_ids, *[c for _k, c in results.cells],
                        [kind for kind, _c in results.cells], results.unknown, *fields]
    except ResultsError as error:
        return "refused", str(error)
    finally:
        patch.undo()


def spoil_line(start, column, text):
    """Replaces the characters at column of the first line beginning with start."""
    def spoil(lines):
        at = next(i for i, line in enumerate(lines) if line.startswith(start))
        lines[at] = lines[at][:column] + text + lines[at][column + len(text):]
    return spoil


def spoil_every(start, change):
    def spoil(lines):
        for i, line in enumerate(lines):
            if line.startswith(start):
                lines[i] = change(line)
    return spoil


# (what, the line it spoils, column, new characters)
LINE_SPOILS = [
    ("a negative node number", " -1         3", 3, "        -3"),
    ("a node number of blanks", " -1         3", 3, "          "),
    ("digits not at the right", " -1         3", 3, "      3   "),
    ("node 0", " -1         3", 3, "         0"),
    ("a node twice", " -1         3", 3, "         2"),
    ("no number", " -1         3", 20, "x"),
    ("large, still a number", " -1         3", 13, " 1.00000E+99"),
    ("tiny and negative", " -1         3", 25, "-1.23456E-30"),
    ("three exponent digits", " -1         3", 25, "1.23456E-300"),
    ("a plus sign", " -1         3", 25, "+1.23456E-01"),
    ("no ' -1'", " -1         3", 0, "  "),
    ("one line longer", " -1         3", 49, "  \n"),
    ("a negative node in an element", " -2         1", 13, "       -12"),
    ("an unknown node in an element", " -2         1", 13, "        99"),
    ("no node number", " -2         1", 13, "          "),
    ("a tab", " -2         1", 13, "      1\t 2"),
    ("another type of the same length", " -1         2    1", 13, "    9"),
    ("an unknown type", " -1         2    1", 13, "   99"),
    ("no element number", " -1         2    1", 3, "         x"),
    ("a head line for a node line", " -2         2", 0, " -1"),
]


@pytest.mark.parametrize("spoil", [
    pytest.param(None, id="as written"),
    *[pytest.param(spoil_line(*spoil), id=what) for what, *spoil in LINE_SPOILS],
    pytest.param(spoil_every(" -2 ", lambda line: line[:-1] + "   \n"),
                 id="every node line longer"),
    pytest.param(spoil_every(" -2 ", lambda line: line[:-11] + "\n"),
                 id="every element one node short"),
    pytest.param(spoil_every(" -1  ", lambda line: line[:13] + line[13:49].replace(" ", "-")
                             + line[49:]), id="negative values"),
])
def test_equal_records_read_as_the_reader_of_any_layout_does(two_hex, tmp_path, spoil):
    # Blocks of equal records are read by column from the file's bytes: every value, and every
    # refusal with its line, must be the same as when each line is found.
    frd, _dat = two_hex
    lines = frd.read_text().splitlines(keepends=True)
    if spoil is not None:
        spoil(lines)
    (tmp_path / "job.frd").write_text("".join(lines))
    same_reading(tmp_path / "job.frd")


@pytest.mark.parametrize("deck", ["wedge15_moved.inp", "cantilever_kinds.inp",
                                  "four_hex_six_modes.inp"])
def test_solver_files_read_by_records_as_by_lines(tmp_path, deck):
    frd, _dat = solve(deck, tmp_path)
    same_reading(frd)


def same_reading(path):
    fast, general = (read_in_process(path, any_layout) for any_layout in (0, 1))
    assert fast[0] == general[0], (fast, general)
    if fast[0] == "refused":
        assert fast[1] == general[1]
    else:
        assert len(fast[1]) == len(general[1])
        for a, b in zip(fast[1], general[1]):
            assert (np.array_equal(a, b) and np.asarray(a).dtype == np.asarray(b).dtype
                    if isinstance(a, np.ndarray) else a == b)


def test_values_in_the_solver_form_are_the_doubles_their_text_gives():
    # Numbers as ccx writes them ('%12.5E') are made from their digits; each must be the double
    # that converting its text gives, bit for bit, for every exponent.
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.environ["QUILMAR_IMPORT"]), "python"))
    from quilmar_import.results import frd
    rng = np.random.default_rng(7)
    values = rng.uniform(-10, 10, 200000) * 10.0 ** rng.integers(-40, 40, 200000)
    values[:8] = [0.0, -0.0, 1e-17, -9.99999e21, 5e-18, 1.23455e-17, 9.99999e27, 1e-22]
    text = "".join("%12.5E" % value for value in values).encode()
    fields = np.frombuffer(text, np.uint8).reshape(-1, 12)
    made = frd._exponent_form(fields)
    converted = fields.view("S12").astype(np.float64).ravel()
    assert np.array_equal(made.view(np.uint64), converted.view(np.uint64))
    for other in (b" 1.0000E+001", b"1.00000E+100", b" 1.00000e+00", b" 1.00000E 00",
                  b" 1.0000xE+00"):
        spoiled = fields.copy()
        spoiled[5] = np.frombuffer(other, np.uint8)
        assert frd._exponent_form(spoiled) is None, other


@pytest.mark.parametrize("corners", [3, 4])
def test_faces_of_one_element_are_found_alike_for_any_count_of_points(corners):
    # Shared faces are found by one number per face where the node numbers fit in it, else
    # column by column: both must keep the same faces.
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.environ["QUILMAR_IMPORT"]), "python"))
    from quilmar_import.results import surface
    rng = np.random.default_rng(3)
    key = np.sort(rng.integers(0, 40, size=(5000, corners)), axis=1)
    key[100:200] = key[:100]  # faces that two elements share
    once = surface._used_once(key, 40)
    assert np.array_equal(once, surface._used_once(key, 2 ** 40))
    assert not np.isin(np.arange(200), once).any()
    assert len({tuple(row) for row in key[once]}) == len(once)
