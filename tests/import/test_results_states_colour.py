# Colours per state from real ccx runs: quilmar_import --colour with several states writes each
# state's own values, the report look colours each mode on its own scale and a history on one
# scale through its increments, a history's sheet has one colour bar, and states and colours that
# do not match are refused.
import re

import numpy as np
import pytest

from results_support import import_ok, run_import, solve
from test_framing import read_bmp
from test_results_states_capture import capture, png_pixels, viewer

STRESS = "*EL FILE\nS\n*NODE FILE\nU\n"
BACKGROUND = (245, 245, 245)


def with_stress(text):
    return text.replace("*NODE FILE\nU\n", STRESS)


@pytest.fixture(scope="module")
def modes(tmp_path_factory):
    return solve("four_hex_six_modes.inp", tmp_path_factory.mktemp("modes"), edit=with_stress)[0]


@pytest.fixture(scope="module")
def dynamic(tmp_path_factory):
    return solve("four_hex_dynamic.inp", tmp_path_factory.mktemp("dynamic"), edit=with_stress)[0]


def read_values(path):
    """(head lines, corners (S, F, 4)) of a values file of one state (S = 1) or several."""
    data = path.read_bytes()
    if b"\ndata float32le\n" not in data:
        lines = data.decode().splitlines()
        rows = np.array([line.split() for line in lines[5:]], dtype=np.float64)
        return lines[:5], rows[:, :4][None]
    head, _, numbers = data.partition(b"data float32le\n")
    lines = head.decode().splitlines()
    faces, states = int(lines[4].split()[1]), int(lines[5].split()[1])
    return lines, np.frombuffer(numbers[faces:], dtype="<f4").reshape(states, faces, 4)


def report(folder, conf, *extra):
    text = (folder / conf).read_text().replace("# look report", "look report")
    (folder / conf).write_text(text + "".join(line + "\n" for line in extra))


def frame(folder, name):
    return np.array(read_bmp(folder / name)[2], dtype=np.int32)


