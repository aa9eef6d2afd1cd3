# The states key played by the real viewer offscreen: a history at the pace of state_seconds, a
# history streamed from its file past the memory budget (also under a real address-space limit),
# and the framing of scale automatic over every state; and the viewer's end under such limits.
import os
import re
import subprocess
import time

import numpy as np
import pytest

VIEWER = os.environ["QUILMAR"]
SIDE = 12  # the plate's faces per side


def face(x0, y0, x1, y1):
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return "0\n3DFACE\n" + "".join(f"1{k}\n{x:g}\n2{k}\n{y:g}\n3{k}\n0\n" for k, (x, y) in enumerate(corners))


def plate(directory, side=SIDE, lift=0.2):
    """A flat square plate of side x side faces; the after file lifts it by lift."""
    faces = [face(i / side, j / side, (i + 1) / side, (j + 1) / side) for i in range(side) for j in range(side)]
    text = "0\nSECTION\n2\nENTITIES\n" + "".join(faces) + "0\nENDSEC\n0\nEOF\n"
    (directory / "b.dxf").write_text(text)
    (directory / "a.dxf").write_text(text.replace("\n30\n0\n", f"\n30\n{lift:g}\n")
                                     .replace("\n31\n0\n", f"\n31\n{lift:g}\n")
                                     .replace("\n32\n0\n", f"\n32\n{lift:g}\n")
                                     .replace("\n33\n0\n", f"\n33\n{lift:g}\n"))
    return side


def corners_xy(side):
    """The plate's corners as the DXF has them: (faces, 4, 2)."""
    xy = np.zeros((side * side, 4, 2))
    for n, (i, j) in enumerate((i, j) for i in range(side) for j in range(side)):
        x0, y0, x1, y1 = i / side, j / side, (i + 1) / side, (j + 1) / side
        xy[n] = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return xy


def write_states(path, moves, kind="time"):
    """A states file of moves (states, faces, 4, 3): each corner's displacement."""
    head = ["quilmar states 1", f"faces {moves.shape[1]}", f"states {len(moves)}"]
    head += [f"state {kind} {k} {kind} {k + 1}" for k in range(len(moves))]
    head.append("data float32le")
    path.write_bytes(("\n".join(head) + "\n").encode() + moves.astype("<f4").tobytes())


def waves(side, states, height=0.15):
    """A bending wave that travels over the plate and grows, state by state."""
    xy = corners_xy(side)
    moves = np.zeros((states, side * side, 4, 3))
    for s in range(states):
        moves[s, :, :, 2] = height * (s + 1) / states * np.sin(2 * np.pi * (xy[..., 0] + s / states))
    return moves


def settings(directory, lines):
    (directory / "s.conf").write_text("dxf_nonallaxis b.dxf\ndxf_allaxis a.dxf\nangle_x -60\nangle_z 30\n"
                                      "deltap 1\nscale automatic\naviout on\navi_start 0\n" + lines)


def env():
    e = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
    e.pop("DISPLAY", None)
    return e


def viewer(directory, *args, prefix=()):
    return subprocess.run([*prefix, VIEWER, *args], cwd=directory, capture_output=True, timeout=300,
                          stdin=subprocess.DEVNULL, env=env())


def frames(directory, *args, prefix=()):
    """The offscreen run's frames, as bytes, and its standard error; removes them."""
    run = viewer(directory, "s.conf", "--offscreen", "-geometry", "96x72", *args, prefix=prefix)
    assert run.returncode == 0, run.stderr.decode()
    names = (directory / "bitmapfilelist.lst").read_text().split()
    shot = [(directory / n).read_bytes() for n in names]
    for n in names:
        (directory / n).unlink()
    return shot, run.stderr.decode()


def capture_frames(directory):
    printed = viewer(directory, "--print-settings", "s.conf").stdout.decode()
    return int(re.search(r"^capture_frames (\d+)$", printed, re.M).group(1)), printed


