# From a solver's results to a file and a page to share, each in one command, all real: gmsh
# meshes a cantilever of 20-node hexahedra, ccx solves its modes and then its own weight,
# quilmar_import writes the pair and settings, quilmar-capture writes the .glb and the .html; the
# validator reads both models, and headless chromium plays the page with the network refused.
import base64
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from export_support import validate
from test_page import chromium, playing, screenshot

sys.path.insert(0, os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "tests", "import"))
from results_support import gmsh_mesh, import_ok, solve  # noqa: E402

CAPTURE = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "quilmar-capture")
BACKGROUND = np.array([0xF4, 0xF4, 0xF1])


@pytest.fixture(scope="module")
def solved(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cantilever")
    frd, _dat = solve("meshed_stress_job.inp", folder, mesh=gmsh_mesh("cantilever_hex20.geo", folder))
    return frd


def capture(folder, out):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    result = subprocess.run(["bash", CAPTURE, "s.conf", "--out", out], cwd=folder, capture_output=True, text=True,
                            timeout=120, env=env, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "quilmar-capture: wrote " + out


def embedded_model(page):
    """The .glb the page carries, as bytes."""
    [model] = re.findall(r'const MODEL = "([A-Za-z0-9+/=]*)";', page.read_text())
    return base64.b64decode(model)


EXAMPLES = {
    # The static stress result: the beam under its own weight, coloured by von Mises stress.
    "stress": (["--step", "2", "--colour", "STRESS:mises", "--unit", "MPa"],
               r"step 2, static, time 1: von Mises stress", "von Mises stress (MPa)", None),
    # The mode set of the frequency step, each mode swinging for one cycle in turn.
    "modes": (["--modes", "all"], r"step 1, mode 1, [0-9.]+ Hz", "displacement", "state 1 of 4"),
}


@pytest.mark.parametrize("name", EXAMPLES)
def test_a_solver_result_becomes_a_valid_file_and_a_page_that_plays_offline(solved, tmp_path, name):
    options, title, bar, state = EXAMPLES[name]
    import_ok(*options, "--settings", "s.conf", solved, "b.dxf", "a.dxf", cwd=tmp_path)
    capture(tmp_path, "x.glb")
    capture(tmp_path, "x.html")
    page = tmp_path / "x.html"
    (tmp_path / "page.glb").write_bytes(embedded_model(page))
    for report in validate(tmp_path / "x.glb", tmp_path / "page.glb"):
        assert (report["errors"], report["warnings"]) == (0, 0), report
    assert (tmp_path / "page.glb").read_bytes() == (tmp_path / "x.glb").read_bytes()

    # cycle 2: a quarter cycle apart, the rest shape and the largest deflection (static: half of it).
    rest = screenshot(page, "#paused&at=0")
    moved = screenshot(page, "#paused&at=0.5")
    model = np.any(rest != BACKGROUND, axis=2) | np.any(moved != BACKGROUND, axis=2)
    changed = np.any(rest != moved, axis=2)
    assert changed.sum() > 300
    assert not (changed & ~model).any()
    still = np.ones_like(changed)
    still[60:550, 130:795] = False  # the bar, the title, the facts and the button
    assert not changed[still].any()
    # The colour bar runs from the map's dark violet at the bottom to its yellow at the top.
    column = rest[90:520, 27]
    assert (column[:10, 1] > 220).all() and (column[:10, 2] < 60).all()
    assert (column[-10:, 1] < 20).all() and (column[-10:, 2] > 70).all()

    dom = chromium(page, "--virtual-time-budget=3000", "--dump-dom", fragment="#paused&at=0").stdout
    assert re.search(r'<div id="title">%s</div>' % title, dom), dom[-3000:]
    assert '<div class="name">%s</div>' % bar in dom
    if state:
        assert '<div id="state">%s</div>' % state in dom

    # Playing, the clock runs: the model moves, and nothing else does.
    early, later = playing(page, 100)
    moving = np.any(early != later, axis=2)
    assert moving.sum() > 100 and not moving[still].any()
