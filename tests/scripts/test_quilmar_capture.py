# quilmar-capture as a real program: it runs the real viewer on its own Xvfb and leaves the frames
# of the capture window and their list in the current directory.
import os
import re
import shutil
import struct
import subprocess

import pytest

CAPTURE = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "quilmar-capture")
VIEWER = os.environ["QUILMAR"]

ONE_FACE = ("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
            "12\n1\n22\n1\n32\n{z}\n13\n0\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n")


def write_model(directory, settings_name, capture_lines):
    (directory / "before.dxf").write_text(ONE_FACE.format(z=0))
    (directory / "after.dxf").write_text(ONE_FACE.format(z=0.5))
    (directory / settings_name).write_text(
        "dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 1\n" + capture_lines)


def run_capture(directory, *args, env_extra=None):
    env = dict(os.environ, QUILMAR=VIEWER, QUILMAR_CAPTURE_TIMEOUT="120")
    env.pop("DISPLAY", None)
    env.update(env_extra or {})
    return subprocess.run(["bash", CAPTURE, *args], cwd=directory, capture_output=True, text=True,
                          timeout=180, stdin=subprocess.DEVNULL, env=env)


def only_viewer_lines(stderr):
    """True when standard error holds nothing but the viewer's own lines, repeated."""
    return all(line.startswith("quilmar: ") for line in stderr.splitlines())


USAGE = ("usage: quilmar-capture [--size WxH] [--out FILE] [--sheet FILE] [--columns N]"
         " [--fps N] [--windowed] [--] SETTINGS\n")


def frames_in(directory):
    return sorted(name for name in os.listdir(directory) if name.endswith("screenshot.bmp"))


def test_captures_the_frames_of_the_window_and_lists_them(tmp_path):
    write_model(tmp_path, "swing.conf", "aviout on\navi_start 0\navi_end 1\n")
    result = run_capture(tmp_path, "swing.conf")
    assert result.returncode == 0, result.stdout + result.stderr
    names = [f"{k:05d}screenshot.bmp" for k in range(11)]
    assert frames_in(tmp_path) == names
    assert (tmp_path / "bitmapfilelist.lst").read_text() == "".join(f"{n}\n" for n in names)
    lines = result.stdout.splitlines()
    assert lines[0] == "0.000000 0.083333 1.000000"
    assert lines[10] == "0.000000 0.916667 1.000000"
    assert lines[11] == "quilmar-capture: 11 frames captured and listed in bitmapfilelist.lst"
    assert only_viewer_lines(result.stderr)


@pytest.mark.parametrize("window, frames, last_line", [
    # From 1 to 2 the clock's 24th tick is just below 2 and still captures: twelve frames.
    ("avi_start 1\navi_end 2\n", 12, "1.000000 2.000000 2.000000"),
    # The viewer evaluates the settings for the script: avi_end 1+1 is 2.
    ("avi_start 0\navi_end 1+1\n", 24, "0.000000 2.000000 2.000000"),
], ids=["clock-rounds-onto-the-end", "end-as-an-expression"])
def test_keeps_every_frame_up_to_the_window_end(tmp_path, window, frames, last_line):
    write_model(tmp_path, "late.conf", "aviout on\n" + window)
    result = run_capture(tmp_path, "late.conf")
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(frames_in(tmp_path)) == frames
    assert last_line in result.stdout.splitlines()


def test_refuses_settings_that_capture_nothing(tmp_path):
    cases = [
        ("off.conf", "aviout off\navi_start 0\navi_end 1\n",
         "quilmar-capture: off.conf does not switch capturing on; set 'aviout on' and a capture"
         " window (avi_start, avi_end)\n"),
        ("unset.conf", "avi_start 0\navi_end 1\n",
         "quilmar-capture: unset.conf does not switch capturing on; set 'aviout on' and a capture"
         " window (avi_start, avi_end)\n"),
        ("empty_window.conf", "aviout on\navi_start 2\navi_end 2\n",
         "quilmar-capture: empty_window.conf: the capture window is empty; avi_end (2) must be"
         " greater than avi_start (2)\n"),
        ("empty_sum.conf", "aviout on\navi_start 1+1\navi_end 2\n",
         "quilmar-capture: empty_sum.conf: the capture window is empty; avi_end (2) must be"
         " greater than avi_start (2)\n"),
        ("between_ticks.conf", "aviout on\navi_start 0.01\navi_end 0.02\n",
         "quilmar-capture: between_ticks.conf: no tick of the clock (one every twelfth of a second)"
         " lies between avi_start (0.01) and avi_end (0.02)\n"),
        ("bad_switch.conf", "aviout ON\navi_start 0\navi_end 1\n",
         "quilmar-capture: quilmar refuses the settings in bad_switch.conf: `aviout ON` is NOT FOUND.\n"),
        ("bad_number.conf", "aviout on\navi_start 0\navi_end 1e3\n",
         "quilmar-capture: quilmar refuses the settings in bad_number.conf: quilmar: bad_number.conf"
         " line 6: avi_end `1e3` is no expression the viewer can read (decimal numbers without exponent,"
         " + - * / % and parentheses)\n"),
    ]
    for name, lines, message in cases:
        write_model(tmp_path, name, lines)
        result = run_capture(tmp_path, name)
        assert result.returncode == 1, name
        assert result.stderr == message
        assert frames_in(tmp_path) == []
        assert not (tmp_path / "bitmapfilelist.lst").exists()