def test_a_history_plays_at_its_seconds_per_state(tmp_path):
    side = plate(tmp_path)
    write_states(tmp_path / "h.states", waves(side, 9))
    # eight steps of a quarter second: the pass of cycle 2 without the key, whatever cycle says
    settings(tmp_path, "states h.states\ncycle 2\navi_end 2\n")
    by_cycle, _ = frames(tmp_path)
    settings(tmp_path, "states h.states\ncycle 7\nstate_seconds 0.25\navi_end 2\n")
    planned, printed = capture_frames(tmp_path)
    assert "\nstate_seconds 0.25\n" in printed
    paced, told = frames(tmp_path)
    assert len(paced) == planned == len(by_cycle) == 24
    assert paced == by_cycle
    states_told = [int(n) for n in re.findall(r"^quilmar: state (\d+) of 9", told, re.M)]
    assert states_told == list(range(1, 10))
    # twice the seconds per state: each state comes at twice the frame
    settings(tmp_path, "states h.states\ncycle 2\nstate_seconds 0.5\navi_end 4\n")
    slow, _ = frames(tmp_path)
    assert len(slow) == capture_frames(tmp_path)[0] == 47
    # frame k shows the pass at k twelfths of a second: each state's frame comes twice as late
    assert all(slow[2 * k] == by_cycle[k] for k in range(0, 24, 3))
    assert slow[3] != by_cycle[3]


def test_modes_swing_one_cycle_each_whatever_the_pace(tmp_path):
    side = plate(tmp_path)
    write_states(tmp_path / "m.states", waves(side, 3), kind="mode")
    settings(tmp_path, "states m.states\ncycle 1\navi_end 3\n")
    swung, _ = frames(tmp_path)
    settings(tmp_path, "states m.states\ncycle 1\nstate_seconds 5\navi_end 3\n")
    paced, told = frames(tmp_path)
    assert paced == swung
    assert "state_seconds paces a history; these modes swing one cycle each" in told


@pytest.mark.parametrize("kind", ["time", "mode"])
def test_a_history_streamed_past_its_budget_plays_the_frames_it_plays_held(tmp_path, kind):
    side = plate(tmp_path)
    write_states(tmp_path / "h.states", waves(side, 40), kind=kind)
    settings(tmp_path, f"states h.states\ncycle {3 if kind == 'time' else 0.25}\navi_end 3\n")
    held, told_held = frames(tmp_path)
    streamed, told = frames(tmp_path, "--states-memory", "0")
    assert "reads the states" not in told_held and "each frame reads the states it needs from the file" in told
    assert len(held) == 35 and streamed == held


def test_a_states_file_that_changes_while_it_streams_stops_the_run_naming_it(tmp_path):
    side = plate(tmp_path)
    write_states(tmp_path / "h.states", waves(side, 40))
    settings(tmp_path, "states h.states\ncycle 20\navi_end 60\n")
    run = subprocess.Popen([VIEWER, "s.conf", "--offscreen", "-geometry", "96x72", "--states-memory", "0"],
                           cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, env=env())
    try:
        deadline = time.monotonic() + 120
        while not (tmp_path / "00005screenshot.bmp").exists() and run.poll() is None:
            assert time.monotonic() < deadline
            time.sleep(0.01)
        # another process cuts the file short while the viewer plays it
        with open(tmp_path / "h.states", "r+b") as f:
            f.truncate(1000)
        told = run.communicate(timeout=120)[1].decode()
    finally:
        run.kill()
    assert run.returncode == 1, told
    assert re.search(r"^quilmar: h\.states: state \d+ \(time \d+\) can no longer be read as it was at the"
                     r" start: the file is shorter now$", told, re.M), told


def test_under_an_address_space_limit_a_history_larger_than_it_allows_streams(tmp_path):
    """prlimit --as leaves room for the viewer (with two llvmpipe threads about 300 MB of address
    space here) but not for the states too: held they cannot be had; the default budget sees the
    limit, streams them, and plays the same frames as an unlimited run."""
    if b"__asan_init" in open(VIEWER, "rb").read():
        pytest.skip("AddressSanitizer reserves more address space than any limit that holds the viewer")
    side = plate(tmp_path, 60)  # 3600 faces, 172,800 bytes a state
    # 1200 states, twelve waves over and over: 207 MB
    write_states(tmp_path / "h.states", np.tile(waves(side, 12), (100, 1, 1, 1)))
    settings(tmp_path, "states h.states\ncycle 20\navi_end 1\n")
    free, _ = frames(tmp_path, "--states-memory", "0")
    limited = ("prlimit", f"--as={400 << 20}", "env", "LP_NUM_THREADS=2")
    held = viewer(tmp_path, "s.conf", "--offscreen", "-geometry", "96x72", "--states-memory", "1000000",
                  prefix=limited)
    assert held.returncode == 1 and b"quilmar: out of memory" in held.stderr, held.stderr.decode()
    streamed, told = frames(tmp_path, prefix=limited)
    assert "each frame reads the states it needs from the file" in told
    assert streamed == free


