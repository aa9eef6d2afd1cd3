# The importer as a distribution takes it: pip installs the package from the source tree into a
# virtual environment, offline, and cmake --install lays out the program, the package and the
# internal fast reader so that the installed program finds both.
import os
import re
import shutil
import subprocess

from importer import DATA, run_import

SOURCE = os.environ["QUILMAR_SOURCE_DIR"]
BUILD = os.environ["QUILMAR_BUILD_DIR"]


def project_version():
    cache = open(os.path.join(BUILD, "CMakeCache.txt")).read()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


def run(command, **kwargs):
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                            timeout=240, stdin=subprocess.DEVNULL, **kwargs)
    assert result.returncode == 0, f"{command}: {result.stdout}{result.stderr}"
    return result


def usual_conversion(tmp_path):
    """The build tree's output of the committed polyface drawing, to compare with."""
    usual = tmp_path / "usual"
    usual.mkdir()
    result = run_import(os.path.join(DATA, "polyface.dxf"), "out.dxf", cwd=usual)
    assert result.returncode == 0, result.stderr
    return (usual / "out.dxf").read_bytes()


def test_pip_installs_the_package_offline_into_a_virtual_environment(tmp_path):
    # A copy of what pip needs, so that its build files stay out of the source tree.
    tree = tmp_path / "tree"
    (tree / "import").mkdir(parents=True)
    for name in ("pyproject.toml", "setup.py", "CMakeLists.txt", "README.md"):
        shutil.copy2(os.path.join(SOURCE, name), tree / name)
    shutil.copytree(os.path.join(SOURCE, "import", "quilmar_import"), tree / "import" / "quilmar_import",
                    ignore=shutil.ignore_patterns("__pycache__"))
    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", "--without-pip", venv])
    python = venv / "bin" / "python"
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         tree])
    version = f"quilmar_import {project_version()}\n"
    assert run([venv / "bin" / "quilmar_import", "--version"], cwd=tmp_path).stdout == version
    assert run([python, "-m", "quilmar_import", "--version"], cwd=tmp_path).stdout == version
    # The installed package is the one that runs, not the source tree's.
    where = run([python, "-c", "import quilmar_import; print(quilmar_import.__file__)"],
                cwd=tmp_path).stdout
    assert where.startswith(str(venv))
    converted = run([python, "-m", "quilmar_import", os.path.join(DATA, "polyface.dxf"), "out.dxf"],
                    cwd=tmp_path)
    assert converted.stdout.startswith("out.dxf: ")
    assert (tmp_path / "out.dxf").read_bytes() == usual_conversion(tmp_path)


def test_the_installed_program_finds_its_package_and_its_internal_fast_reader(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", prefix])
    program = prefix / "bin" / "quilmar_import"
    assert not (prefix / "bin" / "quilmar_import_fast").exists()
    assert os.access(prefix / "libexec" / "quilmar" / "quilmar_import_fast", os.X_OK)
    assert (prefix / "share" / "quilmar" / "python" / "quilmar_import" / "cli.py").is_file()
    assert run([program, "--version"], cwd=tmp_path).stdout == f"quilmar_import {project_version()}\n"
    # With the DXF library unloadable, only the fast reader can convert the drawing.
    blocked = tmp_path / "blocked"
    blocked.mkdir()
    (blocked / "ezdxf.py").write_text("raise ImportError('blocked by the test')\n")
    env = dict(os.environ, PYTHONPATH=str(blocked))
    work = tmp_path / "work"
    work.mkdir()
    converted = run([program, os.path.join(DATA, "polyface.dxf"), "out.dxf"], cwd=work, env=env)
    assert converted.stdout.startswith("out.dxf: ")
    assert (work / "out.dxf").read_bytes() == usual_conversion(tmp_path)
    # The same program without the fast reader says it needs the library.
    os.remove(prefix / "libexec" / "quilmar" / "quilmar_import_fast")
    alone = subprocess.run([program, os.path.join(DATA, "polyface.dxf"), "out.dxf"], cwd=work,
                           env=env, capture_output=True, text=True, timeout=120)
    assert alone.returncode == 1 and "the DXF library ezdxf" in alone.stderr
