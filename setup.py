# The importer's version comes from the project's one version source, the project() line of
# CMakeLists.txt, and goes into the built package as CMake writes it into the build tree.
import os
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as stream:
        found = re.search(r"^project\(quilmar VERSION ([0-9][0-9.]*)", stream.read(), re.M)
    if found is None:
        raise SystemExit("setup.py: no project(quilmar VERSION ...) line in CMakeLists.txt")
    return found.group(1)


class BuildWithVersion(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "quilmar_import", "_version.py")
        with open(target, "w", encoding="utf-8") as stream:
            stream.write(f'# The project\'s version, written by setup.py.\nVERSION = "{project_version()}"\n')


setup(version=project_version(), cmdclass={"build_py": BuildWithVersion})
