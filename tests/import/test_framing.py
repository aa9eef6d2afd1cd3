# The settings quilmar_import --settings writes, seen for real: the viewer runs them on Xvfb
# through quilmar-capture, and every frame of one swing must show the whole model, well inside
# the window, for models from a millimetre to a hundred kilometres across, near the origin and
# five million units away.
import os
import struct
import subprocess

import pytest

from importer import run_import

CAPTURE = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "quilmar-capture")
VIEWER = os.environ["QUILMAR"]
BACKGROUNDS = {(0, 0, 0), (0, 0, 51)}


def surface(size, offset, bend):
    """A plate of size by 0.6 size with a wall along one edge, moved by offset; bend lifts the
    plate's far corners by that share of the size."""
    faces = []
    for i in range(4):
        for j in range(3):
            faces.append([(i, j, 0), (i + 1, j, 0), (i + 1, j + 1, 0), (i, j + 1, 0)])
        faces.append([(i, 0, 0), (i + 1, 0, 0), (i + 1, 0, 1.2), (i, 0, 1.2)])
    scaled = []
    for corners in faces:
        points = []
        for x, y, z in corners:
            lift = bend * 4 * (x / 4) ** 2 if z == 0 else 0.0
            points.append(tuple(offset + size * value / 4 for value in (x, y * 0.8, z + lift)))
        scaled.append(points)
    return scaled


def write_dxf(path, faces):
    with open(path, "w") as stream:
        stream.write("0\nSECTION\n2\nENTITIES\n")
        for corners in faces:
            stream.write("0\n3DFACE\n")
            for index, corner in enumerate(corners):
                for axis, value in enumerate(corner):
                    stream.write(f"{axis + 1}{index}\n{value!r}\n")
        stream.write("0\nENDSEC\n0\nEOF\n")


def read_bmp(path):
    """Returns (width, height, rows of (r, g, b)) of a 24-bit BMP, top row first."""
    data = path.read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for row in range(height):
        start = offset + row * stride
        rows.append([tuple(data[start + 3 * k + 2 - c] for c in range(3)) for k in range(width)])
    return width, height, rows[::-1]


def model_extent(path):
    """Returns the box (left, top, right, bottom) of the pixels that are not background, and the
    frame's size."""
    width, height, rows = read_bmp(path)
    lit = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row)
           if pixel not in BACKGROUNDS]
    assert lit, f"{path.name} shows nothing"
    xs = [x for x, _ in lit]
    ys = [y for _, y in lit]
    return (min(xs), min(ys), max(xs), max(ys)), (width, height)


