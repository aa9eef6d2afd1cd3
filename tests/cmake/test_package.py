# The Debian package on a clean system: debootstrap makes a minimal Debian of the host's release
# from the host's own Debian mirror, apt installs the package that cpack makes there with what it
# depends on and nothing merely recommended, and the README's walk-through, the report look and
# solver results in the formats that need more Python modules then run inside it, with neither
# network nor display.
import os
import re
import shutil
import textwrap

import meshio
import numpy
import pytest

from build_tree import make_package, run

SOURCE = os.environ["QUILMAR_SOURCE_DIR"]
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"



def codename():
    with open("/etc/os-release") as release:
        return re.search(r"^VERSION_CODENAME=(\S+)$", release.read(), re.M).group(1)


def debian_sources():
    """The host's sources of Debian's own archive as deb822 stanzas, for the chroot's apt."""
    stanzas = []
    folder = "/etc/apt/sources.list.d"
    names = ["/etc/apt/sources.list"] + sorted(os.path.join(folder, name) for name in os.listdir(folder))
    for name in names:
        if not os.path.isfile(name):
            continue
        text = open(name).read()
        if name.endswith(".sources"):
            for stanza in re.split(r"\n\s*\n", text):
                fields = dict(re.findall(r"^([A-Za-z-]+):\s*(.*)$", stanza, re.M))
                if fields.get("Signed-By") == KEYRING and fields.get("Enabled", "yes") == "yes":
                    stanzas.append(fields)
        elif name.endswith(".list"):
            for uri, suite, components in re.findall(
                    r"^deb\s+(?:\[[^]]*\]\s+)?(\S*debian\S*)\s+(\S+)\s+(.+)$", text, re.M):
                stanzas.append({"Types": "deb", "URIs": uri, "Suites": suite,
                                "Components": components, "Signed-By": KEYRING})
    return stanzas


@pytest.fixture
def clean_system(tmp_path):
    for tool in ["debootstrap", "unshare", "chroot"]:
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    if os.geteuid() != 0:
        pytest.skip("a chroot needs root")
    suite = codename()
    sources = debian_sources()
    mirrors = [s["URIs"].split()[0] for s in sources if suite in s.get("Suites", "").split()]
    assert mirrors, "no source of Debian's archive for " + suite + " in /etc/apt"
    root = tmp_path / "root"
    try:
        run(["debootstrap", "--variant=minbase", suite, str(root), mirrors[0]], timeout=900)
        shutil.copy("/etc/resolv.conf", root / "etc" / "resolv.conf")
        (root / "etc/apt/sources.list").unlink(missing_ok=True)
        (root / "etc/apt/sources.list.d/host.sources").write_text(
            "\n".join("".join(f"{key}: {value}\n" for key, value in s.items()) for s in sources))
        yield root
    finally:
        shutil.rmtree(root, ignore_errors=True)


def write_results(folder):
    """One moved hexahedron as XDMF (h5py) and Exodus II (netCDF4) results."""
    points = numpy.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0],
                          [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]], dtype=float)
    mesh = meshio.Mesh(points, [("hexahedron", numpy.arange(8).reshape(1, 8))],
                       point_data={"U": 0.1 * points})
    for name in ["one.xdmf", "one.exo"]:
        meshio.write(folder / name, mesh)


def test_package_installs_on_a_clean_system_and_the_walk_through_runs(clean_system, tmp_path):
    root = clean_system
    built = make_package(tmp_path / "package")
    package = os.path.basename(built)
    shutil.copy(built, root / "tmp" / package)
    apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    run(["chroot", str(root), "apt-get", "update"], env=apt_env)
    run(["chroot", str(root), "apt-get", "install", "-y", "--no-install-recommends",
         f"/tmp/{package}"], timeout=1200, env=apt_env)

    work = root / "root" / "quilmar"
    work.mkdir()
    shutil.copytree(os.path.join(SOURCE, "examples"), work / "examples")
    readme = open(os.path.join(SOURCE, "README.md")).read()
    # The first block installs from the build tree, which the package does instead.
    blocks = re.findall(r"^```sh\n(.*?)^```", readme, re.S | re.M)[1:]
    assert blocks
    (work / "results").mkdir()
    write_results(work / "results")
    script = "set -euo pipefail\ncd /root/quilmar\n" + "".join(blocks) + textwrap.dedent("""\
        cd /root/quilmar/examples
        sed 's/^aviout .*/aviout on/' plate-report.conf > report-captured.conf
        quilmar-capture report-captured.conf
        cd /root/quilmar/results
        quilmar_import --list one.xdmf
        quilmar_import --list one.exo
        """)
    env = {"HOME": "/root", "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8"}
    # A network namespace of its own keeps Xvfb's abstract sockets apart from the host's servers;
    # /proc is the chroot's own.
    result = run([shutil.which("unshare"), "--net", "--mount", "--pid", "--fork",
                  f"--mount-proc={root}/proc", shutil.which("chroot"), str(root), "bash", "-c", script],
                 env=env, timeout=600)
    assert (work / "walk" / "swing.mp4").stat().st_size > 0
    listed = (work / "examples" / "bitmapfilelist.lst").read_text().split()
    assert listed and all((work / "examples" / name).is_file() for name in listed)
    assert result.stdout.count("step 1") == 2, result.stdout
    # Removing the package leaves none of its folders, though the importer ran as root.
    run(["chroot", str(root), "dpkg", "--remove", "quilmar"], env=apt_env)
    for folder in ["usr/share/quilmar", "usr/libexec/quilmar", "usr/share/doc/quilmar"]:
        assert not (root / folder).exists(), folder
