# quilmar-capture's offscreen frames: the viewer draws them through EGL without any display, and
# they are the windowed capture's frames byte for byte; the run needs no X tool, takes any file
# name, captures at the chosen motion rate and runs many times at once in separate folders.
import json
import os
import shutil
import signal
import subprocess

import pytest

from test_quilmar_capture import CAPTURE, VIEWER, frames_in, write_model

EXAMPLES = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "examples")
X_TOOLS = {"Xvfb", "Xorg", "X", "xdotool", "Xwayland"}


@pytest.fixture(scope="module")
def no_x_path(tmp_path_factory):
    """A PATH holding every program of /usr/bin except the X servers and xdotool."""
    tools = tmp_path_factory.mktemp("no_x_bin")
    for name in os.listdir("/usr/bin"):
        if name not in X_TOOLS:
            os.symlink(os.path.join("/usr/bin", name), tools / name)
    return str(tools)


def capture(directory, *args, path=None, env_extra=None):
    env = dict(os.environ, QUILMAR=VIEWER, QUILMAR_CAPTURE_TIMEOUT="300")
    env.pop("DISPLAY", None)
    if path is not None:
        env["PATH"] = path
    env.update(env_extra or {})
    return subprocess.run(["bash", CAPTURE, *args], cwd=directory, capture_output=True, timeout=400,
                          stdin=subprocess.DEVNULL, env=env)


def plate(directory, name, lines):
    """The example plate's two DXF files and settings of lines in directory."""
    directory.mkdir(exist_ok=True)
    for dxf in ("plate_before.dxf", "plate_after.dxf"):
        shutil.copy(os.path.join(EXAMPLES, dxf), directory / dxf)
    text = "dxf_nonallaxis plate_before.dxf\ndxf_allaxis plate_after.dxf\ncycle 2\naviout on\n" + lines
    (directory / os.fsdecode(name) if isinstance(name, bytes) else directory / name).write_text(text)


def viewer_lines(stdout):
    return [line for line in stdout.splitlines() if not line.startswith(b"quilmar-capture: ")]


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format",
                          "-of", "json", os.fsdecode(path)], capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    return info["streams"][0], info["format"]


PLAIN = "scale 0.9\nangle_x -55\npositiond_z -5\n"
REPORT = ("look report\nwindow 320x240\nscale automatic\ndeltap automatic\ntitle \"Plate\"\n"
          "angle_x -55\nangle_z 10\n")


@pytest.mark.parametrize("lines, args", [
    (PLAIN + "avi_start 0\navi_end 2\n", []),
    (REPORT + "avi_start 0\navi_end 1\n", []),
    # The plate right at the light, which stands in the turning point: unevenly lit outlines.
    ("scale 0.9\nangle_x -55\npositiond_z -3.8\navi_start 0\navi_end 1\n", []),
    # Ticks before the window draw nothing offscreen; the window's first frame is still its own.
    (PLAIN + "avi_start 1\navi_end 1.5\n", []),
    (PLAIN + "avi_start 0\navi_end 0.2\n", ["--size", "333x211"]),
    (REPORT + "avi_start 0\navi_end 0.5\n", ["--fps", "60"]),
], ids=["plain", "report", "light-among-the-faces", "late-window", "odd-size", "report-60-per-second"])
def test_offscreen_frames_are_the_windowed_frames(tmp_path, no_x_path, lines, args):
    window, offscreen = tmp_path / "window", tmp_path / "offscreen"
    plate(window, "s.conf", lines)
    plate(offscreen, "s.conf", lines)
    windowed = capture(window, "--windowed", *args, "s.conf")
    assert windowed.returncode == 0, windowed.stderr
    drawn = capture(offscreen, *args, "s.conf", path=no_x_path)
    assert drawn.returncode == 0, drawn.stderr
    assert viewer_lines(drawn.stdout) == viewer_lines(windowed.stdout)
    assert (offscreen / "bitmapfilelist.lst").read_bytes() == (window / "bitmapfilelist.lst").read_bytes()
    names = frames_in(window)
    assert names and frames_in(offscreen) == names
    differing = [n for n in names if (offscreen / n).read_bytes() != (window / n).read_bytes()]
    assert differing == []


