# The viewer's offscreen frame mode as a real program, without any display: its options, its end
# after the capture window, by a signal and at a frame it cannot write, and the frame size.
import os
import signal
import struct
import subprocess
import time

import pytest

VIEWER = os.environ["QUILMAR"]

ONE_FACE = ("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
            "12\n1\n22\n1\n32\n{z}\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n")


def model(directory, lines):
    (directory / "before.dxf").write_text(ONE_FACE.format(z=0))
    (directory / "after.dxf").write_text(ONE_FACE.format(z=0.5))
    (directory / "s.conf").write_text("dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\nscale 0.5\n" + lines)


def env(**extra):
    e = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", **extra)
    e.pop("DISPLAY", None)
    return e


def run(directory, *args, **extra):
    return subprocess.run([VIEWER, *args], cwd=directory, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, env=env(**extra))


def frame_size(path):
    return struct.unpack("<ii", path.read_bytes()[18:26])


def listed(directory):
    return (directory / "bitmapfilelist.lst").read_text().splitlines()


def test_wrong_options_are_refused_before_any_file_is_touched(tmp_path):
    model(tmp_path, "aviout on\navi_start 0\navi_end 1\n")
    cases = [
        (["s.conf", "--fps", "0"], "--fps takes a whole number of ticks per second from 1 to 999, not '0'"),
        (["s.conf", "--offscreen", "--fps", "1000"],
         "--fps takes a whole number of ticks per second from 1 to 999, not '1000'"),
        (["s.conf", "--fps", "12x"], "--fps takes a whole number of ticks per second from 1 to 999, not '12x'"),
        (["s.conf", "--fps"], "--fps needs a value"),
        (["--print-settings", "s.conf", "--fps", "-1"],
         "--fps takes a whole number of ticks per second from 1 to 999, not '-1'"),
        (["--print-settings", "s.conf", "again"],
         "--print-settings takes a settings file and at most --fps N, not 'again'"),
        (["s.conf", "--frames-to", "frames.bmp"], "--frames-to needs --offscreen"),
        (["s.conf", "--offscreen", "--frames-to"], "--frames-to needs a value"),
        (["s.conf", "--no-window"], "--no-window needs --offscreen"),
    ]
    for args, reason in cases:
        result = run(tmp_path, *args)
        assert (result.returncode, result.stdout) == (1, ""), args
        assert result.stderr == f"quilmar: {reason} (see quilmar --help)\n", args
        assert not (tmp_path / "bitmapfilelist.lst").exists(), args
        assert not (tmp_path / "quilmar_middlefile.dat").exists(), args


@pytest.mark.parametrize("rate, window, frames", [
    (None, "avi_start 0\navi_end 2\n", 24),
    ("60", "avi_start 0\navi_end 2\n", 120),
    ("60", "avi_start 1\navi_end 1.05\n", 3),  # the 63rd sixtieth sums to just below 1.05
    ("7", "avi_start 0\navi_end 1\n", 7),  # seven sevenths sum to just below 1
], ids=["default-tick", "sixtieths", "sixtieths-late", "sevenths"])
def test_captures_the_ticks_of_the_chosen_rate_and_says_how_many_up_front(tmp_path, rate, window, frames):
    model(tmp_path, "aviout on\n" + window)
    rate_args = ["--fps", rate] if rate else []
    printed = run(tmp_path, "--print-settings", "s.conf", *rate_args)
    assert printed.stdout.endswith(f"\ncapture_frames {frames}\n")
    result = run(tmp_path, "s.conf", "--offscreen", *rate_args)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == frames == len(listed(tmp_path))
    assert listed(tmp_path) == [f"{k:05d}screenshot.bmp" for k in range(frames)]
    step = 1 / int(rate or 12)
    now = 0.0
    clocks = []
    while len(clocks) < frames:
        now += step
        if now > float(window.split()[1]):
            clocks.append(f"{now:.6f}")
    assert [line.split()[1] for line in lines] == clocks


