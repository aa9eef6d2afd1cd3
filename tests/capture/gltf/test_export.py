# quilmar --export: the .glb holds the viewer's model, amplification and motion, and passes the
# Khronos validator.
import math
import os
import subprocess

import numpy as np
import pytest

from export_support import export, grid, validate, write_model
from glb_reader import Glb

REPORT = 'look report\nscale automatic\ndeltap automatic\ntitle "Mode 1, 640.7 Hz"\n'


def float32_tolerance(values):
    return 4 * np.spacing(np.float32(np.abs(values).max()))


def expected_triangles(faces):
    """The triangles of each face in turn: (0, 1, 2), then (0, 2, 3) unless the face is a triangle."""
    out = []
    for face in faces:
        out.append(face[[0, 1, 2]])
        if not np.array_equal(face[3], face[2]):
            out.append(face[[0, 2, 3]])
    return np.array(out)


MODELS = {
    # name: (before, after, settings keys, the amplification the viewer decides)
    "report look, deltap automatic": grid(12, 6) + (REPORT, None),
    "static motion, deltap 40, far from the origin": grid(5, 4, origin=(512000.0, 6100000.0, 312.5)) + (
        "motion static\ndeltap 40\n", 40.0),
    "plain settings": grid(3, 2) + ("", 1.0),
    "deltap 0: a model that stands still": grid(3, 2) + ("deltap 0\n", 0.0),
}


@pytest.mark.parametrize("name", MODELS)
def test_the_glb_holds_the_faces_their_displaced_corners_and_the_motion(tmp_path, name):
    before, after, keys, amplification = MODELS[name]
    write_model(tmp_path, before, after, keys)
    result = export(tmp_path, "x.glb")
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    [report] = validate(tmp_path / "x.glb")
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]

    glb = Glb((tmp_path / "x.glb").read_bytes())
    extras = glb.json["scenes"][0]["extras"]
    assert extras["faces"] == len(before)
    if amplification is None:  # the largest displacement drawn as a tenth of the largest extent
        extent = (before.reshape(-1, 3).max(0) - before.reshape(-1, 3).min(0)).max()
        amplification = 0.1 * extent / np.linalg.norm(after - before, axis=2).max()
    assert extras["amplification"] == pytest.approx(amplification, rel=1e-12)

    rest, moved = glb.triangles()
    want_rest = expected_triangles(before)
    want_moved = expected_triangles(before + (after - before) * extras["amplification"])
    assert rest.shape == want_rest.shape
    relative = want_rest - glb.translation()
    assert np.abs(rest - want_rest).max() <= float32_tolerance(relative)
    assert np.abs(moved - want_moved).max() <= float32_tolerance(relative) * 2

    # Merged: a grid of nx * ny faces has (nx + 1) * (ny + 1) corners, each edge drawn once.
    positions = glb.accessor(glb.json["meshes"][0]["primitives"][0]["attributes"]["POSITION"])
    corners = np.unique(before.reshape(-1, 3), axis=0)
    assert len(positions) == len(corners)
    def unique_lines(lines):
        return np.unique(np.sort(np.round(lines - glb.translation(), 6), axis=1), axis=0)
    want_edges = unique_lines(np.array([[f[c], f[(c + 1) % 4]] for f in before for c in range(4)]))
    assert np.array_equal(unique_lines(glb.edges()), want_edges)

    # The motion over one cycle: sine swing, or 0 to 1 and back for the static motion.
    sampler = glb.json["animations"][0]["samplers"][0]
    times = glb.accessor(sampler["input"])[:, 0]
    weights = glb.accessor(sampler["output"])[:, 0]
    assert times[0] == 0 and times[-1] == pytest.approx(2.0)
    phase = 2 * math.pi * times / 2.0
    static = "motion static" in keys
    want = (1 - np.cos(phase)) / 2 if static else np.sin(phase)
    assert np.abs(weights - want).max() < 1e-6
    assert extras["motion"] == ("static" if static else "swing")
    assert extras["cycle"] == 2


