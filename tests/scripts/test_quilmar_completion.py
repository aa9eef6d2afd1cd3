# The bash completions as installed, in a real bash with bash-completion: found by its loader for
# each program, and what a Tab offers after the words typed so far.
import os
import shlex
import subprocess

import pytest

BUILD = os.environ["QUILMAR_BUILD_DIR"]
LOADER = "/usr/share/bash-completion/bash_completion"
PROGRAMS = ["quilmar", "quilmar_clean", "quilmar_import", "quilmar-capture", "quilmar-video"]
FILES = ["-odd.conf", "after.dxf", "before.dxf", "plate.conf", "sub/"]


@pytest.fixture(scope="module")
def home(tmp_path_factory):
    """A home folder with the programs installed into ~/.local, as the README installs them."""
    home = tmp_path_factory.mktemp("home")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(home / ".local")], check=True,
                   capture_output=True, timeout=300)
    work = home / "work"
    (work / "sub").mkdir(parents=True)
    for name in FILES:
        if not name.endswith("/"):
            (work / name).write_text("")
    return home


def bash(home, script):
    env = {"HOME": str(home), "PATH": f"{home}/.local/bin:/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", f"source {LOADER}\n{script}"],
                            cwd=home / "work", env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def complete(home, line):
    """What Tab offers at the end of line, through the function bash-completion loads for it."""
    words = shlex.split(line) + ([""] if line.endswith(" ") else [])
    script = f"""
        __load_completion {shlex.quote(words[0])} || exit 3
        COMP_LINE={shlex.quote(line)}; COMP_POINT=${{#COMP_LINE}}
        COMP_WORDS=({" ".join(shlex.quote(word) for word in words)}); COMP_CWORD={len(words) - 1}
        read -r _ _ function _ <<<"$(complete -p {shlex.quote(words[0])})"
        "$function" {shlex.quote(words[0])} "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
        printf '%s\\n' "${{COMPREPLY[@]}}"
    """
    return sorted(filter(None, bash(home, script).splitlines()))


def test_each_program_s_completion_is_installed_where_bash_completion_looks(home):
    for program in PROGRAMS:
        assert (home / ".local/share/bash-completion/completions" / program).is_file(), program
        shown = bash(home, f"__load_completion {program} && complete -p {program}")
        assert shown.strip().endswith(f" {program}"), program


# Folders come back without their slash; bash adds it because the reply is marked as file names.
EVERY_FILE = ["-odd.conf", "after.dxf", "before.dxf", "plate.conf", "sub"]


@pytest.mark.parametrize("line, offered", [
    # The options each program's --help names, single-dash ones too, and only those.
    ("quilmar --p", ["--print-settings"]),
    ("quilmar -", ["--check-offscreen", "--export", "--fps", "--frames-to", "--help", "--no-window",
                   "--offscreen", "--print-settings", "--states-memory", "--version", "-display", "-geometry"]),
    ("quilmar_clean -", ["--help", "--version", "-h"]),
    ("quilmar-video --", ["--from-stdin", "--help", "--version"]),
    ("quilmar-capture --", ["--columns", "--fps", "--help", "--out", "--sheet", "--size", "--version",
                            "--windowed"]),
    ("quilmar_import --s", ["--settings", "--step"]),
    ("quilmar_import --l", ["--layer", "--library", "--list"]),
    # Arguments are files, except for a program that takes none.
    ("quilmar ", EVERY_FILE),
    ("quilmar p", ["plate.conf"]),
    ("quilmar-capture ", EVERY_FILE),
    ("quilmar_clean ", []),
    # A file value gets files; a number, a name, a size or a display gets nothing to pick from.
    ("quilmar --print-settings ", EVERY_FILE),
    ("quilmar --export ", EVERY_FILE),
    ("quilmar_import --settings ", EVERY_FILE),
    ("quilmar_import --settings=pl", ["plate.conf"]),
    ("quilmar-capture --out ", EVERY_FILE),
    ("quilmar_import --layer ", []),
    ("quilmar_import --mode ", []),
    ("quilmar-capture --fps ", []),
    ("quilmar -geometry ", []),
    ("quilmar s.conf --states-memory ", []),
    ("quilmar -display ", []),
    # After -- a word that starts with a dash is a file name.
    ("quilmar-capture -- -", ["-odd.conf"]),
])
def test_tab_offers_what_the_program_takes(home, line, offered):
    assert complete(home, line) == offered
