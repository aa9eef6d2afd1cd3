# quilmar-video as a real program: BMP frames and a capture list made here become a video that
# ffprobe then measures.
import json
import os
import re
import signal
import struct
import subprocess
import time

import pytest

VIDEO = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "quilmar-video")


def write_bmp(path, width, height, colour):
    """A 24-bit BMP as the viewer writes it: 54-byte header, bottom-up rows padded to 4 bytes."""
    row = bytes(colour) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + pixels)


def write_frames(directory, names, width=33, height=21):
    for k, name in enumerate(names):
        write_bmp(directory / name, width, height, (40 * k % 256, 120, 200))
    (directory / "bitmapfilelist.lst").write_bytes("".join(f"{name}\n" for name in names).encode())


def run_video(directory, *args, env=None):
    return subprocess.run(["bash", VIDEO, *args], cwd=directory, capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL, env=env)


def probe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                             "-show_entries",
                             "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames",
                             "-of", "json", str(path)],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)["streams"][0]


def frame_means(path):
    """The mean grey level of every decoded frame, in order."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", str(path), "-f", "rawvideo",
                             "-pix_fmt", "gray", "-"], capture_output=True, timeout=60)
    assert result.returncode == 0, result.stderr
    info = probe(path)
    size = info["width"] * info["height"]
    data = result.stdout
    return [sum(data[k:k + size]) / size for k in range(0, len(data), size)]


NAMES = [f"{k:05d}screenshot.bmp" for k in range(5)]


def test_makes_an_mp4_at_twelve_frames_per_second_padded_to_even_size(tmp_path):
    write_frames(tmp_path, NAMES)
    result = run_video(tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "quilmar-video: wrote quilmar.mp4 (5 frames at 12 per second)\n"
    assert probe(tmp_path / "quilmar.mp4") == {
        "codec_name": "h264", "pix_fmt": "yuv420p", "width": 34, "height": 22,
        "r_frame_rate": "12/1", "nb_read_frames": "5"}
    assert [name for name in os.listdir(tmp_path) if name.endswith(".part")] == []


def test_makes_an_animated_gif_when_the_name_ends_in_gif(tmp_path):
    write_frames(tmp_path, NAMES)
    result = run_video(tmp_path, "swing.gif")
    assert result.returncode == 0, result.stderr
    info = probe(tmp_path / "swing.gif")
    assert (info["codec_name"], info["width"], info["height"], info["nb_read_frames"]) == \
        ("gif", 33, 21, "5")


def test_uses_only_listed_frames_in_listed_order_with_awkward_names(tmp_path):
    names = ["b frame.bmp", "it's here.bmp", 'say "cheese".bmp', "sub/a\\b.bmp"]
    (tmp_path / "sub").mkdir()
    for name, grey in zip(names, [30, 90, 150, 210]):
        write_bmp(tmp_path / name, 16, 16, (grey, grey, grey))
    write_bmp(tmp_path / "00000screenshot.bmp", 16, 16, (255, 255, 255))
    (tmp_path / "bitmapfilelist.lst").write_text("".join(f"{name}\n" for name in names))
    result = run_video(tmp_path, "out.mp4")
    assert result.returncode == 0, result.stderr
    means = frame_means(tmp_path / "out.mp4")
    assert len(means) == 4
    for got, want in zip(means, [30, 90, 150, 210]):
        assert abs(got - want) < 12


def test_replaces_an_existing_video(tmp_path):
    write_frames(tmp_path, NAMES)
    (tmp_path / "quilmar.mp4").write_text("old")
    assert run_video(tmp_path).returncode == 0
    assert probe(tmp_path / "quilmar.mp4")["nb_read_frames"] == "5"


@pytest.mark.parametrize("list_content, frames, message", [
    (None, [], "quilmar-video: no bitmapfilelist.lst in {dir}; run quilmar with 'aviout on' here first\n"),
    (b"", [], "quilmar-video: bitmapfilelist.lst lists no frames; set aviout on and a capture window"
              " (avi_start < avi_end) in the settings\n"),
    (b"00000screenshot.bmp\n00001screenshot.bmp\n", ["00000screenshot.bmp"],
     "quilmar-video: frame '00001screenshot.bmp' listed in bitmapfilelist.lst is missing\n"),
])
def test_refuses_a_missing_or_empty_list(tmp_path, list_content, frames, message):
    for name in frames:
        write_bmp(tmp_path / name, 8, 8, (0, 0, 0))
    if list_content is not None:
        (tmp_path / "bitmapfilelist.lst").write_bytes(list_content)
    result = run_video(tmp_path)
    assert result.returncode == 1
    assert result.stderr == message.format(dir=tmp_path)
    assert not (tmp_path / "quilmar.mp4").exists()


def test_says_so_when_ffmpeg_is_missing(tmp_path):
    tools = tmp_path / "tools"
    tools.mkdir()
    for folder in ["/usr/bin", "/bin"]:
        for name in os.listdir(folder):
            if name not in ("ffmpeg", "ffprobe") and not (tools / name).exists():
                os.symlink(os.path.join(folder, name), tools / name)
    work = tmp_path / "work"
    work.mkdir()
    write_frames(work, NAMES)
    result = run_video(work, env={"PATH": str(tools), "HOME": str(tmp_path)})
    assert result.returncode == 1
    assert result.stderr == "quilmar-video: ffmpeg is not installed (Debian package ffmpeg)\n"


def test_help_and_usage_errors(tmp_path):
    result = run_video(tmp_path, "--help")
    assert result.returncode == 0 and result.stdout.startswith("usage: quilmar-video [--from-stdin N] [--] [OUT]\n")
    for args in (["--fast"], ["a.mp4", "b.mp4"], ["--from-stdin"], ["--from-stdin", "0"], ["--from-stdin", "x"]):
        result = run_video(tmp_path, *args)
        assert result.returncode == 2
        assert result.stderr.endswith("Try 'quilmar-video --help' for more information.\n")


def test_double_dash_ends_the_options_and_a_leading_dash_names_a_file(tmp_path):
    write_frames(tmp_path, NAMES)
    for args, name in ((["--", "-lead.mp4"], "-lead.mp4"), (["--", "--help.gif"], "--help.gif")):
        result = run_video(tmp_path, *args)
        assert result.returncode == 0, result.stderr
        assert probe(tmp_path / name)["nb_read_frames"] == "5"
    assert sorted(p.name for p in tmp_path.iterdir() if not p.name.endswith(".bmp")) == [
        "--help.gif", "-lead.mp4", "bitmapfilelist.lst"]


def test_version_is_the_projects(tmp_path):
    cmake_lists = open(os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "CMakeLists.txt")).read()
    version = re.search(r"^project\(quilmar VERSION ([0-9.]+)", cmake_lists, re.M).group(1)
    result = run_video(tmp_path, "--version")
    assert (result.returncode, result.stdout) == (0, f"quilmar-video {version}\n")


def cut_short(path):
    path.write_bytes(path.read_bytes()[:-7])


def not_a_bmp(path):
    path.write_bytes(b"GIF89a" + path.read_bytes()[6:])


def thirty_two_bits(path):
    data = bytearray(path.read_bytes())
    data[28] = 32
    path.write_bytes(bytes(data))


def other_size(path):
    write_bmp(path, 34, 21, (1, 2, 3))


@pytest.mark.parametrize("spoil, reason", [
    (cut_short, "broken: 2147 bytes, where its 33x21 header needs 2154"),
    (not_a_bmp, "broken: not a BMP file"),
    (thirty_two_bits, "broken: not a 24-bit uncompressed BMP file"),
    (other_size, "34x21, the first frame is 33x21"),
], ids=["cut short", "not a BMP", "32 bits", "another size"])
def test_refuses_a_listed_frame_that_is_not_a_whole_frame_of_the_run(tmp_path, spoil, reason):
    write_frames(tmp_path, NAMES)
    spoil(tmp_path / NAMES[3])
    result = run_video(tmp_path)
    assert result.returncode == 1
    assert result.stderr == f"quilmar-video: frame '{NAMES[3]}' listed in bitmapfilelist.lst is {reason}\n"
    assert sorted(os.listdir(tmp_path)) == sorted(NAMES + ["bitmapfilelist.lst"])


def test_refuses_an_output_that_is_the_list_or_a_listed_frame(tmp_path):
    write_frames(tmp_path, NAMES)
    os.symlink(NAMES[2], tmp_path / "link.mp4")
    before = {name: (tmp_path / name).read_bytes() for name in NAMES + ["bitmapfilelist.lst"]}
    for out, what in [("bitmapfilelist.lst", "the frame list bitmapfilelist.lst"),
                      (f"./{NAMES[1]}", f"the listed frame '{NAMES[1]}'"),
                      ("link.mp4", f"the listed frame '{NAMES[2]}'")]:
        result = run_video(tmp_path, out)
        assert result.returncode == 1, out
        assert result.stderr == f"quilmar-video: the output {out} is {what}; choose another name\n"
    assert {name: (tmp_path / name).read_bytes() for name in before} == before


def test_refuses_an_output_that_is_a_directory(tmp_path):
    write_frames(tmp_path, NAMES)
    (tmp_path / "clips.mp4").mkdir()
    result = run_video(tmp_path, "clips.mp4")
    assert result.returncode == 1
    assert result.stderr == "quilmar-video: the output clips.mp4 is a directory; name the video file\n"
    assert os.listdir(tmp_path / "clips.mp4") == []


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open(f"/proc/{entry}/stat").read()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def command_of(pid):
    try:
        return open(f"/proc/{pid}/comm").read().strip()
    except OSError:
        return ""


@pytest.mark.parametrize("sig, status", [(signal.SIGTERM, 143), (signal.SIGHUP, 129),
                                         (signal.SIGINT, 130)], ids=["TERM", "HUP", "INT"])
def test_stopping_it_stops_the_encoder_and_leaves_no_video(tmp_path, sig, status):
    # Noise is slow to encode: forty such frames keep ffmpeg busy for a while.
    names = [f"{k:05d}screenshot.bmp" for k in range(40)]
    for name in names:
        row = os.urandom(640 * 3)
        header = b"BM" + struct.pack("<IHHI", 54 + len(row) * 480, 0, 0, 54)
        header += struct.pack("<IiiHHIIiiII", 40, 640, 480, 1, 24, 0, 0, 0, 0, 0, 0)
        (tmp_path / name).write_bytes(header + b"".join(os.urandom(640 * 3) for _ in range(480)))
    (tmp_path / "bitmapfilelist.lst").write_text("".join(f"{n}\n" for n in names))
    script = subprocess.Popen(["bash", VIDEO], cwd=tmp_path, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    encoder = None
    deadline = time.monotonic() + 60
    while encoder is None and time.monotonic() < deadline and script.poll() is None:
        encoder = next((p for p in children_of(script.pid) if command_of(p) == "ffmpeg"), None)
        time.sleep(0.01)
    assert encoder is not None, "ffmpeg never ran"
    script.send_signal(sig)
    assert script.wait(timeout=30) == status
    deadline = time.monotonic() + 10
    while command_of(encoder) == "ffmpeg" and time.monotonic() < deadline:
        time.sleep(0.05)
    assert command_of(encoder) != "ffmpeg", "ffmpeg still runs"
    assert not (tmp_path / "quilmar.mp4").exists()
    assert [name for name in os.listdir(tmp_path) if name.endswith(".part")] == []


@pytest.mark.parametrize("out", ["still.mp4", "still.gif"])
def test_frames_that_do_not_change_are_all_encoded(tmp_path, out):
    # A model that does not move gives equal frames; the frame count check must keep them all.
    for name in NAMES:
        write_bmp(tmp_path / name, 33, 21, (40, 120, 200))
    (tmp_path / "bitmapfilelist.lst").write_text("".join(f"{name}\n" for name in NAMES))
    result = run_video(tmp_path, out)
    assert result.returncode == 0, result.stderr
    assert probe(tmp_path / out)["nb_read_frames"] == "5"


@pytest.mark.parametrize("out", ["short.mp4", "short.gif"])
def test_frames_short_of_those_announced_leave_no_video(tmp_path, out):
    write_frames(tmp_path, NAMES[:3])
    stream = b"".join((tmp_path / name).read_bytes() for name in NAMES[:3])
    result = subprocess.run(["bash", VIDEO, "--from-stdin", "5", out], cwd=tmp_path, input=stream,
                            capture_output=True, timeout=120)
    assert result.returncode == 1
    assert result.stderr.decode() == (f"quilmar-video: ffmpeg wrote 3 frames of the 5 due on standard input; "
                                      f"{out} is not written\n")
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(NAMES[:3] + ["bitmapfilelist.lst"])
