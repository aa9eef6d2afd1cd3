#!/usr/bin/python3
# Solver results benchmark: CalculiX .frd files of about a million nodes made here with numpy, a
# block of second-order tetrahedra and a shell-like plate of triangles (two million faces),
# turned into the pair by quilmar_import on one core, side by side with the floor of reading the
# file's bytes and finding its lines, and with a numpy reader plus meshio's VTU writer.
"""usage: results_bench.py QUILMAR_IMPORT [CELLS_PER_SIDE] [CPU] [ROUNDS] [BEFORE_IMPORT]

Prints per model one table row per round: wall seconds and peak memory of each run, in turn,
and the ratio of ours to the floor; with BEFORE_IMPORT (another build's quilmar_import) also its
run, and whether the two wrote the same bytes."""

import filecmp
import os
import subprocess
import sys
import tempfile

import numpy as np

CELLS = 50          # 50^3 cubes, six tetrahedra each: 750,000 tetrahedra, 101^3 nodes
SIZE = 200.0        # the block's edge in mm
# Kuhn's six tetrahedra of a cube: from corner 0 to corner 7 along each order of the axes.
AXIS_ORDERS = [(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)]
TET10_EDGES = [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]


def grid_tetra10(cells):
    """Points on the half grid ((2n+1)^3, all used) and (6 n^3, 10) node numbers from 1."""
    side = 2 * cells + 1
    axis = np.linspace(0.0, SIZE, side)
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    points = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)
    base = np.stack(np.meshgrid(*[np.arange(cells) * 2] * 3, indexing="ij"), axis=-1)
    base = base.reshape(-1, 3)[:, ::-1]  # (x, y, z) in half steps of every cube's corner 0
    tets = []
    for order in AXIS_ORDERS:
        corners = [np.zeros(3, int)]
        for a in order:
            corners.append(corners[-1].copy())
            corners[-1][a] += 2
        halves = [base + c for c in corners]
        halves += [(halves[a] + halves[b]) // 2 for a, b in TET10_EDGES]
        tets.append(np.stack([h[:, 0] + side * (h[:, 1] + side * h[:, 2]) for h in halves], 1))
    return points, np.concatenate(tets) + 1


def grid_shell(side):
    """A plate of side x side nodes in the xy plane ((side - 1)^2 squares, two triangular shell
    elements each): points and (2 (side - 1)^2, 3) node numbers from 1."""
    axis = np.linspace(0.0, SIZE, side)
    y, x = np.meshgrid(axis, axis, indexing="ij")
    points = np.stack([x.ravel(), y.ravel(), np.zeros(side * side)], axis=1)
    corner = (np.arange(side - 1)[:, None] * side + np.arange(side - 1)[None, :]).ravel()
    first = np.stack([corner, corner + 1, corner + side + 1], axis=1)
    second = np.stack([corner, corner + side + 1, corner + side], axis=1)
    return points, np.concatenate([first, second]) + 1


def frd_text(points, tets, kind=6):
    """The .frd bytes, as ccx writes them in its long format, with one mode shape; kind is the
    elements' frd type (6: second-order tetrahedra, 7: triangular shells)."""
    count = len(points)
    ids = np.arange(1, count + 1)
    bend = (points[:, 0] / SIZE) ** 2
    shape = np.stack([0.1 * bend, 0.05 * bend, 100.0 * bend], axis=1)
    parts = [b"    1C\n", f"    2C{count:30d}{'':37s}1\n".encode()]
    parts.append(lines(" -1%10d%12.5E%12.5E%12.5E\n", ids, points))
    parts.append(b" -3\n")
    parts.append(f"    3C{len(tets):30d}{'':37s}1\n".encode())
    heads = np.stack([np.arange(1, len(tets) + 1), np.full(len(tets), kind),
                      np.zeros(len(tets), int), np.ones(len(tets), int)], axis=1)
    element = " -1%10d%5d%5d%5d\n -2" + "%10d" * tets.shape[1] + "\n"
    parts.append(lines(element, np.concatenate([heads, tets], axis=1)))
    parts.append(b" -3\n")
    parts.append(f"    1PSTEP{'':14s}{1:12d}{1:12d}{1:12d}\n".encode())
    parts.append(f"  100CL  101 640.6944140{count:12d}{'':20s} 2    1MODAL      1\n".encode())
    parts.append(b" -4  DISP        4    1\n -5  D1          1    2    1    0\n"
                 b" -5  D2          1    2    2    0\n -5  D3          1    2    3    0\n"
                 b" -5  ALL         1    2    0    0    1ALL\n")
    parts.append(lines(" -1%10d%12.5E%12.5E%12.5E\n", ids, shape))
    parts.append(b" -3\n 9999\n")
    return b"".join(parts)


def lines(line_format, *columns):
    """Rows formatted in chunks (one % per chunk, not per number)."""
    rows = np.concatenate([np.asarray(c).reshape(len(c), -1) for c in columns], axis=1)
    rows = rows.astype(object)
    chunk = 20000
    out = []
    for start in range(0, len(rows), chunk):
        block = rows[start:start + chunk]
        out.append(((line_format * len(block)) % tuple(block.ravel())).encode())
    return b"".join(out)


def measure(command, cpu):
    """Runs command on one core under /usr/bin/time; returns (wall seconds, processor seconds
    (user and system, of the run and the programs it runs), peak MiB of its largest process,
    stdout)."""
    env = {**os.environ, "OMP_NUM_THREADS": "1", "OPENBLAS_NUM_THREADS": "1"}
    result = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "taskset", "-c", str(cpu),
                             *command], capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command[:2])} failed: {result.stderr}")
    wall, user, system, peak_kib = result.stderr.split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kib) / 1024, result.stdout


