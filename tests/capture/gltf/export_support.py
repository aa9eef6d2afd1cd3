"""Models for the export tests, written as the viewer reads them (3DFACE corner pairs only), and
the runs of quilmar --export and of the validator."""
import json
import os
import subprocess

import numpy as np

VIEWER = os.environ["QUILMAR"]
HERE = os.environ["QUILMAR_GLTF_TESTS"]


def write_dxf(path, faces):
    """faces: array (n, 4, 3); a triangle repeats its third corner as its fourth."""
    lines = ["0", "SECTION", "2", "ENTITIES"]
    for face in faces:
        lines += ["0", "3DFACE"]
        for c, corner in enumerate(face):
            for axis, value in enumerate(corner):
                lines += [str(10 * (axis + 1) + c), repr(float(value))]
    lines += ["0", "ENDSEC", "0", "EOF"]
    path.write_text("\n".join(lines) + "\n")


def grid(nx, ny, origin=(0.0, 0.0, 0.0), size=(2.0, 1.0)):
    """A flat grid of nx * ny quads and its bending: each corner moves by (0, 0, w)."""
    xs = np.linspace(0, size[0], nx + 1)
    ys = np.linspace(0, size[1], ny + 1)
    faces = []
    for i in range(nx):
        for j in range(ny):
            faces.append([[xs[i], ys[j], 0], [xs[i + 1], ys[j], 0], [xs[i + 1], ys[j + 1], 0], [xs[i], ys[j + 1], 0]])
    before = np.array(faces, dtype=np.float64)
    after = before.copy()
    after[:, :, 2] = 0.05 * np.sin(np.pi * before[:, :, 0] / size[0]) * np.sin(np.pi * before[:, :, 1] / size[1])
    after[:, :, 0] += 0.01 * before[:, :, 1]
    return before + np.array(origin), after + np.array(origin)


def write_model(directory, before, after, keys="", name="s.conf"):
    write_dxf(directory / "before.dxf", before)
    write_dxf(directory / "after.dxf", after)
    (directory / name).write_text("dxf_nonallaxis before.dxf\ndxf_allaxis after.dxf\ncycle 2\n" + keys)
    return name


def export(directory, out, settings="s.conf"):
    return subprocess.run([VIEWER, "--export", out, settings], cwd=directory, capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL)


def validate(*paths):
    result = subprocess.run(["node", os.path.join(HERE, "validate.js"), *map(str, paths)], capture_output=True,
                            text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    return [json.loads(line) for line in result.stdout.splitlines()]


def write_values(directory, quantity, unit, corners, edges, value_range="automatic", name="values.txt"):
    """The colour companion: four values and the edge bits per face."""
    lines = ["quilmar values 1", "quantity " + quantity, "unit " + unit, "range " + value_range,
             "faces %d" % len(corners)]
    lines += [" ".join(repr(float(v)) for v in face) + " %d" % e for face, e in zip(corners, edges)]
    (directory / name).write_text("\n".join(lines) + "\n")
    return name


def write_states(directory, kind, titles, moves, name="states.bin"):
    """A states file: moves is (states, faces, 4, 3), one title per state."""
    head = ["quilmar states 1", "faces %d" % moves.shape[1], "states %d" % moves.shape[0]]
    head += ["state %s %g %s" % (kind, s + 1, title) for s, title in enumerate(titles)]
    head += ["data float32le"]
    (directory / name).write_bytes(("\n".join(head) + "\n").encode() + moves.astype("<f4").tobytes())
    return name
