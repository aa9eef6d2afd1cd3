#!/usr/bin/python3
# Writes the committed DXF files of this folder, one per shape of real-world file that
# quilmar_import meets; run it here to make them again. Their faces are listed in
# tests/import/test_quilmar_import.py.
import os

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    write_header_and_tables()
    write_layers()
    write_crlf()
    write_binary()
    write_polyface()
    write_block_inserted_twice()


def write_header_and_tables():
    """A full R2000 file: header, classes, tables, blocks, objects, handles, colours, a comment."""
    doc = ezdxf.new("R2000")
    doc.layers.add("SHELL", color=3)
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
                   dxfattribs={"layer": "SHELL", "color": 1, "invisible": 2})
    msp.add_3dface([(1, 0, 0), (2, 0, 0), (2, 1, 0.5)], dxfattribs={"layer": "SHELL"})
    path = os.path.join(HERE, "header_and_tables.dxf")
    doc.saveas(path)
    with open(path, "r+", newline="") as stream:
        text = stream.read()
        stream.seek(0)
        stream.write("999\nexported for the quilmar importer tests\n" + text)


def write_layers():
    """Faces on three layers, one face per layer, in the order SKIN, FRAME, 0."""
    doc = ezdxf.new("R12")
    doc.layers.add("SKIN")
    doc.layers.add("FRAME")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], dxfattribs={"layer": "SKIN"})
    msp.add_3dface([(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)], dxfattribs={"layer": "FRAME"})
    msp.add_3dface([(0, 0, 2), (1, 0, 2), (1, 1, 2)], dxfattribs={"layer": "0"})
    doc.saveas(os.path.join(HERE, "layers.dxf"))


def write_crlf():
    """An R12 file with CR LF line ends, as Windows CAD programs write them."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (3, 0, 0), (3, 2, 0), (0, 2, 0)])
    msp.add_3dface([(3, 0, 0), (4, 0, 0), (3, 2, 0)])
    path = os.path.join(HERE, "crlf.dxf")
    doc.saveas(path)
    with open(path, "rb") as stream:
        data = stream.read()
    with open(path, "wb") as stream:
        stream.write(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))


def write_binary():
    """A binary R2010 file with one 3DFACE and a MESH of one quad."""
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_3dface([(0.25, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    mesh = msp.add_mesh()
    with mesh.edit_data() as data:
        data.vertices = [(0, 0, 5), (2, 0, 5), (2, 2, 5), (0, 2, 5)]
        data.faces = [(0, 1, 2, 3)]
    doc.saveas(os.path.join(HERE, "binary.dxf"), fmt="bin")


def write_polyface():
    """A POLYFACE of two quads and a triangle sharing their vertices, as FEM programs export."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    polyface = msp.add_polyface()
    polyface.append_faces([
        [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
        [(1, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0)],
        [(2, 0, 0), (3, 0, 0), (2, 1, 0)],
    ])
    doc.saveas(os.path.join(HERE, "polyface.dxf"))


def write_block_inserted_twice():
    """A block of a quad and a triangle, inserted once moved and once turned and scaled."""
    doc = ezdxf.new("R12")
    block = doc.blocks.new("CELL")
    block.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    block.add_3dface([(1, 0, 0), (2, 0, 0), (1, 1, 0)])
    msp = doc.modelspace()
    msp.add_blockref("CELL", (10, 0, 0))
    msp.add_blockref("CELL", (0, 10, 1), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2,
                                                      "zscale": 2})
    doc.saveas(os.path.join(HERE, "block_inserted_twice.dxf"))


if __name__ == "__main__":
    main()