def pixels(bmp):
    """A 24-bit BMP's (height, width, 3) pixels."""
    offset = int.from_bytes(bmp[10:14], "little")
    width, height = int.from_bytes(bmp[18:22], "little"), int.from_bytes(bmp[22:26], "little")
    row = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(bmp[offset:offset + row * height], dtype=np.uint8).reshape(height, row)
    return rows[:, :width * 3].reshape(height, width, 3)


@pytest.mark.parametrize("kind, cycle", [("time", 3), ("mode", 1)])
def test_scale_automatic_frames_every_state_not_only_the_first(tmp_path, kind, cycle):
    side = plate(tmp_path)
    moves = np.zeros((3, side * side, 4, 3))
    moves[0, :, :, 2] = 0.1  # the first state barely lifts the plate
    moves[1, :, :, 0] = 1.5  # the second carries it far along x
    moves[2, :, :, 1] = -1.5  # the third far along -y
    write_states(tmp_path / "h.states", moves, kind=kind)
    # the window key: the plain look then draws the view box that automatic framing fits
    settings(tmp_path, f"states h.states\ncycle {cycle}\navi_end 3\nwindow 96x72\n")
    shot, _ = frames(tmp_path)
    reached = []
    for bmp in shot:
        p = pixels(bmp).astype(int)
        lit = ~(p == (0, 0, 0)).all(axis=2) & ~(p == (51, 0, 0)).all(axis=2)  # either clear colour
        border = np.concatenate([lit[0], lit[-1], lit[:, 0], lit[:, -1]])
        assert not border.any(), "a state leaves the view"
        ys, xs = np.nonzero(lit)
        reached.append((xs.min(), xs.max(), ys.min(), ys.max()))
    # the states do go far apart within the frame: the framing is not merely loose
    xs_lo, xs_hi = min(r[0] for r in reached), max(r[1] for r in reached)
    assert xs_hi - xs_lo > 60, reached


def test_a_wrong_states_budget_is_refused_before_any_file_is_touched(tmp_path):
    plate(tmp_path)
    settings(tmp_path, "cycle 1\navi_end 1\n")
    for args, reason in [
        (["--states-memory", "-1"], "--states-memory takes a whole number of MiB from 0 to 1000000, not '-1'"),
        (["--states-memory", "1e3"], "--states-memory takes a whole number of MiB from 0 to 1000000, not '1e3'"),
        (["--states-memory", "1000001"],
         "--states-memory takes a whole number of MiB from 0 to 1000000, not '1000001'"),
        (["--states-memory"], "--states-memory needs a value"),
    ]:
        run = viewer(tmp_path, "s.conf", "--offscreen", *args)
        assert run.returncode == 1 and run.stdout == b"", args
        assert run.stderr.decode() == f"quilmar: {reason} (see quilmar --help)\n", args
        assert not (tmp_path / "bitmapfilelist.lst").exists()


def test_under_any_address_space_limit_the_viewer_ends_with_a_sentence_not_a_signal(tmp_path):
    """Between too little for the GL driver and enough, some limit leaves no room for a thread's
    stack: the start must say so rather than abort."""
    if b"__asan_init" in open(VIEWER, "rb").read():
        pytest.skip("AddressSanitizer reserves more address space than any limit that holds the viewer")
    plate(tmp_path, 60)
    settings(tmp_path, "cycle 1\navi_end 0.5\n")
    for megabytes in range(250, 651, 25):
        run = viewer(tmp_path, "s.conf", "--offscreen", "-geometry", "96x72", prefix=("prlimit", f"--as={megabytes << 20}"))
        told = run.stderr.decode()
        assert run.returncode in (0, 1), (megabytes, run.returncode, told)
        if run.returncode == 1:
            assert re.search(r"^quilmar: out of memory while .*: the (3600 )?faces of b\.dxf ", told, re.M), \
                (megabytes, told)