def test_settings_that_capture_nothing_end_with_a_sentence(tmp_path):
    for lines in ("aviout off\navi_start 0\navi_end 1\n", "aviout on\navi_start 0.01\navi_end 0.02\n"):
        model(tmp_path, lines)
        result = run(tmp_path, "s.conf", "--offscreen")
        assert result.returncode == 1
        assert result.stderr.endswith(
            "quilmar: --offscreen draws only captured frames, and these settings capture none (aviout on and a"
            " tick between avi_start and avi_end are needed)\n")
        assert result.stdout == ""
        assert not (tmp_path / "quilmar_middlefile.dat").exists()


@pytest.mark.parametrize("args, lines, size", [
    ([], "", (300, 300)),
    ([], "window 200x120\n", (200, 120)),
    (["-geometry", "64x48+10+20"], "window 200x120\n", (64, 48)),
    (["-geometry", "+10+20"], "", (300, 300)),
], ids=["default", "window-key", "geometry-over-key", "position-only"])
def test_frames_have_the_windows_size(tmp_path, args, lines, size):
    model(tmp_path, lines + "aviout on\navi_start 0\navi_end 0.1\n")
    result = run(tmp_path, "s.conf", "--offscreen", *args)
    assert result.returncode == 0, result.stderr
    assert frame_size(tmp_path / "00000screenshot.bmp") == size


def test_a_stop_signal_ends_the_run_with_its_whole_frames_listed(tmp_path):
    # A window far longer than the run, small enough for the disk check before the first frame.
    model(tmp_path, "aviout on\navi_start 0\navi_end 10000\n")
    child = subprocess.Popen([VIEWER, "s.conf", "--offscreen", "-geometry", "32x32"], cwd=tmp_path,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env())
    for _ in range(20):
        child.stdout.readline()
    child.send_signal(signal.SIGTERM)
    assert child.wait(timeout=60) == 143
    child.stdout.close()
    names = listed(tmp_path)
    assert len(names) >= 20
    assert sorted(p.name for p in tmp_path.glob("*screenshot.bmp")) == names
    assert all((tmp_path / n).stat().st_size == 54 + 32 * 32 * 3 for n in names)


def test_a_frame_that_cannot_be_written_ends_the_run_at_once(tmp_path):
    model(tmp_path, "aviout on\navi_start 0\navi_end 100\n")
    (tmp_path / "00002screenshot.bmp").mkdir()
    begun = time.monotonic()
    result = run(tmp_path, "s.conf", "--offscreen")
    assert time.monotonic() - begun < 60
    assert result.returncode == 1
    assert result.stderr.endswith(
        "quilmar: cannot write 00002screenshot.bmp: Is a directory; capture stopped, 2 frames kept and listed\n")
    assert listed(tmp_path) == ["00000screenshot.bmp", "00001screenshot.bmp"]


def test_without_egl_the_viewer_says_so_once_and_opens_a_window(tmp_path):
    model(tmp_path, "aviout on\navi_start 0\navi_end 1\n")
    hidden = {"__EGL_VENDOR_LIBRARY_FILENAMES": "/nonexistent.json"}
    check = run(tmp_path, "--check-offscreen", **hidden)
    assert check.returncode == 1
    assert check.stderr == ("quilmar: frames cannot be drawn without a display: EGL offers no surfaceless"
                            " platform, EGL_MESA_platform_surfaceless\n")
    assert run(tmp_path, "--check-offscreen").returncode == 0
    result = run(tmp_path, "s.conf", "--offscreen", **hidden)
    lines = result.stderr.splitlines()
    assert ("quilmar: no offscreen frames: EGL offers no surfaceless platform, EGL_MESA_platform_surfaceless;"
            " drawing in a window instead") in lines
    # Without a display the window then fails as it always has.
    assert result.returncode == 1 and "failed to open display" in lines[-1]