def capture_frames(folder, settings):
    """Runs quilmar-capture on settings in folder; returns the names of the frames it listed."""
    env = dict(os.environ, QUILMAR=VIEWER, QUILMAR_CAPTURE_TIMEOUT="120")
    env.pop("DISPLAY", None)
    run = subprocess.run(["bash", CAPTURE, settings], cwd=folder, capture_output=True, text=True,
                         timeout=180, stdin=subprocess.DEVNULL, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    return (folder / "bitmapfilelist.lst").read_text().split()


@pytest.mark.parametrize("size, offset, bend", [
    (0.001, 0.0, 0.0001),
    (1.0, 0.0, 0.3),
    (1.0, 5e6, 0.001),
    (1000.0, -3e5, 1e-6),
    (1e5, 5e6, 0.01),
], ids=["1mm", "1m-large-bend", "1m-far", "1km-far", "100km-far"])
def test_settings_show_the_whole_model_through_the_swing(tmp_path, size, offset, bend):
    write_dxf(tmp_path / "before_raw.dxf", surface(size, offset, 0.0))
    write_dxf(tmp_path / "after_raw.dxf", surface(size, offset, bend))
    options = ["--recentre"] if offset else []
    result = run_import(*options, "--settings", "swing.conf", "--pair", "before_raw.dxf",
                        "after_raw.dxf", "before.dxf", "after.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "\naviout      on  " in (tmp_path / "swing.conf").read_text()
    frames = capture_frames(tmp_path, "swing.conf")
    assert len(frames) >= 20
    widths = []
    for name in frames:
        (left, top, right, bottom), (width, height) = model_extent(tmp_path / name)
        assert left > 0 and top > 0 and right < width - 1 and bottom < height - 1, name
        widths.append(max(right - left, bottom - top) / max(width, height))
    assert min(widths) > 0.5, widths


def test_far_model_without_recentre_gets_a_warning_and_with_it_the_shift(tmp_path):
    write_dxf(tmp_path / "far.dxf", surface(1.0, 5e6, 0.0))
    result = run_import("far.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "warning: the model lies 5e+06 from the origin" in result.stderr
    assert "--recentre writes it about the origin" in result.stderr
    result = run_import("--recentre", "far.dxf", "out.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "warning" not in result.stderr
    assert ("written shifted by (-5e+06, -5e+06, -5e+06) (--recentre); add (5e+06, 5e+06, 5e+06)"
            " for the true coordinates") in result.stderr


def print_settings(folder, settings):
    """Returns the settings as the viewer reads them back, one key and value a line."""
    run = subprocess.run([VIEWER, "--print-settings", settings], cwd=folder, capture_output=True,
                         text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stdout + run.stderr
    return run.stdout.splitlines()


@pytest.mark.parametrize("pair", [False, True], ids=["one-model", "same-pair"])
def test_a_model_that_stands_still_is_framed_with_paths_quoted(tmp_path, pair):
    write_dxf(tmp_path / "plate.dxf", surface(2.0, 0.0, 0.0))
    inputs = ["--pair", "plate.dxf", "plate.dxf", "my plate.dxf", "b.dxf"] if pair else [
        "plate.dxf", "my plate.dxf"]
    result = run_import("--settings", "look.conf", *inputs, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = (tmp_path / "look.conf").read_text().splitlines()
    assert 'dxf_nonallaxis "my plate.dxf"  # the model before deformation' in lines
    assert [line for line in lines if line.startswith("deltap")][0].startswith("deltap      0  # ")
    assert not [line for line in lines if line.startswith("positiond")]
    read = print_settings(tmp_path, "look.conf")
    assert read[:2] == ["dxf_nonallaxis my plate.dxf",
                        f"dxf_allaxis {'b.dxf' if pair else 'my plate.dxf'}"]
    for line in ["deltap 0", "scale automatic", "positiond_x 0", "positiond_y 0", "positiond_z 0",
                 "angle_x -45", "angle_z -30", "aviout on"]:
        assert line in read
    assert "look report" not in read and not [line for line in read if line.startswith("window")]
    assert result.stderr.endswith("quilmar_import: look.conf: settings written; run: quilmar"
                                  " look.conf\n")


def test_a_moving_pair_leaves_scale_and_amplification_to_the_viewer(tmp_path):
    write_dxf(tmp_path / "before_raw.dxf", surface(1e8, 0.0, 0.0))
    write_dxf(tmp_path / "after_raw.dxf", surface(1e8, 0.0, 1e-3))
    result = run_import("--settings", "look.conf", "--pair", "before_raw.dxf", "after_raw.dxf",
                        "before.dxf", "after.dxf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    text = (tmp_path / "look.conf").read_text()
    assert "\ndeltap      automatic  # draw the largest displacement (100000 units)" in text
    assert "\n# look report  # uncommented: " in text and "\n# window 1280x720  # " in text
    read = print_settings(tmp_path, "look.conf")
    assert "deltap automatic" in read and "scale automatic" in read
    # Uncommented, the two lines switch to the report look at 1280x720.
    (tmp_path / "report.conf").write_text(text.replace("\n# look", "\nlook")
                                          .replace("\n# window", "\nwindow"))
    read = print_settings(tmp_path, "report.conf")
    assert "look report" in read and "window 1280x720" in read
