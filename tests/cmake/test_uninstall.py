# The uninstall target against real installs: it removes what the last cmake --install of the
# build put in place, also after a package was made in between, and nothing that was there before.
import os
import subprocess

import pytest

from build_tree import BUILD, make_package, run

SOURCE = os.environ["QUILMAR_SOURCE_DIR"]
# Files of others where the install puts its own, one inside the project's own data folder.
THEIRS = ["bin/other-tool", "share/man/man1/other.1.gz", "share/quilmar/notes.txt",
          "share/bash-completion/completions/other", "share/doc/other/copyright"]


def files(top):
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, _folders, names in os.walk(top) for name in names)


def uninstall():
    return run(["cmake", "--build", BUILD, "--target", "uninstall"])


@pytest.mark.parametrize("destdir", [False, True], ids=["prefix", "destdir"])
def test_uninstall_removes_what_the_install_put_there_and_nothing_else(tmp_path, destdir):
    # A staged install (DESTDIR, prefix /usr) lands below DESTDIR and is removed from there.
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = str(tmp_path / "stage")
        prefix, top = "/usr", tmp_path / "stage" / "usr"
    else:
        prefix = top = tmp_path / "prefix"
    for name in THEIRS:
        (top / name).parent.mkdir(parents=True, exist_ok=True)
        (top / name).write_text("not quilmar's\n")
    before = files(top)
    run(["cmake", "--install", BUILD, "--prefix", str(prefix)], env=env)
    # The importer run from the install leaves byte code beside its modules.
    python_env = {key: value for key, value in env.items() if key != "PYTHONDONTWRITEBYTECODE"}
    run([str(top / "bin" / "quilmar_import"), "--version"], env=python_env)
    assert list((top / "share/quilmar/python").rglob("*.pyc"))
    # cpack installs into its own staging folder; the uninstall still knows the real install.
    make_package(tmp_path / "package")
    removed = uninstall().stdout
    for name in THEIRS:
        assert (top / name).read_text() == "not quilmar's\n", name
    assert files(top) == before
    # The project's own folders go once empty; shared ones (bin, libexec, share/man/man1) stay.
    for own in ["share/quilmar/python", "libexec/quilmar", "share/doc/quilmar"]:
        assert not (top / own).exists(), own
    assert (top / "bin").is_dir()
    assert "Removed" in removed and str(top / "bin" / "quilmar") in removed
    again = uninstall().stdout
    assert "Uninstalled 0 files" in again


def test_uninstall_keeps_a_folder_that_took_an_installed_file_s_place(tmp_path):
    prefix = tmp_path / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", str(prefix)])
    (prefix / "bin" / "quilmar-video").unlink()
    (prefix / "bin" / "quilmar-video").mkdir()
    (prefix / "bin" / "quilmar-video" / "kept").write_text("mine\n")
    result = uninstall()
    assert (prefix / "bin" / "quilmar-video" / "kept").read_text() == "mine\n"
    assert "Kept " + str(prefix / "bin" / "quilmar-video") + ":" in " ".join(result.stderr.split())
    assert sorted(os.listdir(prefix / "bin")) == ["quilmar-video"]


def test_uninstall_without_an_install_list_says_so_and_fails(tmp_path):
    missing = tmp_path / "installed.txt"
    result = subprocess.run(["cmake", f"-DLIST={missing}", "-DOWN_FOLDERS=share/quilmar", "-P",
                             os.path.join(SOURCE, "cmake", "uninstall.cmake")],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert f"Nothing to uninstall: {missing} is missing" in " ".join(result.stderr.split())
