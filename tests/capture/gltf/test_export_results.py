# quilmar --export with a results import's companions: colours by the chosen quantity, element
# edges from its flags, and one morph target per state played as the viewer plays them.
import numpy as np
import pytest

from export_support import export, grid, validate, write_model, write_states, write_values
from glb_reader import Glb

AUTOMATIC = "look report\nscale automatic\ndeltap automatic\n"


def valid_export(folder):
    """Exports folder's settings to x.glb, which the validator must pass clean; returns it read."""
    result = export(folder, "x.glb")
    assert result.returncode == 0, result.stderr
    [report] = validate(folder / "x.glb")
    assert (report["errors"], report["warnings"]) == (0, 0), report["messages"]
    return Glb((folder / "x.glb").read_bytes())


def levels_of(glb):
    """Each triangle corner's place on the colour map, from 0 to 1, and its position."""
    levels, corners = [], []
    for p in glb.json["meshes"][0]["primitives"]:
        if p["mode"] != 4:
            continue
        indices = glb.accessor(p["indices"])[:, 0].astype(np.int64)
        u = glb.accessor(p["attributes"]["TEXCOORD_0"])[:, 0]
        levels.append((u[indices] * 256 - 0.5) / 255)
        corners.append(glb.accessor(p["attributes"]["POSITION"])[indices])
    return np.concatenate(levels), np.concatenate(corners) + glb.translation()


def diverging_level(v, low, high):
    return np.where(v < 0, 0.5 * (1 - v / low), 0.5 + 0.5 * v / high)


COLOURS = {
    # name: (corner value from x, range key, expected range, diverging, level of a value)
    "one sign: linear from the least to the largest": (
        lambda x: 3 * x + 1, "automatic", (1, 7), False, lambda v: (v - 1) / 6),
    "both signs: centred on zero": (
        lambda x: x - 0.5, "automatic", (-0.5, 1.5), True, lambda v: diverging_level(v, -0.5, 1.5)),
    "a fixed range clamps what lies beyond": (
        lambda x: x, "0.5 1", (0.5, 1), False, lambda v: np.clip((v - 0.5) / 0.5, 0, 1)),
}


@pytest.mark.parametrize("name", COLOURS)
def test_the_colours_follow_the_chosen_quantity(tmp_path, name):
    value_of, value_range, want_range, diverging, level_of = COLOURS[name]
    before, after = grid(4, 2)
    corners = value_of(before[:, :, 0])
    values = write_values(tmp_path, "von Mises stress", "MPa", corners, [15] * len(before), value_range)
    write_model(tmp_path, before, after, AUTOMATIC + "colour_by " + values + "\n")
    glb = valid_export(tmp_path)
    extras = glb.json["scenes"][0]["extras"]
    assert (extras["quantity"], extras["unit"], extras["diverging"]) == ("von Mises stress", "MPa", diverging)
    assert extras["range"] == pytest.approx(want_range)
    levels, positions = levels_of(glb)
    assert np.abs(levels - level_of(value_of(positions[:, 0]))).max() < 1e-4


def test_a_jump_of_the_quantity_keeps_its_own_vertices(tmp_path):
    before, after = grid(3, 2)
    corners = np.repeat(np.arange(len(before), dtype=float)[:, None], 4, axis=1)  # one value per face
    values = write_values(tmp_path, "thickness", "mm", corners, [15] * len(before))
    write_model(tmp_path, before, after, AUTOMATIC + "colour_by " + values + "\n")
    assert export(tmp_path, "x.glb").returncode == 0
    glb = Glb((tmp_path / "x.glb").read_bytes())
    positions = glb.accessor(glb.json["meshes"][0]["primitives"][0]["attributes"]["POSITION"])
    assert len(positions) == 4 * len(before)
    levels, _ = levels_of(glb)
    assert np.abs(levels.reshape(-1, 6) - (np.arange(len(before)) / (len(before) - 1))[:, None]).max() < 1e-4


def sides(faces, wanted):
    return {tuple(sorted((tuple(f[c]), tuple(f[(c + 1) % 4])))) for f in faces for c in wanted}