FLOOR = ("import sys, numpy as np\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "print(np.count_nonzero(np.frombuffer(data, np.uint8) == 10))\n")


# The floor of the whole job: a numpy reader of the same fixed-width blocks and meshio's VTU
# writer, writing the surface the job shows. Shells are their own surface; of second-order
# tetrahedra the faces that only one element has, as 6-node triangles. The VTU is binary and
# uncompressed: of meshio's VTU forms (ASCII text, base64 binary, base64 binary compressed with
# zlib or lzma; no raw appended data) the fastest to write, as a user who waits for it picks.
FLOOR_MESHIO = """
import sys, numpy as np, meshio
data = open(sys.argv[1], 'rb').read()
def block(start, rows_end=b'\\n -3\\n'):
    begin = data.index(b'\\n', data.index(start) + 1) + 1
    return data[begin:data.index(rows_end, begin) + 1]
def table(text):
    width = text.index(b'\\n') + 1
    return np.frombuffer(text, np.uint8).reshape(-1, width)
def floats(rows, column, count):
    cut = np.ascontiguousarray(rows[:, column:column + 12 * count])
    return cut.view('S12').astype(np.float64).reshape(len(rows), count)
nodes = table(block(b'\\n    2C'))
points = floats(nodes, 13, 3)
elements = block(b'\\n    3C')
head = elements.index(b'\\n') + 1
stride = elements.index(b'\\n', head) + 1
rows = np.frombuffer(elements, np.uint8).reshape(-1, stride)[:, head + 3:stride - 1]
count = rows.shape[1] // 10
conn = np.ascontiguousarray(rows).view('S10').astype(np.int64).reshape(-1, count) - 1
disp = floats(table(block(b' -5  ALL')), 13, 3)
if count == 3:
    cells = [('triangle', conn)]
else:  # tetra10: corners, then the mid-side nodes of edges 0-1, 1-2, 2-0, 0-3, 1-3, 2-3
    faces = conn[:, [[0, 1, 2, 4, 5, 6], [0, 1, 3, 4, 8, 7], [1, 2, 3, 5, 9, 8],
                     [2, 0, 3, 6, 7, 9]]].reshape(-1, 6)
    key = np.sort(faces[:, :3], axis=1)
    key = (key[:, 0] * len(points) + key[:, 1]) * len(points) + key[:, 2]
    _, inverse, uses = np.unique(key, return_inverse=True, return_counts=True)
    cells = [('triangle6', faces[uses[inverse] == 1])]
meshio.write(sys.argv[2], meshio.Mesh(points, cells, point_data={'DISP': disp}),
             binary=True, compression=None)
"""


def main(argv):
    importer = os.path.abspath(argv[1])
    cells = int(argv[2]) if len(argv) > 2 else CELLS
    cpu = argv[3] if len(argv) > 3 else max(os.sched_getaffinity(0))
    rounds = int(argv[4]) if len(argv) > 4 else 3
    before = os.path.abspath(argv[5]) if len(argv) > 5 else None
    models = [("block.frd", lambda: grid_tetra10(cells), 6, "second-order tetrahedra"),
              ("shell.frd", lambda: grid_shell(1000), 7, "triangular shells"),
              ("shell100k.frd", lambda: grid_shell(317), 7, "triangular shells"),
              ("shell10k.frd", lambda: grid_shell(100), 7, "triangular shells")]
    print(f"one core (cpu {cpu}), {rounds} interleaved rounds; each run: wall s (processor s) /"
          " peak MiB; ours over the numpy + meshio floor of the same round: wall (processor)")
    with tempfile.TemporaryDirectory() as work:
        for name, make, kind, what in models:
            frd = os.path.join(work, name)
            points, elements = make()
            with open(frd, "wb") as stream:
                stream.write(frd_text(points, elements, kind))
            del points, elements
            out = {name: os.path.join(work, name) for name in
                   ("floor.vtu", "b.dxf", "a.dxf", "b0.dxf", "a0.dxf")}
            runs = [("floor: read the bytes", ["/usr/bin/python3", "-c", FLOOR, frd], []),
                    ("floor: numpy + meshio VTU",
                     ["/usr/bin/python3", "-c", FLOOR_MESHIO, frd, out["floor.vtu"]],
                     [out["floor.vtu"]]),
                    ("quilmar_import", [importer, frd, out["b.dxf"], out["a.dxf"]],
                     [out["b.dxf"], out["a.dxf"]])]
            if before:
                runs.append(("before", [before, frd, out["b0.dxf"], out["a0.dxf"]],
                             [out["b0.dxf"], out["a0.dxf"]]))
            print(f"\n{name}: {os.path.getsize(frd) / 2**20:.0f} MiB, {what}\n")
            print("| round | " + " | ".join(label for label, _c, _o in runs) +
                  " | ours / floor | faces, load |")
            ratios = []
            print("|---" * (len(runs) + 3) + "|")
            for round_number in range(1, rounds + 1):
                figures = []
                for _label, command, outputs in runs:
                    for output in outputs:  # every run writes new files
                        if os.path.exists(output):
                            os.remove(output)
                    figures.append(measure(command, cpu))
                faces = figures[2][3].splitlines()[0].split(": ")[1].split(" face")[0]
                cells_text = " | ".join(f"{wall:.2f} ({processor:.2f}) s / {peak:.0f}"
                                        for wall, processor, peak, _o in figures)
                ratios.append((figures[2][0] / figures[1][0], figures[2][1] / figures[1][1]))
                print(f"| {round_number} | {cells_text} | {ratios[-1][0]:.2f} ({ratios[-1][1]:.2f})"
                      f" | {faces}, {os.getloadavg()[0]:.1f} |", flush=True)
            wall, processor = (sorted(column)[len(column) // 2] for column in zip(*ratios))
            print(f"\nmedian ours / floor: {wall:.2f} wall, {processor:.2f} processor")
            if before:
                for target in ("b.dxf", "a.dxf"):
                    same = filecmp.cmp(out[target], out[target[0] + "0.dxf"], shallow=False)
                    print(f"{target}: {'the same bytes as before' if same else 'DIFFERS'}")
            os.remove(frd)


if __name__ == "__main__":
    main(sys.argv)
