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
