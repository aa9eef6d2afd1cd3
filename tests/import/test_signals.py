# Real signals sent to quilmar_import while its fast readers convert a large pair: TERM, HUP and INT
# end it as an interruption (nothing left behind, the earlier outputs kept, the readers ended);
# after a KILL the readers end with it, and the next run in that folder removes what it left.
import os
import signal
import subprocess
import time

import pytest

from importer import IMPORT

FACES = 500_000
FACE = "0\n3DFACE\n10\n{0}\n20\n0\n30\n0\n11\n{1}\n21\n0\n31\n0\n12\n{1}\n22\n1\n32\n0\n13\n{0}\n23\n1\n33\n0\n"


@pytest.fixture(scope="module")
def large_pair(tmp_path_factory):
    folder = tmp_path_factory.mktemp("large")
    for name, dz in (("before.dxf", 0), ("after.dxf", 1)):
        with open(folder / name, "w") as stream:
            stream.write("0\nSECTION\n2\nENTITIES\n")
            stream.write("".join(FACE.format(k, k + dz + 1) for k in range(FACES)))
            stream.write("0\nENDSEC\n0\nEOF\n")
    return folder / "before.dxf", folder / "after.dxf"


def children(pid):
    """The live processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stream:
                fields = stream.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stream:
            return stream.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start_import(large_pair, folder):
    before, after = large_pair
    for name in ("b.dxf", "a.dxf"):
        (folder / name).write_text("earlier\n")
    process = subprocess.Popen([IMPORT, "--pair", before, after, "b.dxf", "a.dxf"], cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        readers = children(process.pid)
        if len(readers) == 2:
            return process, readers
        assert process.poll() is None, process.communicate()
        time.sleep(0.002)
    process.kill()
    pytest.fail("the fast readers never started")


def wait_until_gone(pids, seconds=10):
    deadline = time.monotonic() + seconds
    while any(alive(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.02)
    return [pid for pid in pids if alive(pid)]


def left_behind(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith(".") or name.endswith(".part"))


@pytest.mark.parametrize("number, status, said", [
    (signal.SIGTERM, 143, "ended by SIGTERM"), (signal.SIGHUP, 129, "ended by SIGHUP"),
    (signal.SIGINT, 130, "interrupted"),
])
def test_a_signal_that_ends_the_import_cleans_up_as_an_interruption(tmp_path, large_pair, number,
                                                                     status, said):
    process, readers = start_import(large_pair, tmp_path)
    process.send_signal(number)
    _out, err = process.communicate(timeout=60)
    assert process.returncode == status, err
    assert err.endswith(f"quilmar_import: {said}\n") and "Traceback" not in err
    assert wait_until_gone(readers) == []
    assert left_behind(tmp_path) == []
    for name in ("b.dxf", "a.dxf"):
        assert (tmp_path / name).read_text() == "earlier\n"


def test_after_a_kill_the_readers_end_and_the_next_run_removes_what_was_left(tmp_path, large_pair):
    process, readers = start_import(large_pair, tmp_path)
    # Stopped readers would never finish by themselves: only their parent's end can end them.
    for reader in readers:
        os.kill(reader, signal.SIGSTOP)
    process.kill()
    process.communicate(timeout=60)
    try:
        assert wait_until_gone(readers) == []
    finally:
        for reader in readers:
            if alive(reader):
                os.kill(reader, signal.SIGKILL)
    left = left_behind(tmp_path)
    assert left and all(name.startswith(".quilmar_import.") for name in left)
    (tmp_path / "one.dxf").write_text("0\nSECTION\n2\nENTITIES\n" + FACE.format(0, 1) + "0\nENDSEC\n0\nEOF\n")
    later = subprocess.run([IMPORT, "one.dxf", "out.dxf"], cwd=tmp_path, capture_output=True,
                           text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert later.returncode == 0, later.stderr
    assert left_behind(tmp_path) == []
    for name in ("b.dxf", "a.dxf"):
        assert (tmp_path / name).read_text() == "earlier\n"


def test_a_later_run_leaves_the_work_folder_of_a_live_run_alone(tmp_path, large_pair):
    process, _readers = start_import(large_pair, tmp_path)
    try:
        (tmp_path / "one.dxf").write_text("0\nSECTION\n2\nENTITIES\n" + FACE.format(0, 1) + "0\nENDSEC\n0\nEOF\n")
        later = subprocess.run([IMPORT, "one.dxf", "out.dxf"], cwd=tmp_path, capture_output=True,
                               text=True, timeout=120, stdin=subprocess.DEVNULL)
        assert later.returncode == 0, later.stderr
    finally:
        _out, err = process.communicate(timeout=120)
    assert process.returncode == 0, err
    assert (tmp_path / "a.dxf").read_text() != "earlier\n"
    assert left_behind(tmp_path) == []