def test_each_mode_is_coloured_by_its_own_values_on_its_own_scale(modes, tmp_path):
    import_ok("--mode", "all", "--colour", "STRESS", "--unit", "MPa", "--settings", "s.conf", modes,
              "b.dxf", "a.dxf", cwd=tmp_path)
    head, values = read_values(tmp_path / "a.values")
    assert head[:6] == ["quilmar values 1", "quantity von Mises stress", "unit MPa", "range automatic",
                        "faces 18", "states 6"]
    assert re.search(r"^colour_by +a\.values ", (tmp_path / "s.conf").read_text(), re.M)
    for mode in range(1, 7):
        alone = tmp_path / f"mode{mode}"
        alone.mkdir()
        import_ok("--mode", mode, "--colour", "STRESS", modes, "b.dxf", "a.dxf", cwd=alone)
        assert np.allclose(values[mode - 1], read_values(alone / "a.values")[1][0], rtol=1e-6)
    ranges = [(v.min(), v.max()) for v in values]
    assert ranges[0] == ranges[1] and ranges[4] == ranges[5]  # the two pairs of equal frequencies
    assert len({ranges[k] for k in (0, 2, 3, 4)}) == 4
    # The bar, a quarter cycle into each mode: the ends it is labelled with are that mode's.
    report(tmp_path, "s.conf", "window 240x180")
    run = capture(tmp_path, "s.conf")
    assert run.returncode == 0, run.stdout + run.stderr
    frames = (tmp_path / "bitmapfilelist.lst").read_text().split()
    per_mode = len(frames) // 6
    bar = slice(15, 110), slice(164, 240)  # the panel above the label, right of the model
    bars = [frame(tmp_path, frames[k * per_mode + per_mode // 4])[bar] for k in range(6)]
    for a in range(6):
        for b in range(a + 1, 6):
            assert np.array_equal(bars[a], bars[b]) == (ranges[a] == ranges[b]), (a, b)


def test_modes_share_one_bar_only_on_a_fixed_range(modes, tmp_path):
    import_ok("--mode", "all", "--colour", "STRESS", "--colour-range", "0", "1e8", "--settings",
              "s.conf", modes, "b.dxf", "a.dxf", cwd=tmp_path)
    run = capture(tmp_path, "s.conf", "--size", "200x150", "--sheet", "fixed.png")
    assert run.returncode == 0 and "wrote fixed.png (6 stills, one colour bar)" in run.stdout, run.stderr
    sheet = png_pixels(tmp_path / "fixed.png")
    assert sheet.shape[0] == 6 + 2 * 156 and sheet.shape[1] > 6 + 3 * 206
    import_ok("--mode", "all", "--colour", "STRESS", "--settings", "s.conf", modes, "b.dxf", "a.dxf",
              cwd=tmp_path)
    run = capture(tmp_path, "s.conf", "--size", "200x150", "--sheet", "own.png")
    assert run.returncode == 0 and "wrote own.png (6 stills)" in run.stdout, run.stderr
    assert png_pixels(tmp_path / "own.png").shape == (6 + 2 * 156, 6 + 3 * 206, 3)


def luminance(pixels):
    return pixels @ np.array([0.2126, 0.7152, 0.0722])


def test_a_history_is_coloured_increment_by_increment_on_one_scale(dynamic, tmp_path):
    import_ok("--step", "1", "--increments", "all", "--colour", "STRESS", "--settings", "h.conf",
              dynamic, "b.dxf", "a.dxf", cwd=tmp_path)
    _head, values = read_values(tmp_path / "a.values")
    assert values.shape == (20, 18, 4)
    for increment in (1, 4, 13, 20):
        alone = tmp_path / f"increment{increment}"
        alone.mkdir()
        import_ok("--step", "1", "--increment", increment, "--colour", "STRESS", dynamic, "b.dxf",
                  "a.dxf", cwd=alone)
        assert np.allclose(values[increment - 1], read_values(alone / "a.values")[1][0], rtol=1e-6)
    # The shape held still, so that only the colours change: 4.75 s through 19 gaps at twelve
    # frames a second puts state k on frame 3k, and the frames between on their neighbours' way.
    report(tmp_path, "h.conf", "window 240x180", "deltap 0")
    run = capture(tmp_path, "h.conf")
    assert run.returncode == 0, run.stdout + run.stderr
    frames = (tmp_path / "bitmapfilelist.lst").read_text().split()
    model = slice(30, 180), slice(0, 160)  # below the title, left of the panel

    def brightness(k):
        pixels = frame(tmp_path, frames[k])[model]
        drawn = ~(pixels == BACKGROUND).all(axis=2)
        return luminance(pixels[drawn]).mean()

    seen = np.array([brightness(3 * k) for k in range(19)])
    assert np.corrcoef(values[:19].mean(axis=(1, 2)), seen)[0, 1] > 0.99, seen
    for k in range(18):  # interpolated: the frames between two states lie between them
        low, high = sorted((seen[k], seen[k + 1]))
        assert low - 0.5 <= brightness(3 * k + 1) <= high + 0.5, k
    # One scale: the bar is the same in every frame of the pass.
    bar = slice(25, 100), slice(166, 240)  # above the label's phase line
    first = frame(tmp_path, frames[0])[bar]
    assert all(np.array_equal(first, frame(tmp_path, f)[bar]) for f in frames[::5])


def test_a_history_sheet_shares_one_colour_bar_and_its_still_is_the_largest(dynamic, tmp_path):
    import_ok("--step", "1", "--increments", "all", "--colour", "STRESS", "--settings", "h.conf",
              dynamic, "b.dxf", "a.dxf", cwd=tmp_path)
    run = capture(tmp_path, "h.conf", "--size", "200x150", "--sheet", "history.png", "--columns", "5")
    assert run.returncode == 0, run.stdout + run.stderr
    assert "wrote history.png (20 stills, one colour bar)" in run.stdout
    assert not list(tmp_path.glob("*.bmp")) and not (tmp_path / "bitmapfilelist.lst").exists()
    sheet = png_pixels(tmp_path / "history.png")
    grid_width = 6 + 5 * 206
    assert sheet.shape[0] == 6 + 4 * 156 and sheet.shape[1] > grid_width
    tiles = [sheet[6 + 156 * r:6 + 156 * r + 150, 6 + 206 * c:6 + 206 * c + 200]
             for r in range(4) for c in range(5)]

    def coloured(pixels):  # the colour map's pixels: far from grey
        p = pixels.astype(np.int32)
        return (p.max(axis=2) - p.min(axis=2) > 60).sum()

    # No tile has a bar where the panel's bar would be; the sheet's one bar has the map's colours.
    assert all(coloured(t[25:85, 134:200]) == 0 for t in tiles)
    assert coloured(sheet[:, grid_width:]) > 200
    # Each tile is its own increment.
    assert all(not np.array_equal(tiles[k][:20], tiles[k + 1][:20]) for k in range(19))
    run = capture(tmp_path, "h.conf", "--size", "200x150", "--out", "still.png")
    assert run.returncode == 0, run.stdout + run.stderr
    # the largest deflection of this run is increment 4's: the still is that tile, with its bar
    still = png_pixels(tmp_path / "still.png")
    assert np.array_equal(still[30:, :120], tiles[3][30:, :120])  # below the bar's heading
    assert coloured(still[:, 150:]) > 50


def test_states_and_colours_that_do_not_match_are_refused(modes, tmp_path):
    # a second step that writes no stress: its state has none to colour by
    frd, _dat = solve("four_hex_dynamic.inp", tmp_path / "two_steps",
                      edit=lambda text: with_stress(text) + "*STEP\n*STATIC\n*CLOAD\n17, 3, 1000.\n"
                                                            "*NODE FILE\nU\n*EL FILE\nE\n*END STEP\n")
    out = tmp_path / "out"
    out.mkdir()
    run = run_import("--steps", "all", "--colour", "STRESS", "--settings", "h.conf", frd, "b.dxf",
                     "a.dxf", cwd=out)
    assert run.returncode == 1 and "Traceback" not in run.stderr
    assert "job.frd: no field STRESS in step 2, static, time 1.00004; its fields are: DISP, TOSTRAIN" \
        in run.stderr, run.stderr
    assert not any(out.iterdir())
    # the values of six modes against the states of five
    import_ok("--mode", "all", "--colour", "STRESS", modes, "b.dxf", "six.dxf", cwd=tmp_path)
    import_ok("--modes", "1-5", "--colour", "STRESS", "--settings", "s.conf", modes, "b.dxf",
              "a.dxf", cwd=tmp_path)
    (tmp_path / "a.values").write_bytes((tmp_path / "six.values").read_bytes())
    report(tmp_path, "s.conf")
    run = viewer("s.conf", "--offscreen", cwd=tmp_path)
    assert run.returncode == 1
    assert run.stderr.splitlines()[-1] == "quilmar: the report look cannot start: a.values holds the values" \
        " of 6 states, but a.states holds 5 states; import both with the same states", run.stderr
    assert not list(tmp_path.glob("*.bmp"))
    # an export holds one set of colours: per-state colours are refused, no file is left
    import_ok("--modes", "1-5", "--colour", "STRESS", "--settings", "s.conf", modes, "b.dxf",
              "a.dxf", cwd=tmp_path)
    for name in ("x.glb", "x.html"):
        run = viewer("--export", name, "s.conf", cwd=tmp_path)
        assert run.returncode == 1
        assert run.stderr.splitlines()[-1] == f"quilmar: cannot write {name}: a.values holds a set of colours" \
            " per state, and an exported file shows one set for all states; export without colour_by, or" \
            " from an import of one state", run.stderr
        assert not list(tmp_path.glob("x.*"))