def test_the_extras_carry_title_quantity_and_the_true_range(tmp_path):
    before, after = grid(4, 2)
    write_model(tmp_path, before, after, REPORT)
    assert export(tmp_path, "x.glb").returncode == 0
    extras = Glb((tmp_path / "x.glb").read_bytes()).json["scenes"][0]["extras"]
    assert extras["title"] == "Mode 1, 640.7 Hz"
    assert extras["quantity"] == "displacement"
    assert "unit" in extras
    assert extras["range"] == pytest.approx([0, np.linalg.norm(after - before, axis=2).max()], rel=1e-6)


def test_a_model_beyond_16_bit_indices_is_cut_into_runs_that_share_the_vertices(tmp_path):
    before, after = grid(300, 240)
    write_model(tmp_path, before, after, REPORT)
    assert export(tmp_path, "big.glb").returncode == 0
    [report] = validate(tmp_path / "big.glb")
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]
    glb = Glb((tmp_path / "big.glb").read_bytes())
    faces = [p for p in glb.json["meshes"][0]["primitives"] if p["mode"] == 4]
    assert len(faces) > 1
    assert all(glb.json["accessors"][p["indices"]]["componentType"] == 5123 for p in faces)
    rest, moved = glb.triangles()
    want = expected_triangles(before)
    assert np.abs(rest - want).max() <= float32_tolerance(want)
    # Each face's triangles land in the page and in any player exactly once, in order.
    assert len(rest) == 2 * len(before)
    # The edges, as line strips over the same windows, are every side once or, where a strip walks
    # back, twice, and nothing else.
    assert any(p["mode"] == 3 for p in glb.json["meshes"][0]["primitives"])
    lines = np.sort(np.round(glb.edges() - glb.translation(), 6), axis=1)
    sides = np.sort(np.round(np.array([[f[c], f[(c + 1) % 4]] for f in before for c in range(4)]) - glb.translation(),
                             6), axis=1)
    assert np.array_equal(np.unique(lines, axis=0), np.unique(sides, axis=0))
    assert len(lines) < 1.01 * len(np.unique(sides, axis=0))


def test_triangles_seams_and_faces_without_area(tmp_path):
    square = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]
    triangle = [[1, 0, 0], [2, 0, 0], [1, 1, 0], [1, 1, 0]]
    flat = [[3, 0, 0], [3, 0, 0], [3, 0, 0], [3, 0, 0]]
    twin = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]
    before = np.array([square, triangle, flat, twin], dtype=float)
    after = before.copy()
    after[3, :, 2] += 0.5  # the twin lies on the square but moves away: its corners stay its own
    write_model(tmp_path, before, after, "deltap 1\n")
    assert export(tmp_path, "x.glb").returncode == 0
    [report] = validate(tmp_path / "x.glb")
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]
    glb = Glb((tmp_path / "x.glb").read_bytes())
    rest, moved = glb.triangles()
    want = expected_triangles(np.array([square, triangle, twin], dtype=float))
    assert np.array_equal(rest, want)
    assert np.allclose(moved[-2:, :, 2], 0.5)
    assert np.allclose(moved[:-2, :, 2], 0.0)
    positions = glb.accessor(glb.json["meshes"][0]["primitives"][0]["attributes"]["POSITION"])
    assert len(positions) == 4 + 1 + 1 + 4  # the triangle shares two corners with the square


def test_a_title_that_is_not_utf8_still_makes_a_valid_file(tmp_path):
    before, after = grid(2, 1)
    write_model(tmp_path, before, after, "")
    with open(tmp_path / "s.conf", "ab") as f:
        f.write(b'title "tab\there \xff\xfe quote\\" end \xc3\xa9"\n')
    assert export(tmp_path, "x.glb").returncode == 0
    [report] = validate(tmp_path / "x.glb")
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]
    title = Glb((tmp_path / "x.glb").read_bytes()).json["scenes"][0]["extras"]["title"]
    assert title.endswith("end \u00e9") and "\ufffd\ufffd" in title


