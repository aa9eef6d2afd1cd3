# Every mode of a real ccx frequency step in one capture: quilmar_import --mode all writes the
# states, quilmar-capture runs the viewer, which swings each mode for one cycle with its own
# title and amplification and names it on standard error; a states file that does not fit the
# model stops the start with a sentence naming it.
import os
import re
import subprocess

import numpy as np
import pytest

from results_support import eigen_frequencies, import_ok, solve, viewer_faces
from test_results_states import read_states
from test_framing import CAPTURE, VIEWER, read_bmp

MODES = 6


@pytest.fixture(scope="module")
def six_modes(tmp_path_factory):
    frd, dat = solve("four_hex_six_modes.inp", tmp_path_factory.mktemp("six_modes"))
    assert all(f > 0 for f in eigen_frequencies(dat).values())  # the solver found the modes
    return frd, dat


def report_settings(folder, frd):
    import_ok("--mode", "all", "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=folder)
    text = (folder / "s.conf").read_text()
    text = text.replace("# look report", "look report").replace("# window 1280x720",
                                                                  "window 320x240")
    (folder / "s.conf").write_text(text)


def viewer(*args, cwd):
    return subprocess.run([VIEWER, *args], cwd=cwd, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL)


def capture(folder, *args):
    env = dict(os.environ, QUILMAR=VIEWER, QUILMAR_CAPTURE_TIMEOUT="120")
    env.pop("DISPLAY", None)
    return subprocess.run(["bash", CAPTURE, *args], cwd=folder, capture_output=True, text=True,
                          timeout=180, stdin=subprocess.DEVNULL, env=env)


def test_each_mode_swings_in_turn_with_its_frequency(six_modes, tmp_path):
    frd, dat = six_modes
    report_settings(tmp_path, frd)
    printed = viewer("--print-settings", "s.conf", cwd=tmp_path).stdout
    assert "\nstates a.states\n" in printed
    planned = int(re.search(r"^capture_frames (\d+)$", printed, re.M).group(1))
    run = capture(tmp_path, "s.conf")
    assert run.returncode == 0, run.stdout + run.stderr
    labels = re.findall(r"^quilmar: state (\d+) of 6: step 1, mode (\d+), ([\d.]+) Hz$",
                        run.stderr, re.M)
    frequencies = eigen_frequencies(dat)
    assert [int(n) for n, _mode, _f in labels[:MODES]] == list(range(1, MODES + 1))
    for number, mode, frequency in labels[:MODES]:
        assert mode == number
        assert float(frequency) == pytest.approx(frequencies[int(mode)], rel=1e-6)
    frames = (tmp_path / "bitmapfilelist.lst").read_text().split()
    assert len(frames) == planned
    per_mode = round(planned / MODES)  # one cycle each
    # a quarter cycle into each mode: its widest shape, under its own title
    peaks = [np.array(read_bmp(tmp_path / frames[k * per_mode + per_mode // 4])[2])
             for k in range(MODES)]
    title_rows = slice(0, 24)
    for a in range(MODES):
        for b in range(a + 1, MODES):
            assert not np.array_equal(peaks[a][title_rows], peaks[b][title_rows]), (a, b)
            assert not np.array_equal(peaks[a], peaks[b]), (a, b)


def test_the_first_mode_moves_as_the_pair_alone_moves_it(six_modes, tmp_path):
    """The states file holds after minus before, the pair's delta before minus after: a mode
    played from the file must bend the model the way the pair does, not mirrored."""
    frd, _dat = six_modes
    import_ok("--mode", "all", "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    alone = tmp_path / "alone"
    alone.mkdir()
    for name in ("b.dxf", "a.dxf"):
        (alone / name).write_bytes((tmp_path / name).read_bytes())
    text = (tmp_path / "s.conf").read_text()
    (alone / "s.conf").write_text("".join(line for line in text.splitlines(True)
                                          if not line.startswith("states ")))
    frames = {}
    for folder in (tmp_path, alone):
        run = capture(folder, "s.conf", "--size", "160x120")
        assert run.returncode == 0, run.stdout + run.stderr
        frames[folder] = (folder / "bitmapfilelist.lst").read_text().split()
    per_mode = round(len(frames[tmp_path]) / MODES)

    def pixels(folder, k):
        return np.array(read_bmp(folder / frames[folder][k])[2], dtype=np.int32)

    quarter, three_quarters = per_mode // 4, 3 * per_mode // 4
    played = pixels(tmp_path, quarter)
    same = (played != pixels(alone, quarter)).any(axis=2).sum()
    mirrored = (played != pixels(alone, three_quarters)).any(axis=2).sum()
    assert same < mirrored / 4, (same, mirrored)


def damaged(data):
    """The states file's damages the viewer must refuse, each with the words it must say."""
    head, _, numbers = data.partition(b"data float32le\n")
    nan = np.frombuffer(numbers, dtype="<f4").copy()
    nan[len(nan) // 2 + 5] = np.nan
    return [
        (b"quilmar states 2\n" + data.split(b"\n", 1)[1], "is no states file"),
        (data.replace(b"faces 18\n", b"faces 19\n", 1),
         "holds states of 19 faces, but the model has 18; it belongs to another model"),
        (data[:-7], "ends within the displacements of state 6 (step 1, mode 6,"),
        (data + b"\0", "holds more than the displacements of its 6 states"),
        (head + b"data float32le\n" + nan.tobytes(),
         "state 4 (step 1, mode 4, "),
        (data.replace(b"state mode", b"state rubbish", 1), "line 4 is no \"state KIND VALUE"),
        (data.replace(b"\nstate mode", b"\nstate time", 2).replace(b"\nstate time", b"\nstate mode", 1),
         "state 2 (step 1, mode 2, 62575.47 Hz) is time, but state 1 (step 1, mode 1, 62575.47 Hz) is"
         " mode; a file holds modes or a history, not both"),
    ]


def test_a_states_file_that_does_not_fit_is_refused_naming_it(six_modes, tmp_path):
    frd, _dat = six_modes
    report_settings(tmp_path, frd)
    good = (tmp_path / "a.states").read_bytes()
    for data, words in damaged(good):
        (tmp_path / "a.states").write_bytes(data)
        run = viewer("s.conf", cwd=tmp_path)
        assert run.returncode == 1, words
        assert run.stderr.splitlines()[-1].startswith("quilmar: a.states: "), run.stderr
        assert words in run.stderr, run.stderr
        assert not list(tmp_path.glob("*.bmp"))
    (tmp_path / "a.states").unlink()
    run = viewer("s.conf", cwd=tmp_path)
    assert run.returncode == 1 and "a.states: cannot open the states file" in run.stderr


def png_pixels(path):
    """The (height, width, 3) pixels of a PNG, through ffmpeg."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height", "-of", "csv=p=0", str(path)],
                           capture_output=True, text=True, check=True)
    width, height = (int(v) for v in probe.stdout.split(","))
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(height, width, 3)


def test_a_sheet_holds_each_mode_at_its_widest_under_its_title(six_modes, tmp_path):
    frd, _dat = six_modes
    import_ok("--mode", "all", "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    run = capture(tmp_path, "s.conf", "--size", "200x150", "--sheet", "modes.png",
                  "--columns", "3")
    assert run.returncode == 0, run.stdout + run.stderr
    assert "wrote modes.png (6 stills)" in run.stdout
    assert not list(tmp_path.glob("*.bmp")) and not (tmp_path / "bitmapfilelist.lst").exists()
    sheet = png_pixels(tmp_path / "modes.png")
    # three across, two down, each tile 200 x 150 with a margin and a gap of 6 pixels
    assert sheet.shape == (6 + 2 * 156, 6 + 3 * 206, 3)
    tiles = [sheet[6 + 156 * r:6 + 156 * r + 150, 6 + 206 * c:6 + 206 * c + 200]
             for r in range(2) for c in range(3)]
    for a in range(MODES):
        for b in range(a + 1, MODES):
            # the report look's title band differs: each tile is labelled with its own mode
            assert not np.array_equal(tiles[a][:20], tiles[b][:20]), (a, b)
    run = capture(tmp_path, "s.conf", "--size", "200x150", "--out", "still.png")
    assert run.returncode == 0, run.stdout + run.stderr
    # the still is the first mode at its widest, the sheet's first tile
    assert np.array_equal(png_pixels(tmp_path / "still.png"), tiles[0])


def test_stills_options_that_cannot_be_honoured_are_refused(six_modes, tmp_path):
    frd, _dat = six_modes
    import_ok("--mode", "all", "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=tmp_path)
    cases = [
        (["--sheet", "modes.jpg"], 2, "--sheet must name a .png file, not 'modes.jpg'"),
        (["--columns", "3"], 2, "--columns needs --sheet"),
        (["--sheet", "m.png", "--columns", "0"], 2, "--columns must be a whole number from 1 to 99"),
        (["--sheet", "m.png", "--out", "x.mp4"], 2, "--sheet and --out each name the run's one"),
    ]
    for args, status, words in cases:
        run = capture(tmp_path, "s.conf", *args)
        assert run.returncode == status and words in run.stderr, (args, run.stderr)
    text = (tmp_path / "s.conf").read_text().replace("avi_end     12", "avi_end     7")
    (tmp_path / "short.conf").write_text(text)
    run = capture(tmp_path, "short.conf", "--size", "64x48", "--sheet", "m.png")
    assert run.returncode == 1
    assert "does not reach the largest deflection of state 5; the frames are kept" in run.stderr
    assert (tmp_path / "bitmapfilelist.lst").exists() and not (tmp_path / "m.png").exists()


def test_a_dynamic_history_plays_its_increments_in_order(tmp_path):
    frd, _dat = solve("four_hex_dynamic.inp", tmp_path / "run")
    import_ok("--step", "1", "--increments", "all", "--settings", "h.conf", frd, "b.dxf", "a.dxf",
              cwd=tmp_path)
    run = capture(tmp_path, "h.conf", "--size", "240x180")
    assert run.returncode == 0, run.stdout + run.stderr
    labels = re.findall(r"^quilmar: state (\d+) of 20: step 1(?: increment (\d+))?, dynamic,"
                        r" time ([\d.e+-]+)$", run.stderr, re.M)
    assert [int(n) for n, _inc, _t in labels] == list(range(1, 21))
    assert [int(inc or 1) for _n, inc, _t in labels] == list(range(1, 21))
    assert [float(t) for _n, _inc, t in labels] == pytest.approx([2e-6 * k for k in range(1, 21)])
    _states, corners = read_states(tmp_path / "a.states")
    before = viewer_faces(tmp_path / "b.dxf")
    tip = np.isclose(before[:, :, 0], 4.0).all(axis=1)  # the free end's face
    tip_z = corners[:, tip][..., 2].mean(axis=(1, 2))
    frames = (tmp_path / "bitmapfilelist.lst").read_text().split()
    # one pass of 4.75 s through 19 gaps at twelve frames a second: state k shows in frame 3k (the
    # last would be the frame of the wrap, which the window leaves out)
    heights = []
    for k in range(19):
        _w, _h, rows = read_bmp(tmp_path / frames[3 * k])
        pixels = np.array(rows, dtype=np.int32)
        lit = ~((pixels == (0, 0, 0)).all(axis=2) | (pixels == (0, 0, 51)).all(axis=2))
        ys, _xs = np.nonzero(lit)
        heights.append(ys.mean())
    # the drawn model moves with the tip, increment by increment (which way on the screen is the
    # view's affair)
    assert abs(np.corrcoef(tip_z[:19], heights)[0, 1]) > 0.99, (tip_z, heights)


def test_a_history_at_seconds_per_state_captures_the_frames_print_settings_counts(tmp_path):
    frd, _dat = solve("four_hex_dynamic.inp", tmp_path / "run")
    import_ok("--step", "1", "--increments", "all", "--state-seconds", "0.1", "--settings", "h.conf",
              frd, "b.dxf", "a.dxf", cwd=tmp_path)
    settings = (tmp_path / "h.conf").read_text()
    # 19 steps of a tenth of a second from the first increment to the last
    assert re.search(r"^state_seconds 0\.1 ", settings, re.M)
    assert re.search(r"^avi_end +1\.9000000000000001$", settings, re.M)  # 0.1 x 19 as the viewer has it
    printed = viewer("--print-settings", "h.conf", cwd=tmp_path).stdout
    planned = int(re.search(r"^capture_frames (\d+)$", printed, re.M).group(1))
    run = capture(tmp_path, "h.conf", "--size", "64x48")
    assert run.returncode == 0, run.stdout + run.stderr
    assert len((tmp_path / "bitmapfilelist.lst").read_text().split()) == planned == 22
    told = [int(n) for n in re.findall(r"^quilmar: state (\d+) of 20:", run.stderr, re.M)]
    # 1.2 frames a state: the pass names (nearly) every increment in order, up to the last
    assert told == sorted(told) and told[0] == 1 and told[-1] >= 19 and len(told) >= 17, told
