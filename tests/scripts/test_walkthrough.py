# The README's walk-through as typed, in a fresh copy of the sources with a home folder of its
# own: the commands of its sh blocks run one after another, as a user with a login shell runs
# them, where no display is set.
import os
import re
import shutil
import subprocess

SOURCE = os.environ["QUILMAR_SOURCE_DIR"]


def fresh_copy(target):
    """Copies the files git knows of (committed or not yet), as a clone would hold them."""
    names = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=SOURCE, capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, (name.decode() for name in names)):
        source = os.path.join(SOURCE, name)
        if os.path.isfile(source):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy2(source, os.path.join(target, name))


def test_readme_walk_through_runs_as_typed(tmp_path):
    clone = tmp_path / "quilmar"
    home = tmp_path / "home"
    home.mkdir()
    fresh_copy(clone)
    readme = (clone / "README.md").read_text()
    # The first command of the README's opening block builds and shows the example; the blocks
    # marked sh then install the programs and walk from the example to a video.
    first = re.search(r"\A# quilmar\n\n```\n([^\n]*)\n", readme).group(1)
    blocks = re.findall(r"^```sh\n(.*?)^```", readme, re.S | re.M)
    assert first.startswith("bash scripts/run-example.sh") and len(blocks) >= 2
    # A login shell puts ~/.local/bin on the PATH once it exists (Debian's ~/.profile).
    script = ("set -euo pipefail\n" + first + "\n" + blocks[0] + 'PATH="$HOME/.local/bin:$PATH"\n'
              + "".join(blocks[1:]))
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "MANPATH", "QUILMAR")}
    env["HOME"] = str(home)
    result = subprocess.run(["bash", "-c", script], cwd=clone, env=env, capture_output=True,
                            text=True, timeout=1500, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    walk = clone / "walk"
    assert (walk / "swing.mp4").stat().st_size > 0
    assert not any(name.endswith("screenshot.bmp") for name in os.listdir(walk))
    for program in ["quilmar", "quilmar_clean", "quilmar_import", "quilmar-capture", "quilmar-video"]:
        assert (home / ".local" / "bin" / program).is_file(), program
        env_path = dict(env, PATH=f"{home}/.local/bin:{env['PATH']}")
        found = subprocess.run(["man", "-w", program], env=env_path, capture_output=True, text=True)
        assert found.stdout.strip() == f"{home}/.local/share/man/man1/{program}.1.gz", found.stderr
