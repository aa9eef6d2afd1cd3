# The install rules as real commands: cmake --install into a temporary prefix, the manual pages
# rendered by man, and the Debian package that cpack makes from the build tree.
import os
import re

from build_tree import BUILD, make_package, run
PROGRAMS = ["quilmar", "quilmar_clean", "quilmar_import", "quilmar-video", "quilmar-capture"]



def test_installs_programs_scripts_and_manual_pages(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", str(prefix)])
    # Only the five programs go on the PATH; the importer's fast reader is its own business.
    assert sorted(os.listdir(prefix / "bin")) == sorted(PROGRAMS)
    assert os.access(prefix / "libexec/quilmar/quilmar_import_fast", os.X_OK)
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
    package = make_package(tmp_path / "package")
    control = run(["dpkg-deb", "-f", package]).stdout
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", control, re.M))
    assert fields["Package"] == "quilmar"
    depends = [item.strip() for item in fields["Depends"].split(",")]
    # What the programs need beyond their libraries: the font, the importer's modules, the
    # scripts' commands, the EGL that libepoxy loads for offscreen frames; all of them, none only
    # recommended.
    for needed in ["libglut3.12 | freeglut3", "libglu1-mesa", "libgl1", "libegl1", "libegl-mesa0", "python3", "python3-ezdxf",
                   "python3-numpy", "python3-meshio", "python3-netcdf4", "python3-h5py",
                   "fonts-dejavu-core", "ffmpeg", "xvfb", "mawk | awk"]:
        assert needed in depends, needed
    # quilmar-capture ends a windowed viewer by its process, not through the window system.
    assert "xdotool" not in depends
    assert "Recommends" not in fields
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", fields["Maintainer"]), fields["Maintainer"]
    contents = run(["dpkg-deb", "-c", package]).stdout
    on_path = re.findall(r" \./usr/bin/(\S+)$", contents, re.M)
    assert sorted(on_path) == sorted(PROGRAMS)
    for program in PROGRAMS:
        assert re.search(rf" \./usr/bin/{re.escape(program)}$", contents, re.M), program
        assert f"./usr/share/man/man1/{program}.1.gz" in contents, program
        assert f"./usr/share/bash-completion/completions/{program}" in contents, program
    run(["dpkg-deb", "-x", package, str(tmp_path / "files")])
    text = (tmp_path / "files/usr/share/doc/quilmar/copyright").read_text()
    assert text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    assert "\nFiles: *\n" in text and "\nLicense: Expat\n" in text
    # The licence's text is LICENSE's, each line indented and blank lines as " .".
    licence = open(os.path.join(os.environ["QUILMAR_SOURCE_DIR"], "LICENSE")).read()
    for line in licence.splitlines()[2:]:
        assert (f" {line}\n" if line else " .\n") in text, line
