# quilmar-capture --out: one command from settings to a video, the frames it made removed.
import json
import os
import subprocess

import pytest

from test_quilmar_capture import frames_in, run_capture, write_model

REPORT = "look report\nwindow 320x240\nscale automatic\ndeltap automatic\ntitle \"One face\"\n"


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", str(path)],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)["streams"][0]


def test_out_makes_an_mp4_of_the_window_size_and_removes_the_frames(tmp_path):
    write_model(tmp_path, "report.conf", REPORT + "aviout on\navi_start 0\navi_end 1\n")
    result = run_capture(tmp_path, "report.conf", "--out", "mode.mp4")
    assert result.returncode == 0, result.stdout + result.stderr
    stream = probe(tmp_path / "mode.mp4")
    assert stream["codec_name"] == "h264"
    assert (stream["width"], stream["height"]) == (320, 240)
    assert int(stream["nb_read_frames"]) == 11
    assert stream["r_frame_rate"] == "12/1"
    assert frames_in(tmp_path) == []
    assert not (tmp_path / "bitmapfilelist.lst").exists()
    assert (tmp_path / "report.conf").exists() and (tmp_path / "before.dxf").exists()
    assert result.stdout.splitlines()[-1] == "quilmar-capture: wrote mode.mp4 (11 frames, 12 frames per second)"


def test_out_gif_takes_the_frame_rate(tmp_path):
    write_model(tmp_path, "report.conf", REPORT + "aviout on\navi_start 0\navi_end 1\n")
    result = run_capture(tmp_path, "report.conf", "--fps", "6", "--out", "mode.gif")
    assert result.returncode == 0, result.stdout + result.stderr
    stream = probe(tmp_path / "mode.gif")
    assert stream["codec_name"] == "gif"
    assert int(stream["nb_read_frames"]) == 6  # six sixths sum to just below 1
    assert stream["r_frame_rate"] == "6/1"


def test_refuses_video_options_it_cannot_honour(tmp_path):
    write_model(tmp_path, "report.conf", REPORT + "aviout on\navi_start 0\navi_end 0.5\n")
    os.mkdir(tmp_path / "folder.mp4")
    cases = [
        (["--out", "mode.avi"], "--out must name an .mp4, .gif, .png, .glb or .html file, not 'mode.avi'"),
        (["--out", "missing/mode.mp4"], "the folder of missing/mode.mp4 does not exist"),
        (["--fps", "0", "--out", "mode.mp4"], "--fps must be a whole number from 1 to 999, not '0'"),
        (["--out"], "--out needs a value"),
        (["--out", "folder.mp4"], "--out names a folder: folder.mp4"),
    ]
    for args, message in cases:
        result = run_capture(tmp_path, "report.conf", *args)
        assert result.returncode == 2, args
        assert result.stderr.splitlines()[0] == "quilmar-capture: " + message
        assert frames_in(tmp_path) == []


@pytest.mark.parametrize("args, message, frames", [
    # Streamed frames never touched the disk: nothing is left but the sentence.
    ([], "the video full/mode.mp4 could not be made (see above)", 0),
    (["--windowed"], "the video full/mode.mp4 could not be made; the frames are kept", 6),
], ids=["streamed", "windowed"])
def test_a_full_disk_under_the_video_is_a_sentence_and_a_failure(tmp_path, args, message, frames):
    write_model(tmp_path, "report.conf", REPORT + "aviout on\navi_start 0\navi_end 0.5\n")
    full = tmp_path / "full"
    full.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(full)], check=True)
    try:
        subprocess.run(["dd", "if=/dev/zero", f"of={full}/filler", "bs=4k", "count=64"], capture_output=True)
        result = run_capture(tmp_path, *args, "report.conf", "--out", "full/mode.mp4")
        left = sorted(p.name for p in full.iterdir())
    finally:
        subprocess.run(["umount", str(full)], check=True)
    assert result.returncode == 1
    assert "quilmar-capture: " + message in result.stderr
    assert left == ["filler"]
    assert len(frames_in(tmp_path)) == frames
    assert (tmp_path / "bitmapfilelist.lst").exists() == (frames > 0)
