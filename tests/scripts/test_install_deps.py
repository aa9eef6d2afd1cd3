# scripts/install-deps.sh while another process holds the package manager's lock, as apt-get
# does (a POSIX record lock on dpkg's frontend lock file). Nothing is installed: the packages are
# there already, so the script only waits, looks and ends; the lock is held for seconds only.
import os
import subprocess
import sys
import time

import pytest

SCRIPT = os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "scripts", "install-deps.sh")
LOCK = "/var/lib/dpkg/lock-frontend"

HOLDER = """
import fcntl, sys, time
lock = open(sys.argv[1], "r+")
try:
    fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    print("busy", flush=True)
    sys.exit(0)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
"""


@pytest.fixture
def hold_lock():
    holders = []

    def hold(seconds):
        if os.geteuid() != 0 or not os.path.exists(LOCK):
            pytest.skip("needs root and dpkg's lock file")
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, LOCK, str(seconds)],
                                  stdout=subprocess.PIPE, text=True)
        holders.append(holder)
        if holder.stdout.readline().strip() != "held":
            pytest.skip("a package manager is at work on this machine")
        return holder

    yield hold
    for holder in holders:
        holder.kill()
        holder.wait()


def run_script(wait=None):
    env = dict(os.environ)
    if wait is not None:
        env["QUILMAR_DEPS_LOCK_WAIT"] = str(wait)
    started = time.monotonic()
    result = subprocess.run(["bash", SCRIPT], capture_output=True, text=True, timeout=120,
                            stdin=subprocess.DEVNULL, env=env)
    return result, time.monotonic() - started


def test_waits_for_a_busy_package_manager_then_goes_on(hold_lock):
    holder = hold_lock(2)
    result, took = run_script()
    assert result.returncode == 0, result.stderr
    assert result.stderr.startswith(
        f"install-deps: waiting for the package manager: {LOCK} is held by process {holder.pid}"
        " (python3); waiting up to 600 seconds\n"), result.stderr
    assert took >= 1.5
    assert holder.wait(timeout=10) == 0


def test_gives_up_after_the_bounded_wait(hold_lock):
    holder = hold_lock(30)
    result, took = run_script(wait=1)
    assert result.returncode == 1
    assert result.stderr.endswith(
        f"install-deps: {LOCK} is still held by process {holder.pid} after 1 seconds;"
        " try again when it has finished\n"), result.stderr
    assert took < 20