def test_refusals_leave_no_file_behind(tmp_path):
    before, after = grid(2, 1)
    write_model(tmp_path, before, after, "")
    os.mkdir(tmp_path / "folder.glb")
    empty = tmp_path / "empty.dxf"
    empty.write_text("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n")
    (tmp_path / "empty.conf").write_text("dxf_nonallaxis empty.dxf\ndxf_allaxis empty.dxf\ncycle 1\n")
    cases = [
        ("x.obj", "s.conf", "quilmar: --export writes a .glb or an .html file, not x.obj"),
        ("folder.glb", "s.conf", "quilmar: cannot write folder.glb: "),
        ("missing/x.glb", "s.conf", "quilmar: cannot write missing/x.glb: No such file or directory"),
        ("x.glb", "empty.conf", "quilmar: cannot write x.glb: the model has no face"),
    ]
    for out, settings, message in cases:
        before_listing = sorted(os.listdir(tmp_path))
        result = export(tmp_path, out, settings)
        assert result.returncode == 1, out
        assert message in result.stderr, result.stderr
        after_listing = sorted(n for n in os.listdir(tmp_path) if n not in (
            "quilmar_middlefile.dat", "delta.dxf", "delta.dat"))
        assert after_listing == [n for n in before_listing if n not in (
            "quilmar_middlefile.dat", "delta.dxf", "delta.dat")], out
    # A settings file the viewer refuses ends the export as it ends a start.
    result = export(tmp_path, "x.glb", "missing.conf")
    assert (result.returncode, result.stdout) == (1, "can't open missing.conf\n")
    assert not (tmp_path / "x.glb").exists()


def test_quilmar_capture_writes_both_by_the_suffix_without_a_capture_window(tmp_path):
    before, after = grid(4, 2)
    write_model(tmp_path, before, after, REPORT)  # aviout off: nothing to capture, and no display
    script = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "quilmar-capture")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    for out in ("mode.glb", "mode.html"):
        result = subprocess.run(["bash", script, "s.conf", "--out", out], cwd=tmp_path, capture_output=True,
                                text=True, timeout=120, env=env, stdin=subprocess.DEVNULL)
        assert result.returncode == 0, result.stderr
        assert result.stdout.splitlines()[-1] == "quilmar-capture: wrote " + out
    [report] = validate(tmp_path / "mode.glb")
    assert (report["errors"], report["warnings"]) == (0, 0)
    assert not list(tmp_path.glob("*.bmp")) and not (tmp_path / "bitmapfilelist.lst").exists()
    result = subprocess.run(["bash", script, "missing.conf", "--out", "x.glb"], cwd=tmp_path, capture_output=True,
                            text=True, timeout=60, env=env)
    assert result.returncode == 1
    assert result.stderr == "quilmar-capture: cannot read the settings file missing.conf\n"


def test_the_writer_takes_several_states_each_a_target_shown_in_turn(tmp_path):
    out = tmp_path / "states.glb"
    subprocess.run([os.environ["QUILMAR_GLTF_STATES_TOOL"], str(out), "3"], check=True, timeout=60)
    [report] = validate(out)
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]
    glb = Glb(out.read_bytes())
    mesh = glb.json["meshes"][0]
    assert mesh["weights"] == [0, 0, 0]
    assert mesh["extras"]["targetNames"] == ["state 1", "state 2", "state 3"]
    for positions, moves, indices in glb.primitives(4):
        assert len(moves) == 3
        for s, move in enumerate(moves):
            assert np.allclose(move[:, 2].max(), s + 1)  # state s lifts a corner by up to s + 1
    sampler = glb.json["animations"][0]["samplers"][0]
    weights = glb.accessor(sampler["output"])[:, 0].reshape(-1, 3)
    assert np.array_equal(weights, np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]))
