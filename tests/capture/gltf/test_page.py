# quilmar --export x.html: one file that plays the motion in Debian's headless chromium, from a
# file URL with every network request refused.
import os
import subprocess

import numpy as np
import pytest

from export_support import export, grid, write_model

REPORT = 'look report\nscale automatic\ndeltap automatic\ntitle "Mode 1, 640.7 Hz"\n'
WIDTH, HEIGHT = 800, 600


def chromium(page, *args, fragment=""):
    profile = page.parent / "profile"
    command = ["chromium", "--headless", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader",
               "--disable-background-networking", "--disable-component-update", "--no-first-run",
               "--disable-sync", "--disable-default-apps", "--user-data-dir=" + str(profile),
               # No network: every host is unresolvable and any proxy unreachable.
               "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=http://127.0.0.1:9",
               f"--window-size={WIDTH},{HEIGHT}", *args, page.as_uri() + fragment]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    return subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)


def screenshot(page, fragment, budget=3000):
    shot = page.parent / ("shot%d.png" % len(list(page.parent.glob("shot*.png"))))
    result = chromium(page, "--virtual-time-budget=%d" % budget, "--screenshot=" + str(shot), fragment=fragment)
    assert shot.exists(), result.stderr
    rgb = subprocess.run(["convert", str(shot), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(rgb, dtype=np.uint8).reshape(HEIGHT, WIDTH, 3).astype(int)


def playing(page, enough):
    """Two screenshots of the playing page, a quarter cycle of virtual time apart. Under load the
    browser may not bring a later frame to the screen within the budget, so a pair that differs in
    no more than `enough` pixels is taken again, later, twice at most."""
    for budget in (3000, 4000, 6000):
        early = screenshot(page, "", budget)
        later = screenshot(page, "", budget + 500)
        if np.any(early != later, axis=2).sum() > enough:
            break
    return early, later


def test_the_page_plays_offline_with_its_title_and_colour_bar(tmp_path):
    before, after = grid(16, 8)
    write_model(tmp_path, before, after, REPORT)
    result = export(tmp_path, "x.html")
    assert result.returncode == 0, result.stderr
    page = tmp_path / "x.html"
    text = page.read_text()
    assert "<script src" not in text and "<link" not in text

    # cycle 2: a quarter cycle apart is the undeformed shape and the full swing.
    rest = screenshot(page, "#paused&at=0")
    swung = screenshot(page, "#paused&at=0.5")
    background = np.array([0xF4, 0xF4, 0xF1])
    model = np.any(rest != background, axis=2) | np.any(swung != background, axis=2)
    changed = np.any(rest != swung, axis=2)
    assert changed.sum() > 500
    assert not (changed & ~model).any()
    still = np.ones_like(changed)
    still[60:550, 130:795] = False  # all but the model's part of the page: bar, title, facts, button
    assert not changed[still].any()
    assert model[~still].sum() > 10000

    # The colour bar shows the map from its dark end at the bottom to its light end at the top.
    column = rest[90:520, 27]
    assert (column[:10, 1] > 220).all() and (column[:10, 2] < 60).all()  # yellow
    assert (column[-10:, 1] < 20).all() and (column[-10:, 2] > 70).all()  # dark violet
    dom = chromium(page, "--virtual-time-budget=3000", "--dump-dom").stdout
    assert '<div id="title">Mode 1, 640.7 Hz</div>' in dom
    assert '<div class="name">displacement</div>' in dom
    largest = np.linalg.norm(after - before, axis=2).max()
    assert "\u2013 %.3g<" % largest in dom  # the top of the bar: the largest true displacement

    # Playing, the clock runs: a quarter cycle later the model has moved, and only the model.
    early, later = playing(page, 500)
    moved = np.any(early != later, axis=2)
    assert moved.sum() > 500 and not moved[still].any()


def test_the_page_plays_every_state_with_its_label(tmp_path):
    from export_support import write_states
    before, after = grid(16, 8)
    x = before[:, :, 0] / before[:, :, 0].max()
    moves = np.zeros((3,) + before.shape)
    for s in range(3):
        moves[s, :, :, 2] = 0.05 * np.sin((s + 1) * np.pi * x)
    states = write_states(tmp_path, "mode", ["Mode %d" % (s + 1) for s in range(3)], moves)
    write_model(tmp_path, before, after, REPORT + "states " + states + "\n")
    assert export(tmp_path, "x.html").returncode == 0
    page = tmp_path / "x.html"
    # cycle 2: each mode swings for one cycle, then the next; at a quarter of each, its full swing.
    shots = [screenshot(page, "#paused&at=%g" % (2 * s + 0.5)) for s in range(3)]
    for s in range(3):
        for other in range(s):
            assert np.any(shots[s] != shots[other], axis=2).sum() > 500, (s, other)
    for s in range(3):
        dom = chromium(page, "--virtual-time-budget=3000", "--dump-dom", fragment="#paused&at=%g" % (2 * s + 0.5)).stdout
        # Each mode is titled and amplified on its own, as the viewer shows it.
        assert '<div id="title">Mode %d</div>' % (s + 1) in dom
        assert '<div id="state">state %d of 3</div>' % (s + 1) in dom
        assert "displacements drawn " in dom


def box(open_top, inward):
    """The six sides of a unit box (or five, open at the top), each cut into 2 x 2 quads, their
    corners running anticlockwise seen from outside, or the other way round."""
    faces = []
    for axis in range(3):
        for high in (0, 1):
            if open_top and axis == 2 and high:
                continue
            u, v = [a for a in range(3) if a != axis]
            if high == (axis == 1):
                u, v = v, u
            for i in range(2):
                for j in range(2):
                    quad = []
                    for du, dv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                        corner = [0.0, 0.0, 0.0]
                        corner[axis] = float(high)
                        corner[u], corner[v] = (i + du) / 2, (j + dv) / 2
                        quad.append(corner)
                    faces.append([quad[0]] + quad[:0:-1] if inward else quad)  # the same diagonal
    before = np.array(faces)
    after = before.copy()
    after[:, :, 0] += 0.05 * before[:, :, 2]
    return before, after


@pytest.mark.parametrize("open_top", [False, True], ids=["closed", "open"])
def test_a_box_looks_the_same_whichever_way_its_faces_run(tmp_path, open_top):
    """A closed solid is drawn by its outer side only, an open surface by both: either way the
    picture does not depend on the order of the corners."""
    shots = []
    for inward in (False, True):
        folder = tmp_path / ("inward" if inward else "outward")
        folder.mkdir()
        before, after = box(open_top, inward)
        write_model(folder, before, after, REPORT)
        assert export(folder, "x.html").returncode == 0
        shots.append(screenshot(folder / "x.html", "#paused&at=0"))
    model = np.any(shots[0] != np.array([0xF4, 0xF4, 0xF1]), axis=2)
    assert model.sum() > 20000
    assert np.abs(shots[0] - shots[1]).max() <= 2  # the order of interpolation may round differently