@pytest.mark.parametrize("name", ["é.conf", "café 日本.conf", b"raw \xff\xfe.conf", "new\nline.conf",
                                  "-lead.conf", "'quoted' $(x).conf"],
                         ids=["accent", "cjk-and-blank", "not-utf8", "newline", "leading-dash", "shell-text"])
def test_any_settings_name_captures_to_a_video_without_x(tmp_path, no_x_path, name):
    plate(tmp_path, name, PLAIN + "avi_start 0\navi_end 1\n")
    result = capture(tmp_path, "--out", "-x.mp4", "--", name, path=no_x_path)
    assert result.returncode == 0, result.stderr
    stream, _ = probe(tmp_path / "-x.mp4")
    assert int(stream["nb_read_frames"]) == 11
    assert frames_in(tmp_path) == [] and not (tmp_path / "bitmapfilelist.lst").exists()
    assert b"Xvfb" not in result.stderr


def test_windowed_capture_of_a_name_no_title_search_could_find(tmp_path):
    # The window is ended by the script's own signal after the whole window: not a failure.
    name = b"caf\xc3\xa9 \xff.conf"
    plate(tmp_path, name, PLAIN + "avi_start 0\navi_end 0.5\n")
    result = capture(tmp_path, "--windowed", name)
    assert result.returncode == 0, result.stderr
    assert len(frames_in(tmp_path)) == 6  # the sixth tick is just below 0.5


def test_fps_60_makes_a_two_second_swing_of_120_frames(tmp_path, no_x_path):
    plate(tmp_path, "s.conf", REPORT + "avi_start 0\navi_end 2\n")
    result = capture(tmp_path, "s.conf", "--fps", "60", "--out", "swing.mp4", path=no_x_path)
    assert result.returncode == 0, result.stderr
    stream, container = probe(tmp_path / "swing.mp4")
    assert int(stream["nb_read_frames"]) == 120
    assert stream["r_frame_rate"] == "60/1"
    assert float(container["duration"]) == pytest.approx(2.0, abs=0.02)
    lines = result.stdout.splitlines()
    assert lines[0] == b"0.000000 0.016667 2.000000"
    assert lines[119] == b"0.000000 2.000000 2.000000"


def test_without_egl_one_sentence_and_the_window(tmp_path):
    plate(tmp_path, "s.conf", PLAIN + "avi_start 0\navi_end 0.5\n")
    # libglvnd then finds no EGL driver; GLX is untouched.
    result = capture(tmp_path, "s.conf", env_extra={"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent.json"})
    assert result.returncode == 0, result.stderr
    said = [line for line in result.stderr.splitlines() if b"offscreen" in line or b"Xvfb" in line]
    assert said == [b"quilmar: no offscreen frames: EGL offers no surfaceless platform, EGL_MESA_platform_surfaceless",
                    b"quilmar-capture: drawing in a window on Xvfb instead"]
    assert len(frames_in(tmp_path)) == 6  # the sixth tick is just below 0.5


def test_eight_captures_at_once_in_eight_folders_share_nothing(tmp_path, no_x_path):
    reference = tmp_path / "reference"
    plate(reference, "swing.conf", REPORT + "avi_start 0\navi_end 1\n")
    assert capture(reference, "swing.conf", path=no_x_path).returncode == 0
    runs = tmp_path / "runs"
    runs.mkdir()
    for k in range(8):
        plate(runs / f"case{k}", "swing.conf", REPORT + "avi_start 0\navi_end 1\n")
    # As the README gives it: each capture in the folder of its settings.
    env = dict(os.environ, QUILMAR=VIEWER, PATH=f"{os.path.dirname(CAPTURE)}:{no_x_path}")
    env.pop("DISPLAY", None)
    done = subprocess.run(["parallel", "--will-cite", "-j", "8", "--wd", "{//}", "quilmar-capture", "{/}", ":::"]
                          + sorted(str(p.relative_to(runs)) for p in runs.glob("*/swing.conf")),
                          cwd=runs, capture_output=True, timeout=400, env=env)
    assert done.returncode == 0, done.stderr
    names = frames_in(reference)
    for k in range(8):
        folder = runs / f"case{k}"
        assert frames_in(folder) == names
        assert [n for n in names if (folder / n).read_bytes() != (reference / n).read_bytes()] == []


