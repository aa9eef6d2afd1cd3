# Helpers of the solver results tests: runs the real ccx and gmsh in a temporary folder, runs
# quilmar_import on what they write and reads the pair back through the viewer's own conversion.
import os
import shutil
import subprocess
import sys

import numpy as np

IMPORT = os.environ["QUILMAR_IMPORT"]
DXF2DAT = os.environ["DXF2DAT_TOOL"]
DATA = os.path.join(os.environ["QUILMAR_TEST_DATA"], "results")
sys.path.insert(0, os.path.join(os.path.dirname(IMPORT), "python"))


def run_import(*args, cwd):
    return subprocess.run([IMPORT, *[str(arg) for arg in args]], cwd=cwd, capture_output=True,
                          text=True, timeout=240, stdin=subprocess.DEVNULL)


def import_ok(*args, cwd):
    result = run_import(*args, cwd=cwd)
    assert result.returncode == 0, result.stderr
    assert "Traceback" not in result.stderr
    return result


def solve(deck, folder, mesh=None, edit=None):
    """Runs ccx on a committed deck (and a gmsh mesh.inp), changed by edit(text) if given;
    returns the .frd and .dat paths."""
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(os.path.join(DATA, deck), folder / "job.inp")
    if edit is not None:
        (folder / "job.inp").write_text(edit((folder / "job.inp").read_text()))
    if mesh is not None:
        if os.path.abspath(mesh) != os.path.abspath(folder / "mesh.inp"):
            shutil.copy(mesh, folder / "mesh.inp")
        (folder / "fix.inp").write_text(fixed_at_x0(mesh))
    result = subprocess.run(["ccx", "-i", "job"], cwd=folder, capture_output=True, text=True,
                            timeout=240, stdin=subprocess.DEVNULL,
                            env={**os.environ, "OMP_NUM_THREADS": "1"})
    assert result.returncode == 0 and (folder / "job.frd").exists(), result.stdout[-2000:]
    return folder / "job.frd", folder / "job.dat"


def gmsh_mesh(geo, folder):
    """Meshes a committed .geo with gmsh into an Abaqus-style mesh.inp of its volume."""
    folder.mkdir(parents=True, exist_ok=True)
    out = folder / "mesh.inp"
    result = subprocess.run(["gmsh", os.path.join(DATA, geo), "-3", "-format", "inp", "-o",
                             str(out)], capture_output=True, text=True, timeout=240,
                            stdin=subprocess.DEVNULL)
    assert result.returncode == 0 and out.exists(), result.stdout[-2000:] + result.stderr
    return out


def fixed_at_x0(mesh):
    """A node set FIX of the mesh's nodes at x = 0."""
    numbers, in_nodes = [], False
    for line in open(mesh):
        if line.startswith("*"):
            in_nodes = line.upper().startswith("*NODE")
            continue
        if in_nodes and line.strip():
            fields = line.split(",")
            if abs(float(fields[1])) < 1e-9:
                numbers.append(fields[0].strip())
    return "*NSET, NSET=FIX\n" + "\n".join(numbers) + "\n"


def viewer_faces(dxf_path):
    """The faces the viewer takes from dxf_path, as an (F, 4, 3) array."""
    middle = str(dxf_path) + ".dat"
    result = subprocess.run([DXF2DAT, str(dxf_path), middle], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    lines = open(middle).read().splitlines()
    corners = np.array([line.split(" ") for line in lines[1::2]], dtype=np.float64)
    assert int(result.stdout) == len(corners)
    return corners.reshape(-1, 4, 3)


def pair(folder, results, *options):
    """Imports results into folder/before.dxf and after.dxf; returns the completed process and
    the viewer's faces of both."""
    result = import_ok(*options, results, folder / "before.dxf", folder / "after.dxf",
                       cwd=folder)
    return result, viewer_faces(folder / "before.dxf"), viewer_faces(folder / "after.dxf")


def edges_and_volume(faces):
    """Checks of a surface's shape: (vertex count, {undirected edge: uses}, directed edges seen
    twice, enclosed volume), corners identified by position."""
    flat = faces.reshape(-1, 3)
    _unique, ids = np.unique(np.round(flat, 9), axis=0, return_inverse=True)
    ids = ids.reshape(-1, 4)
    directed = []
    volume = 0.0
    for face_ids, corners in zip(ids, faces):
        ring = list(dict.fromkeys(face_ids))  # a triangle repeats its third corner
        points = [corners[list(face_ids).index(v)] for v in ring]
        directed += [(ring[k], ring[(k + 1) % len(ring)]) for k in range(len(ring))]
        for k in range(1, len(points) - 1):
            volume += np.dot(points[0], np.cross(points[k], points[k + 1])) / 6.0
    undirected = {}
    for a, b in directed:
        key = (min(a, b), max(a, b))
        undirected[key] = undirected.get(key, 0) + 1
    repeated = len(directed) - len(set(directed))
    return len(set(ids.ravel())), undirected, repeated, volume


def eigen_frequencies(dat_path):
    """The frequencies (cycles per time) ccx printed in its .dat file, by mode number."""
    lines = open(dat_path).read().splitlines()
    start = next(i for i, line in enumerate(lines) if "E I G E N V A L U E   O U T P U T" in line)
    frequencies = {}
    for line in lines[start + 1:]:
        fields = line.split()
        if len(fields) == 5 and fields[0].isdigit():
            frequencies[int(fields[0])] = float(fields[3])
        elif frequencies and "P A R T I C I P A T I O N" in line:
            break
    return frequencies