# --frames-to: the frames as one stream of BMP images, for an encoder reading them as they come.


def test_streamed_frames_are_the_frame_files_one_after_another(tmp_path):
    files, stream = tmp_path / "files", tmp_path / "stream"
    for folder in (files, stream):
        folder.mkdir()
        model(folder, "aviout on\navi_start 0\navi_end 1\n")
    written = run(files, "s.conf", "--offscreen")
    (stream / "bitmapfilelist.lst").write_text("an earlier run's list\n")
    streamed = run(stream, "s.conf", "--offscreen", "--frames-to", "frames")
    assert (written.returncode, streamed.returncode) == (0, 0), streamed.stderr
    assert streamed.stdout == written.stdout
    assert (stream / "frames").read_bytes() == b"".join((files / n).read_bytes() for n in listed(files))
    # Neither frame files nor a list: the folder's list is left as it was.
    assert sorted(p.name for p in stream.glob("*.bmp")) == []
    assert listed(stream) == ["an earlier run's list"]
    # No word of the frame files' disk space either.
    assert "the capture writes" not in streamed.stderr


@pytest.mark.parametrize("lines, target, reason", [
    # A reader that went away: the write fails with EPIPE, not a killing SIGPIPE.
    ("aviout on\navi_start 0\navi_end 100\n", "pipe",
     "quilmar: cannot write frame 1 to /dev/fd/3: Broken pipe; capture stopped after 0 frames"),
    ("aviout on\navi_start 0\navi_end 100\n", "/dev/full",
     "quilmar: cannot write frame 1 to /dev/full: No space left on device; capture stopped after 0 frames"),
    ("aviout on\navi_start 0\navi_end 1\n", "missing/frames", "quilmar: cannot write frames to missing/frames:"
     " No such file or directory"),
    # Nothing of the model in view.
    ("aviout on\navi_start 0\navi_end 0.5\npositiond_x 50\n", "frames",
     "quilmar: all 6 frames are a single colour: nothing of the model is in view"),
], ids=["reader-gone", "disk-full", "no-folder", "blank"])
def test_a_stream_that_fails_ends_the_run_with_a_sentence_and_status_1(tmp_path, lines, target, reason):
    model(tmp_path, lines)
    if target == "pipe":
        # head takes one byte and ends (a pipe is opened only while it has a reader): the rest of the
        # first frame meets a pipe without one.
        result = subprocess.run(["bash", "-c", '"$0" s.conf --offscreen --frames-to /dev/fd/3 3>&1 >/dev/null |'
                                 ' head -c 1 >/dev/null;'
                                 ' exit "${PIPESTATUS[0]}"', VIEWER], cwd=tmp_path, capture_output=True, text=True,
                                timeout=120, stdin=subprocess.DEVNULL, env=env())
    else:
        result = run(tmp_path, "s.conf", "--offscreen", "--frames-to", target)
    assert result.returncode == 1
    assert result.stderr.splitlines()[-1] == reason
    assert not (tmp_path / "bitmapfilelist.lst").exists()


# A stream, or frame files with no window to fall back to: the caller draws them elsewhere.
@pytest.mark.parametrize("options", [["--frames-to", "frames"], ["--no-window"]], ids=["stream", "no-window"])
def test_without_egl_a_run_with_no_window_ends_with_69_before_the_model_is_read(tmp_path, options):
    model(tmp_path, "aviout on\navi_start 0\navi_end 1\n")
    result = run(tmp_path, "s.conf", "--offscreen", *options, __EGL_VENDOR_LIBRARY_FILENAMES="/nonexistent.json")
    assert result.returncode == 69
    assert result.stderr == ("quilmar: no offscreen frames: EGL offers no surfaceless platform,"
                             " EGL_MESA_platform_surfaceless\n")
    assert not (tmp_path / "frames").exists() and not (tmp_path / "bitmapfilelist.lst").exists()
    assert not (tmp_path / "quilmar_middlefile.dat").exists()
