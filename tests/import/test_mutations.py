# A seeded mutation loop over every input format: files written by the real tools (ezdxf, meshio,
# ccx), spoiled byte by byte, line by line and number by number, each run through quilmar_import.
# Every run must end with a sentence or with outputs that the viewer's own conversion reads back,
# never with a traceback, and leave nothing behind. QUILMAR_MUTATIONS sets the runs per format,
# QUILMAR_MUTATION_SEED another series.
import concurrent.futures
import os
import random
import re
import shutil
import subprocess

import ezdxf
import meshio
import numpy as np
import pytest

from importer import DATA, DXF2DAT, IMPORT, SQUARE
from results_support import solve

RUNS = int(os.environ.get("QUILMAR_MUTATIONS", "24"))
SEED = int(os.environ.get("QUILMAR_MUTATION_SEED", "20261221"))
NUMBER = re.compile(rb"-?\d+(\.\d+)?([eE][-+]?\d+)?")
ODD_NUMBERS = [b"-1", b"0", b"1e308", b"-1e308", b"nan", b"inf", b"99999999", b"2147483648", b"1.5",
               b"-0", b"", b"x"]


def tetra_mesh():
    points = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]], dtype=float)
    cells = [("tetra", np.array([[0, 1, 2, 3], [1, 2, 3, 4]]))]
    return meshio.Mesh(points, cells, point_data={"U": points * 0.01})


def surface_mesh():
    points = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.5]], dtype=float)
    return meshio.Mesh(points, [("triangle", np.array([[0, 1, 2], [0, 2, 3]])),
                                ("quad", np.array([[0, 1, 2, 3]]))])


def drawing(path, binary=False):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_3dface(SQUARE)
    polyface = msp.add_polyface()
    polyface.append_face([(0, 0, 1), (1, 0, 1), (1, 1, 1)])
    block = doc.blocks.new("CELL")
    block.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    msp.add_blockref("CELL", (2, 0, 0)).grid(size=(2, 3), spacing=(1, 1))
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], dxfattribs={"thickness": 2})
    doc.saveas(path, fmt="bin" if binary else "asc")


@pytest.fixture(scope="module")
def seeds(tmp_path_factory):
    """(name, bytes, arguments after the input) of one valid file per format."""
    folder = tmp_path_factory.mktemp("seeds")
    frd, _dat = solve("two_hex.inp", folder / "ccx")
    made = {"job.frd": frd.read_bytes()}
    drawing(folder / "drawing.dxf")
    drawing(folder / "binary.dxf", binary=True)
    shutil.copy(os.path.join(DATA, "polyface.dxf"), folder / "plain.dxf")
    for name, mesh, options in [
        ("results.vtu", tetra_mesh(), {"binary": False}), ("results.vtk", tetra_mesh(), {"binary": False}),
        ("results.msh", tetra_mesh(), {"file_format": "gmsh22", "binary": False}),
        ("results.e", tetra_mesh(), {}),
        ("surface.stl", surface_mesh(), {}), ("surface.obj", surface_mesh(), {}),
        ("surface.ply", surface_mesh(), {"binary": False}), ("surface.off", surface_mesh(), {}),
        ("surface.vtu", surface_mesh(), {"binary": False}),
    ]:
        meshio.write(folder / name, mesh, **options)
    for name in os.listdir(folder):
        if os.path.isfile(folder / name):
            made[name] = (folder / name).read_bytes()
    results = ("job.frd", "results.vtu", "results.vtk", "results.msh", "results.e")
    return {name: (data, ["b.dxf", "a.dxf"] if name in results else ["out.dxf"])
            for name, data in made.items()}


def mutate(data, rng):
    """data spoiled in one to three places."""
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(6)
        at = rng.randrange(max(len(data), 1))
        if kind == 0 and data:  # a byte changed
            data = data[:at] + bytes([rng.randrange(256)]) + data[at + 1:]
        elif kind == 1:  # a piece cut out
            data = data[:at] + data[at + rng.randint(1, 64):]
        elif kind == 2:  # a piece repeated
            data = data[:at] + data[at:at + rng.randint(1, 200)] + data[at:]
        elif kind == 3:  # cut short
            data = data[:at]
        elif kind == 4:  # a line removed or repeated
            lines = data.split(b"\n")
            k = rng.randrange(len(lines))
            lines[k:k + 1] = [] if rng.random() < 0.5 else [lines[k], lines[k]]
            data = b"\n".join(lines)
        else:  # a number made odd
            numbers = list(NUMBER.finditer(data[:200000]))
            if numbers:
                found = rng.choice(numbers)
                data = data[:found.start()] + rng.choice(ODD_NUMBERS) + data[found.end():]
    return data


def check_run(folder, name, data, outputs, settings):
    """Runs one mutated file; returns what is wrong with the run, or None."""
    os.makedirs(folder)
    (folder / "tmp").mkdir()
    with open(folder / name, "wb") as stream:
        stream.write(data)
    args = [IMPORT, name, *outputs] + (["--settings", "s.conf"] if settings else [])
    env = dict(os.environ, TMPDIR=str(folder / "tmp"))
    try:
        result = subprocess.run(args, cwd=folder, capture_output=True, timeout=120, env=env,
                                stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "no end within 120 s"
    err = result.stderr.decode("utf-8", "replace")
    if "Traceback" in err or "unexpected failure" in err or result.returncode not in (0, 1):
        return f"status {result.returncode}: {err[-1500:]}"
    if not err.endswith("\n") or any(not line.startswith("quilmar_import: ")
                                     for line in err.splitlines()):
        return f"stderr is not sentences: {err[-500:]}"
    left = sorted(set(os.listdir(folder)) - {name, "tmp", "s.conf", *outputs}) + os.listdir(folder / "tmp")
    if left:
        return f"left behind: {left}"
    written = [out for out in outputs + (["s.conf"] if settings else []) if (folder / out).exists()]
    if result.returncode == 1:
        return f"status 1 but wrote {written}" if written else None
    if len(written) != len(outputs) + settings:
        return f"status 0 but only {written} written"
    for out in outputs:
        said = re.search(rf"^{re.escape(out)}: (\d+) faces? ", result.stdout.decode("utf-8", "replace"), re.M)
        back = subprocess.run([DXF2DAT, out, "back.dat"], cwd=folder, capture_output=True, text=True,
                              timeout=60)
        if back.returncode != 0 or said is None or int(back.stdout) != int(said.group(1)):
            return f"{out} does not read back: {back.stdout}{back.stderr} against {said}"
    return None


def test_mutated_files_of_every_format_end_in_a_sentence_or_a_readable_pair(seeds, tmp_path):
    rng = random.Random(SEED)
    runs = []
    for name, (data, outputs) in sorted(seeds.items()):
        for k in range(RUNS):
            runs.append((tmp_path / f"{name}.{k}", name, mutate(data, rng), outputs, k % 4 == 0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        faults = [(run[0].name, fault) for run, fault in
                  zip(runs, pool.map(lambda run: check_run(*run), runs)) if fault]
    assert faults == [], "\n".join(f"{where}: {fault}" for where, fault in faults[:40])