@pytest.mark.parametrize("title", [("日本語" * 400).encode(), b"caf\xe9 \xff\xfe", b"a\tb 'c' $(d)"],
                         ids=["cut-past-1023-bytes", "not-utf8", "shell-text"])
def test_titles_of_any_bytes_are_read_from_the_viewer(tmp_path, no_x_path, title):
    plate(tmp_path, "s.conf", REPORT + "avi_start 0\navi_end 0.3\n")
    with open(tmp_path / "s.conf", "ab") as settings:
        settings.write(b'title "' + title + b'"\n')
    result = capture(tmp_path, "s.conf", path=no_x_path)
    assert result.returncode == 0, result.stderr
    assert len(frames_in(tmp_path)) == 3


def test_a_viewer_that_prints_no_frame_count_gets_a_sentence(tmp_path):
    plate(tmp_path, "s.conf", PLAIN + "avi_start 0\navi_end 1\n")
    other = tmp_path / "other-quilmar"
    other.write_text("#!/bin/sh\nprintf 'aviout on\\navi_start 0\\navi_end 1\\n'\n")
    other.chmod(0o755)
    result = capture(tmp_path, "s.conf", env_extra={"QUILMAR": str(other)})
    assert result.returncode == 1
    assert result.stderr.decode() == (f"quilmar-capture: quilmar --print-settings gave no 'capture_frames' line for"
                                      f" s.conf; {other} may be a viewer of another version\n")


