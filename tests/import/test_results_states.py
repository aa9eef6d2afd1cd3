# quilmar_import --modes on a real ccx frequency step: the states file beside the pair holds each
# mode's displacement at the faces' corners, as the single-mode import of that mode gives it.
import re

import numpy as np
import pytest

from results_support import eigen_frequencies, import_ok, pair, run_import, solve, viewer_faces


@pytest.fixture(scope="module")
def two_hex(tmp_path_factory):
    return solve("two_hex.inp", tmp_path_factory.mktemp("two_hex"))


def read_states(path):
    data = open(path, "rb").read()
    head, _, numbers = data.partition(b"data float32le\n")
    lines = head.decode().splitlines()
    assert lines[0] == "quilmar states 1"
    faces = int(lines[1].split()[1])
    count = int(lines[2].split()[1])
    states = [line.split(" ", 3)[1:] for line in lines[3:]]
    assert len(states) == count
    corners = np.frombuffer(numbers, dtype="<f4").reshape(count, faces, 4, 3)
    return states, corners


@pytest.mark.parametrize("options, modes", [
    (["--mode", "all"], [1, 2, 3]), (["--modes", "all"], [1, 2, 3]),
    (["--modes", "2-3"], [2, 3]), (["--step", "1", "--modes", "3"], [3]),
])
def test_modes_write_each_chosen_mode_beside_the_pair(two_hex, tmp_path, options, modes):
    frd, dat = two_hex
    result = import_ok(*options, "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    states, corners = read_states(tmp_path / "a.states")
    frequencies = eigen_frequencies(dat)
    for (kind, value, title), mode in zip(states, modes):
        assert kind == "mode" and title.startswith(f"step 1, mode {mode}, ")
        assert float(value) == pytest.approx(frequencies[mode], rel=1e-6)
    before = viewer_faces(tmp_path / "b.dxf")
    # the pair is the first chosen mode, and every state is that mode's own import
    assert np.allclose(viewer_faces(tmp_path / "a.dxf") - before, corners[0], rtol=1e-6)
    for mode, moved in zip(modes, corners):
        single = tmp_path / str(mode)
        single.mkdir()
        _result, one_before, one_after = pair(single, frd, "--mode", mode)
        scale = np.abs(one_after - one_before).max()
        assert np.allclose(one_after - one_before, moved, atol=1e-6 * scale)
    settings = (tmp_path / "s.conf").read_text()
    assert re.search(r"^states +a\.states ", settings, re.M)
    assert re.search(rf"^avi_end +{2 * len(modes)}$", settings, re.M)  # one cycle per state
    assert f"a.states: {len(modes)} states of the 10 faces" in result.stdout


@pytest.mark.parametrize("options, words", [
    (["--modes", "2-5"], "step 1 holds modes 1 to 3, not all of 2-5 (as in --modes 1-3)"),
    (["--modes", "3-1"], "--modes needs all, a number N or a range A-B"),
    (["--modes", "x"], "--modes needs all, a number N or a range A-B"),
    (["--mode", "2", "--modes", "1-2"], "--modes chooses the states; it takes no --mode"),
    (["--step", "2", "--mode", "all"], "no modes in step 2"),
    (["--modes", "all", "--field", "NOPE"], "has no vector field NOPE"),
    (["--increments", "all"], "--increments needs the step, as in --step 2 --increments all"),
    (["--step", "1", "--increments", "all"], "no step 1 of increments"),
    (["--step", "2", "--increments", "2-3"], "step 2 holds increments 1 to 1, not all of 2-3"),
    (["--modes", "all", "--increments", "all"], "--modes and --increments each choose the states"),
    (["--steps", "all", "--step", "1"], "--steps chooses the states; it takes no --mode or --step"),
    (["--modes", "all", "--state-seconds", "1"],
     "--state-seconds paces a history (--increments or --steps); modes swing one cycle each"),
    (["--step", "1", "--increments", "all", "--state-seconds", "0"],
     "--state-seconds needs a number of seconds above 0, not '0'"),
    (["--step", "1", "--increments", "all", "--state-seconds", "nan"],
     "--state-seconds needs a number of seconds above 0, not 'nan'"),
])
def test_mode_ranges_that_match_nothing_are_refused_and_write_nothing(two_hex, tmp_path, options,
                                                                      words):
    frd, _dat = two_hex
    result = run_import(*options, frd, "b.dxf", "a.dxf", cwd=tmp_path)
    assert result.returncode in (1, 2) and words in result.stderr
    assert "Traceback" not in result.stderr
    assert not any(tmp_path.iterdir())


def test_xdmf_and_exodus_series_give_the_history_of_the_frd(tmp_path, monkeypatch):
    import meshio
    from quilmar_import.results.frd import read_frd
    from test_results_formats import write_exodus
    frd, _dat = solve("four_hex_dynamic.inp", tmp_path / "run")
    import_ok("--step", "1", "--increments", "all", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    frd_labels, frd_corners = read_states(tmp_path / "a.states")
    # every state of the history names its increment, the first as the later ones
    assert [title.split(",")[0] for _kind, _value, title in frd_labels] == \
        [f"step 1 increment {n}" for n in range(1, 21)]
    results = read_frd(str(frd))
    times = [step.time for step in results.steps]
    moves = [step.fields[0].load() for step in results.steps]
    monkeypatch.chdir(tmp_path)  # the XDMF writer puts its HDF5 file in the current folder
    with meshio.xdmf.TimeSeriesWriter(tmp_path / "series.xdmf") as writer:
        writer.write_points_cells(results.points, results.cells)
        for time, move in zip(times, moves):
            writer.write_data(time, point_data={"U": move, "UZ": move[:, 2].copy()})
    fields = {f"DISPL{axis}": np.array([move[:, k] for move in moves])
              for k, axis in enumerate("XYZ")}
    write_exodus(tmp_path / "job.exo", results.points, [("HEX8", results.cells[0][1])], times,
                 fields)
    for series in ("series.xdmf", "job.exo"):
        stem = series.split(".")[0]
        import_ok("--steps", "all", series, f"{stem}_b.dxf", f"{stem}_a.dxf", cwd=tmp_path)
        labels, corners = read_states(tmp_path / f"{stem}_a.states")
        assert [(kind, float(value)) for kind, value, _title in labels] == \
            [(kind, float(value)) for kind, value, _title in frd_labels]
        assert np.array_equal(corners, frd_corners), series
        assert (tmp_path / f"{stem}_b.dxf").read_bytes() == (tmp_path / "b.dxf").read_bytes()
    # each time's own colour: the series' scalar is the .frd's component, state by state
    import_ok("--step", "1", "--increments", "all", "--colour", "DISP:D3", frd, "b.dxf", "c.dxf",
              cwd=tmp_path)
    import_ok("--steps", "all", "--colour", "UZ", "series.xdmf", "b.dxf", "x.dxf", cwd=tmp_path)
    frd_values = (tmp_path / "c.values").read_bytes().split(b"\n", 3)[3]
    assert (tmp_path / "x.values").read_bytes().split(b"\n", 3)[3] == frd_values
    assert b"\nstates 20\n" in frd_values and len(set(frd_values[-18 * 16:])) > 1


def test_buckling_modes_and_load_increments_become_states(tmp_path):
    frd, _dat = solve("cantilever_steps.inp", tmp_path / "run")
    import_ok("--mode", "all", frd, "b.dxf", "a.dxf", cwd=tmp_path)  # the base state is no mode
    labels, _corners = read_states(tmp_path / "a.states")
    assert [(kind, title.split(", factor")[0]) for kind, _value, title in labels] == \
        [("buckling", "step 2, buckling mode 1"), ("buckling", "step 2, buckling mode 2")]
    assert 0 < float(labels[0][1]) < float(labels[1][1])
    import_ok("--step", "1", "--increments", "all", frd, "b.dxf", "h.dxf", cwd=tmp_path)
    labels, corners = read_states(tmp_path / "h.states")
    assert [kind for kind, _value, _title in labels] == ["time"] * 4
    times = [float(value) for _kind, value, _title in labels]
    assert times == sorted(times) and times[-1] == 1.0
    largest = np.abs(corners).max(axis=(1, 2, 3))
    assert list(largest) == sorted(largest)  # the load grows increment by increment
