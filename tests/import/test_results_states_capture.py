# Every mode of a real ccx frequency step in one capture: quilmar_import --mode all writes the
# states, quilmar-capture runs the viewer, which swings each mode for one cycle with its own
# title and amplification and names it on standard error; a states file that does not fit the
# model stops the start with a sentence naming it.
import os
import re
import subprocess

import numpy as np
import pytest

from results_support import eigen_frequencies, import_ok, solve
from test_framing import CAPTURE, VIEWER, read_bmp

MODES = 6


@pytest.fixture(scope="module")
def six_modes(tmp_path_factory):
    return solve("two_hex_six_modes.inp", tmp_path_factory.mktemp("six_modes"))


def report_settings(folder, frd):
    import_ok("--mode", "all", "--settings", "s.conf", frd, "b.dxf", "a.dxf", cwd=folder)
    text = (folder / "s.conf").read_text()
    text = text.replace("# look report", "look report").replace("# window 1280x720",
                                                                  "window 320x240")
    (folder / "s.conf").write_text(text)


def viewer(*args, cwd):
    return subprocess.run([VIEWER, *args], cwd=cwd, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL)


def test_each_mode_swings_in_turn_with_its_frequency(six_modes, tmp_path):
    frd, dat = six_modes
    report_settings(tmp_path, frd)
    printed = viewer("--print-settings", "s.conf", cwd=tmp_path).stdout
    assert "\nstates a.states\n" in printed
    planned = int(re.search(r"^capture_frames (\d+)$", printed, re.M).group(1))
    env = dict(os.environ, QUILMAR=VIEWER, QUILMAR_CAPTURE_TIMEOUT="120")
    env.pop("DISPLAY", None)
    run = subprocess.run(["bash", CAPTURE, "s.conf"], cwd=tmp_path, capture_output=True,
                         text=True, timeout=180, stdin=subprocess.DEVNULL, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    labels = re.findall(r"^quilmar: state (\d+) of 6: step 1, mode (\d+), ([\d.]+) Hz$",
                        run.stderr, re.M)
    frequencies = eigen_frequencies(dat)
    assert [int(n) for n, _mode, _f in labels[:MODES]] == list(range(1, MODES + 1))
    for number, mode, frequency in labels[:MODES]:
        assert mode == number
        assert float(frequency) == pytest.approx(frequencies[int(mode)], abs=0.006)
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


def damaged(data):
    """The states file's damages the viewer must refuse, each with the words it must say."""
    head, _, numbers = data.partition(b"data float32le\n")
    nan = np.frombuffer(numbers, dtype="<f4").copy()
    nan[len(nan) // 2 + 5] = np.nan
    return [
        (b"quilmar states 2\n" + data.split(b"\n", 1)[1], "is no states file"),
        (data.replace(b"faces 10\n", b"faces 11\n", 1),
         "holds states of 11 faces, but the model has 10; it belongs to another model"),
        (data[:-7], "ends within the displacements of state 6 (step 1, mode 6,"),
        (data + b"\0", "holds more than the displacements of its 6 states"),
        (head + b"data float32le\n" + nan.tobytes(),
         "state 4 (step 1, mode 4, "),
        (data.replace(b"state mode", b"state rubbish", 1), "line 4 is no \"state KIND VALUE"),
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
