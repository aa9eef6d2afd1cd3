# The install rules as real commands: cmake --install into a temporary prefix, the manual pages
# rendered by man, and the Debian package that cpack makes from the build tree.
import os
import re
import subprocess

BUILD = os.environ["QUILMAR_BUILD_DIR"]
PROGRAMS = ["quilmar", "quilmar_clean", "quilmar_import", "quilmar-video", "quilmar-capture"]


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=240,
                            stdin=subprocess.DEVNULL, **kwargs)
    assert result.returncode == 0, f"{command}: {result.stdout}{result.stderr}"
    return result


def test_installs_programs_scripts_and_manual_pages(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", str(prefix)])
    for program in PROGRAMS:
        path = prefix / "bin" / program
        assert path.is_file() and os.access(path, os.X_OK), program
        page = prefix / "share" / "man" / "man1" / f"{program}.1.gz"
        assert page.is_file(), page
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        shown = run(["man", "--warnings", "-l", str(page)], env=env)
        assert shown.stderr == "", program
        assert re.search(rf"^NAME\n\s+{re.escape(program)}\s+-\s", shown.stdout, re.M), program
        assert "EXIT STATUS" in shown.stdout, program
    for program in ["quilmar_import", "quilmar-video", "quilmar-capture"]:
        helped = run([str(prefix / "bin" / program), "--help"])
        assert helped.stdout.startswith(f"usage: {program} "), program
    cache = open(os.path.join(BUILD, "CMakeCache.txt")).read()
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)
    for program in ["quilmar", "quilmar_clean", "quilmar-video", "quilmar-capture"]:
        shown = run([str(prefix / "bin" / program), "--version"], cwd=tmp_path)
        assert shown.stdout == f"{program} {version}\n", program
        helped = run([str(prefix / "bin" / program), "--help"], cwd=tmp_path)
        assert helped.stdout.startswith(f"usage: {program}"), program
    assert sorted(os.listdir(tmp_path)) == ["prefix"], "asking for help or the version wrote a file"


def test_debian_package_declares_its_dependencies(tmp_path):
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
         "-B", str(tmp_path)])
    packages = [name for name in os.listdir(tmp_path) if name.endswith(".deb")]
    assert len(packages) == 1
    package = str(tmp_path / packages[0])
    control = run(["dpkg-deb", "-f", package]).stdout
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", control, re.M))
    assert fields["Package"] == "quilmar"
    depends = [item.strip() for item in fields["Depends"].split(",")]
    for needed in ["libglut3.12 | freeglut3", "libglu1-mesa", "libgl1", "python3", "python3-ezdxf"]:
        assert needed in depends, needed
    assert [item.strip() for item in fields["Recommends"].split(",")] == ["ffmpeg", "xvfb", "xdotool",
                                                                            "python3-meshio"]
    contents = run(["dpkg-deb", "-c", package]).stdout
    for program in PROGRAMS:
        assert re.search(rf" \./usr/bin/{re.escape(program)}$", contents, re.M), program
        assert f"./usr/share/man/man1/{program}.1.gz" in contents, program