def test_a_signal_to_the_script_ends_the_offscreen_viewer_with_its_list(tmp_path, no_x_path):
    plate(tmp_path, "s.conf", PLAIN + "avi_start 0\navi_end 10000\n")
    env = dict(os.environ, QUILMAR=VIEWER, PATH=no_x_path)
    env.pop("DISPLAY", None)
    script = subprocess.Popen(["bash", CAPTURE, "--size", "32x32", "s.conf"], cwd=tmp_path, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    for _ in range(10):
        script.stdout.readline()
    script.send_signal(signal.SIGTERM)
    assert script.wait(timeout=60) == 143
    script.stdout.close()
    # Nothing of the run is left working in its folder.
    left = [pid for pid in os.listdir("/proc") if pid.isdigit() and _cwd(pid) == str(tmp_path)]
    assert left == []
    names = (tmp_path / "bitmapfilelist.lst").read_text().splitlines()
    assert len(names) >= 10 and sorted(frames_in(tmp_path)) == names


def _cwd(pid):
    try:
        return os.readlink(f"/proc/{pid}/cwd")
    except OSError:
        return None


# --out FILE.mp4 or .gif: the viewer streams its frames into the encoder, no frame file on disk.

VIDEO = os.path.join(os.path.dirname(CAPTURE), "quilmar-video")


def decoded(path):
    """The video's decoded frames, one checksum each."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", os.fsdecode(path), "-f", "framemd5", "-"],
                         capture_output=True, text=True, check=True).stdout
    return [line for line in out.splitlines() if not line.startswith("#")]


@pytest.mark.parametrize("lines, fps, suffix", [
    (PLAIN + "avi_start 0\navi_end 1\n", "12", "mp4"),
    (REPORT + "avi_start 0\navi_end 1\n", "12", "mp4"),
    (REPORT + "avi_start 0\navi_end 0.5\n", "60", "mp4"),
    (REPORT + "avi_start 0\navi_end 1\n", "12", "gif"),
], ids=["plain", "report", "report-60-per-second", "gif"])
def test_a_streamed_video_decodes_to_the_frames_of_the_frame_files(tmp_path, no_x_path, lines, fps, suffix):
    files, stream = tmp_path / "files", tmp_path / "stream"
    plate(files, "s.conf", lines)
    plate(stream, "s.conf", lines)
    captured = capture(files, "--fps", fps, "s.conf", path=no_x_path)
    assert captured.returncode == 0, captured.stderr
    encoded = subprocess.run(["bash", VIDEO, f"v.{suffix}"], cwd=files, capture_output=True,
                             env=dict(os.environ, QUILMAR_VIDEO_FPS=fps))
    assert encoded.returncode == 0, encoded.stderr
    streamed = capture(stream, "--fps", fps, "s.conf", "--out", f"v.{suffix}", path=no_x_path)
    assert streamed.returncode == 0, streamed.stderr
    assert viewer_lines(streamed.stdout) == viewer_lines(captured.stdout)
    frames = decoded(stream / f"v.{suffix}")
    assert len(frames) == len(frames_in(files)) and frames == decoded(files / f"v.{suffix}")
    assert sorted(p.name for p in stream.iterdir()) == sorted(
        ["s.conf", f"v.{suffix}", "plate_before.dxf", "plate_after.dxf", "delta.dat", "delta.dxf",
         "quilmar_middlefile.dat"])


def _in_folder(folder, name):
    return [int(pid) for pid in os.listdir("/proc") if pid.isdigit() and _cwd(pid) == str(folder)
            and _comm(pid) == name]


def _comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


@pytest.mark.parametrize("whom, sig, status, sentence", [
    ("script", signal.SIGTERM, 143, None),
    ("script", signal.SIGINT, 130, None),
    ("quilmar", signal.SIGKILL, 1, b"quilmar-capture: quilmar ended with status 137; x.mp4 is not written"),
    ("ffmpeg", signal.SIGKILL, 1, b"quilmar-capture: quilmar ended with status 1; x.mp4 is not written"),
], ids=["script-term", "script-int", "viewer-killed", "encoder-killed"])
def test_a_streamed_capture_cut_short_leaves_no_video(tmp_path, no_x_path, whom, sig, status, sentence):
    plate(tmp_path, "s.conf", PLAIN + "avi_start 0\navi_end 10000\n")
    env = dict(os.environ, QUILMAR=VIEWER, PATH=no_x_path)
    env.pop("DISPLAY", None)
    script = subprocess.Popen(["bash", CAPTURE, "--size", "32x32", "s.conf", "--out", "x.mp4"], cwd=tmp_path,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    for _ in range(10):
        script.stdout.readline()
    if whom == "script":
        script.send_signal(sig)
    else:
        [pid] = _in_folder(tmp_path, whom)
        os.kill(pid, sig)
    _, errors = script.communicate(timeout=60)
    assert script.returncode == status, errors
    if sentence is not None:
        assert errors.splitlines()[-1] == sentence
    assert sorted(p.name for p in tmp_path.iterdir() if "mp4" in p.name) == []
    assert frames_in(tmp_path) == [] and not (tmp_path / "bitmapfilelist.lst").exists()
    left = [pid for pid in os.listdir("/proc") if pid.isdigit() and _cwd(pid) == str(tmp_path)]
    assert left == []


def test_without_egl_a_video_is_drawn_in_the_window_after_one_sentence(tmp_path):
    plate(tmp_path, "s.conf", PLAIN + "avi_start 0\navi_end 0.5\n")
    result = capture(tmp_path, "s.conf", "--out", "x.mp4",
                     env_extra={"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent.json"})
    assert result.returncode == 0, result.stderr
    said = [line for line in result.stderr.splitlines() if b"offscreen" in line or b"Xvfb" in line]
    assert said == [b"quilmar: no offscreen frames: EGL offers no surfaceless platform, EGL_MESA_platform_surfaceless",
                    b"quilmar-capture: drawing in a window on Xvfb instead"]
    stream, _ = probe(tmp_path / "x.mp4")
    assert int(stream["nb_read_frames"]) == 6
