#!/usr/bin/python3
# Import speed: quilmar_import on drawings of 100,000 faces written as CAD programs write them
# (ezdxf, R2018, layers and handles), one per kind of face, through the fast reader and through
# the DXF library, beside the viewer's own reader on the same faces. Writes bench/import_results.md.
#   usage: /usr/bin/python3 bench/import_bench.py BUILD_DIR [FACES]
import os
import subprocess
import sys
import tempfile
import time

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def grid(count):
    side = int(count ** 0.5) + 1
    cells = [(i, j) for i in range(side) for j in range(side)][:count]
    return side, cells


def quad(i, j):
    return [(i, j, 0), (i + 1, j, 0), (i + 1, j + 1, 0.1 * ((i + j) % 3)), (i, j + 1, 0)]


def write_3dface(path, count):
    doc = ezdxf.new("R2018")
    doc.layers.add("SHELL")
    msp = doc.modelspace()
    for i, j in grid(count)[1]:
        msp.add_3dface(quad(i, j), dxfattribs={"layer": "SHELL"})
    doc.saveas(path)


def write_polyface(path, count):
    doc = ezdxf.new("R2018")
    polyface = doc.modelspace().add_polyface(dxfattribs={"layer": "SHELL"})
    polyface.append_faces([quad(i, j) for i, j in grid(count)[1]])
    polyface.optimize()
    doc.saveas(path)


def write_mesh(path, count):
    doc = ezdxf.new("R2018")
    side, cells = grid(count)
    mesh = doc.modelspace().add_mesh(dxfattribs={"layer": "SHELL"})
    with mesh.edit_data() as data:
        data.vertices = [(i, j, 0.1 * ((i + j) % 3)) for i in range(side + 1) for j in range(side + 1)]
        data.faces = [(i * (side + 1) + j, (i + 1) * (side + 1) + j, (i + 1) * (side + 1) + j + 1,
                       i * (side + 1) + j + 1) for i, j in cells]
    doc.saveas(path)


def write_polymesh(path, count):
    doc = ezdxf.new("R2018")
    side = int(count ** 0.5) + 1
    polymesh = doc.modelspace().add_polymesh((side + 1, side + 1))
    for i in range(side + 1):
        for j in range(side + 1):
            polymesh.set_mesh_vertex((i, j), (i, j, 0.1 * ((i + j) % 3)))
    doc.saveas(path)


KINDS = [("3DFACE", write_3dface), ("POLYFACE", write_polyface), ("MESH", write_mesh),
         ("polygon mesh", write_polymesh)]


def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    importer = os.path.join(build, "import", "quilmar_import")
    viewer_reader = os.path.join(build, "tests", "import", "dxf2dat_tool")
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for kind, write in KINDS:
            source = os.path.join(work, "model.dxf")
            write(source, count)
            fast = timed([importer, source, "fast.dxf"], work)
            library = timed([importer, "--library", source, "library.dxf"], work)
            with open(os.path.join(work, "fast.dxf"), "rb") as a, open(os.path.join(work, "library.dxf"), "rb") as b:
                same = a.read() == b.read()
            faces = int(subprocess.run([viewer_reader, "fast.dxf", "middle.dat"], cwd=work, check=True,
                                       capture_output=True, text=True).stdout)
            peer = timed([viewer_reader, "fast.dxf", "middle.dat"], work)
            rows.append((kind, faces, os.path.getsize(source), fast, library, peer, same))
            print(rows[-1], flush=True)
    lines = ["# Import speed", "",
             f"`/usr/bin/python3 bench/import_bench.py BUILD {count}`: one run per kind, wall time of",
             "the whole program (start-up, reading, checks, writing). The peer is the viewer's own reader",
             "(tests/import/dxf2dat_tool) on the plain file the import wrote.", "",
             "| kind | faces | file MB | fast path s | faces/s | library s | faces/s | speed-up | viewer's reader s | same bytes |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for kind, faces, size, fast, library, peer, same in rows:
        lines.append(f"| {kind} | {faces} | {size / 1e6:.1f} | {fast:.2f} | {faces / fast:,.0f} | {library:.2f} |"
                     f" {faces / library:,.0f} | {library / fast:.1f}x | {peer:.2f} | {'yes' if same else 'NO'} |")
    with open(os.path.join(HERE, "import_results.md"), "w") as stream:
        stream.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
