# What the install tests share: commands that must succeed, and the package made from the build.
import os
import subprocess

BUILD = os.environ["QUILMAR_BUILD_DIR"]


def run(command, timeout=300, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                            stdin=subprocess.DEVNULL, **kwargs)
    assert result.returncode == 0, f"{command}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}"
    return result


def make_package(folder):
    """The Debian package cpack makes from the build tree, in folder; its path."""
    run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", str(folder)])
    packages = [name for name in os.listdir(folder) if name.endswith(".deb")]
    assert len(packages) == 1, packages
    return os.path.join(folder, packages[0])