def test_reports_a_viewer_that_fails_to_start(tmp_path):
    write_model(tmp_path, "broken.conf", "aviout on\navi_start 0\navi_end 1\n")
    (tmp_path / "before.dxf").unlink()
    result = run_capture(tmp_path, "broken.conf")
    assert result.returncode == 1
    assert "dxfファイル before.dxf が読めません" in result.stdout
    assert result.stderr.endswith("quilmar-capture: quilmar ended by itself with status 1 before"
                                  " the capture window had passed\n")
    assert frames_in(tmp_path) == []


def test_refuses_a_missing_settings_file_or_tool(tmp_path):
    result = run_capture(tmp_path, "nowhere.conf")
    assert result.returncode == 1
    assert result.stderr == "quilmar-capture: cannot read the settings file nowhere.conf\n"
    write_model(tmp_path, "swing.conf", "aviout on\navi_start 0\navi_end 1\n")
    result = run_capture(tmp_path, "swing.conf", env_extra={"QUILMAR": str(tmp_path / "none")})
    assert result.returncode == 1
    assert result.stderr == f"quilmar-capture: the viewer {tmp_path / 'none'} is not an executable file\n"
    result = run_capture(tmp_path)
    assert result.returncode == 2


def test_finds_the_window_of_a_settings_path_with_blanks_and_pattern_characters(tmp_path):
    (tmp_path / "sub dir").mkdir()
    write_model(tmp_path, "sub dir/swing (1) [a+b]*.conf", "aviout on\navi_start 0\navi_end 0.5\n")
    result = run_capture(tmp_path, "sub dir/swing (1) [a+b]*.conf")
    assert result.returncode == 0, result.stdout + result.stderr
    assert only_viewer_lines(result.stderr)
    assert len(frames_in(tmp_path)) == 6


def test_runs_the_viewer_installed_beside_it(tmp_path):
    tools = tmp_path / "bin"
    tools.mkdir()
    shutil.copy(CAPTURE, tools / "quilmar-capture")
    os.symlink(VIEWER, tools / "quilmar")
    write_model(tmp_path, "swing.conf", "aviout on\navi_start 0\navi_end 0.25\n")
    env = dict(os.environ, QUILMAR_CAPTURE_TIMEOUT="120")
    env.pop("QUILMAR", None)
    env.pop("DISPLAY", None)
    result = subprocess.run(["bash", str(tools / "quilmar-capture"), "swing.conf"], cwd=tmp_path,
                            capture_output=True, text=True, timeout=180, stdin=subprocess.DEVNULL,
                            env=env)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(frames_in(tmp_path)) == 2


def bmp_size(path):
    header = path.read_bytes()[:26]
    return struct.unpack("<ii", header[18:26])


def test_size_gives_frames_of_that_size(tmp_path):
    write_model(tmp_path, "swing.conf", "aviout on\navi_start 0\navi_end 0.25\n")
    result = run_capture(tmp_path, "--size", "1500x120", "swing.conf")
    assert result.returncode == 0, result.stdout + result.stderr
    assert [bmp_size(tmp_path / name) for name in frames_in(tmp_path)] == [(1500, 120)] * 2


def test_a_frame_the_viewer_cannot_write_ends_the_run_at_once_with_its_line(tmp_path):
    (tmp_path / "00001screenshot.bmp").mkdir()
    write_model(tmp_path, "swing.conf", "aviout on\navi_start 0\navi_end 1000\n")
    result = run_capture(tmp_path, "swing.conf")
    assert result.returncode == 1
    assert result.stderr.endswith(
        "quilmar: cannot write 00001screenshot.bmp: Is a directory; capture stopped, 1 frame kept"
        " and listed\n"
        "quilmar-capture: quilmar stopped capturing (see above) and ended with status 1; whole"
        " frames listed in bitmapfilelist.lst: 1\n")
    assert (tmp_path / "bitmapfilelist.lst").read_text() == "00000screenshot.bmp\n"


def test_frames_that_show_nothing_of_the_model_fail(tmp_path):
    write_model(tmp_path, "away.conf", "aviout on\navi_start 0\navi_end 0.25\npositiond_x 50\n")
    result = run_capture(tmp_path, "away.conf")
    assert result.returncode == 1
    assert result.stderr.endswith(
        "quilmar-capture: all 2 frames are a single colour: nothing of the model is in view; check"
        " scale and positiond_x/y/z in away.conf\n")
    # The viewer said so before its window opened, with a scale that would show the model.
    assert ("quilmar: warning: no part of the model is inside the view at the first frame (scale 1);"
            " scale 0.024 would show all of it\n") in result.stderr
    assert len(frames_in(tmp_path)) == 2


def test_help_version_and_wrong_command_lines(tmp_path):
    cmake_lists = open(os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "CMakeLists.txt")).read()
    version = re.search(r"^project\(quilmar VERSION ([0-9.]+)", cmake_lists, re.M).group(1)
    result = run_capture(tmp_path, "--version")
    assert (result.returncode, result.stdout) == (0, f"quilmar-capture {version}\n")
    result = run_capture(tmp_path, "--help")
    assert result.returncode == 0
    assert result.stdout.startswith(USAGE)
    assert "\n  --size WxH " in result.stdout
    for args in (["--fast", "a.conf"], ["--size", "640", "a.conf"], ["--size", "0x10", "a.conf"],
                 ["a.conf", "b.conf"], ["--size"]):
        result = run_capture(tmp_path, *args)
        assert result.returncode == 2, args
        assert USAGE in result.stderr, args
