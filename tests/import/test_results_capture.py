# From a solver's results to frames in one chain, all real: ccx solves a gmsh mesh, quilmar_import
# writes the pair and its settings, quilmar-capture runs the viewer on Xvfb; every frame must show
# the model whole, and the model must move.
import numpy as np
import pytest

from results_support import gmsh_mesh, import_ok, solve
from test_framing import BACKGROUNDS, capture_frames, read_bmp


@pytest.fixture(scope="module")
def solved_block(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tet_block")
    frd, _dat = solve("meshed_job.inp", folder, mesh=gmsh_mesh("tet_block.geo", folder))
    return frd


def lit_mask(path):
    """The frame's pixels that are not background, as a (height, width) boolean array."""
    _width, _height, rows = read_bmp(path)
    pixels = np.array(rows, dtype=np.int32)
    mask = np.ones(pixels.shape[:2], dtype=bool)
    for colour in BACKGROUNDS:
        mask &= ~(pixels == colour).all(axis=2)
    return mask


@pytest.mark.parametrize("options", [("--mode", "1"), ("--step", "2")], ids=["mode", "static"])
def test_results_reach_the_frames_whole_and_moving(solved_block, tmp_path, options):
    import_ok(*options, "--settings", "swing.conf", solved_block, "before.dxf", "after.dxf",
              cwd=tmp_path)
    frames = capture_frames(tmp_path, "swing.conf")
    assert len(frames) >= 20
    masks = [lit_mask(tmp_path / name) for name in frames]
    for name, mask in zip(frames, masks):
        height, width = mask.shape
        ys, xs = np.nonzero(mask)
        assert len(xs) > 0.05 * width * height, f"{name} shows little of the model"
        assert xs.min() > 0 and ys.min() > 0, name
        assert xs.max() < width - 1 and ys.max() < height - 1, name
    # The swing's widest shape differs from the rest shape in a good share of the model's pixels.
    changed = max(np.count_nonzero(mask ^ masks[0]) for mask in masks[1:])
    assert changed > 0.05 * np.count_nonzero(masks[0]), changed


def test_a_static_von_mises_frame_is_hottest_at_the_root(tmp_path):
    """The block under its own weight, fixed at x = 0, coloured by von Mises stress in the report
    look: the hottest pixels lie by the fixed end, and the settings name the quantity."""
    frd, _dat = solve("meshed_stress_job.inp", tmp_path, mesh=gmsh_mesh("tet_block.geo", tmp_path))
    import_ok("--step", "2", "--colour", "STRESS:mises", "--unit", "MPa", "--settings", "s.conf",
              frd, "before.dxf", "after.dxf", cwd=tmp_path)
    text = (tmp_path / "s.conf").read_text()
    assert 'title       "step 2, static, time 1: von Mises stress"' in text
    text = text.replace("# look report", "look report").replace("# window 1280x720", "window 640x360")
    (tmp_path / "s.conf").write_text(text)
    frames = capture_frames(tmp_path, "s.conf")
    _width, _height, rows = read_bmp(tmp_path / frames[-1])
    pixels = np.array(rows, dtype=np.int32)[:, :480]  # the model's part, left of the panel
    model = ~(pixels == pixels[0, 0]).all(axis=2)
    # the hot end of the map: yellow
    hot = (pixels[..., 0] > 190) & (pixels[..., 1] > 190) & (pixels[..., 2] < 90) & model
    assert hot.sum() > 20
    xs = np.nonzero(model)[1]
    hot_xs = np.nonzero(hot)[1]
    # seen from +x, -y and +z, the fixed end x = 0 is the model's left end
    assert hot_xs.mean() < xs.min() + 0.3 * (xs.max() - xs.min())