@pytest.mark.parametrize("bits, wanted", [
    (1, [0]),              # the first side of each face only
    (5, [0, 2]),
    (15, [0, 1, 2, 3]),
    (0, [0, 1, 2, 3]),     # no face flags any side: the file tells nothing, every side is drawn
])
def test_the_element_edges_are_the_flagged_sides(tmp_path, bits, wanted):
    before, after = grid(3, 2)
    values = write_values(tmp_path, "stress", "MPa", before[:, :, 0], [bits] * len(before))
    write_model(tmp_path, before, after, AUTOMATIC + "colour_by " + values + "\n")
    assert export(tmp_path, "x.glb").returncode == 0
    glb = Glb((tmp_path / "x.glb").read_bytes())
    drawn = {tuple(sorted((tuple(a), tuple(b)))) for a, b in np.round(glb.edges(), 6)}
    assert drawn == {tuple(sorted(pair)) for pair in sides(np.round(before, 6), wanted)}


def test_a_values_file_of_another_model_is_refused(tmp_path):
    before, after = grid(3, 2)
    values = write_values(tmp_path, "stress", "MPa", before[:-1, :, 0], [15] * (len(before) - 1))
    write_model(tmp_path, before, after, AUTOMATIC + "colour_by " + values + "\n")
    result = export(tmp_path, "x.glb")
    assert result.returncode == 1
    assert result.stderr.splitlines()[-1].startswith("quilmar: values.txt line 5: ")
    assert "another model" in result.stderr
    assert not (tmp_path / "x.glb").exists()


def state_moves(before, count):
    """State s bends the grid in s + 1 half waves along x, by s + 1 times as much."""
    x = before[:, :, 0] / before[:, :, 0].max()
    moves = np.zeros((count,) + before.shape)
    for s in range(count):
        moves[s, :, :, 2] = 0.01 * (s + 1) * np.sin((s + 1) * np.pi * x)
    return moves


@pytest.mark.parametrize("kind, pace", [("mode", ""), ("time", ""), ("time", "state_seconds 1.5\n")],
                         ids=["modes", "history", "paced-history"])
def test_every_state_is_a_morph_target_played_as_the_viewer_plays_it(tmp_path, kind, pace):
    before, after = grid(6, 2)
    moves = state_moves(before, 3)
    titles = ["%s %d" % (kind, s + 1) for s in range(3)]
    states = write_states(tmp_path, kind, titles, moves)
    write_model(tmp_path, before, after, AUTOMATIC + "states " + states + "\n" + pace)
    glb = valid_export(tmp_path)
    assert glb.json["meshes"][0]["extras"]["targetNames"] == titles
    assert glb.json["scenes"][0]["extras"]["states"] == titles

    # Modes at their own scale, each a tenth of the extent at its largest; a history at one scale,
    # that of its largest state.
    extent = (before.reshape(-1, 3).max(0) - before.reshape(-1, 3).min(0)).max()
    largest = np.abs(moves[..., 2]).reshape(3, -1).max(1)
    scales = 0.1 * extent / largest if kind == "mode" else np.full(3, 0.1 * extent / largest.max())
    assert glb.json["scenes"][0]["extras"]["amplifications"] == pytest.approx(scales, rel=1e-6)
    [(positions, targets, indices)] = list(glb.primitives(4))
    corner_at = {tuple(np.round(p, 6)): v for v, p in enumerate(positions + glb.translation())}
    for s in range(3):
        for face, move in zip(before, moves[s]):
            for corner, m in zip(face, move):
                got = targets[s][corner_at[tuple(np.round(corner, 6))]]
                assert got == pytest.approx(m * scales[s], abs=1e-6)

    sampler = glb.json["animations"][0]["samplers"][0]
    times = glb.accessor(sampler["input"])[:, 0]
    weights = glb.accessor(sampler["output"])[:, 0].reshape(len(times), 3)
    if kind == "mode":
        # One swing of the cycle per mode, the others at rest meanwhile.
        assert times[-1] == pytest.approx(3 * 2.0)
        playing = np.minimum((times / 2.0).astype(int), 2)
        for t, w, s in zip(times, weights, playing):
            assert w[s] == pytest.approx(np.sin(2 * np.pi * (t - 2.0 * s) / 2.0), abs=1e-5)
            assert np.count_nonzero(np.delete(w, s)) == 0
    else:
        # Through the states once a cycle (or at the seconds per state), between neighbours in turn.
        assert times == pytest.approx([0, 1.5, 3] if pace else [0, 1, 2])
        assert np.array_equal(weights, np.eye(3))
