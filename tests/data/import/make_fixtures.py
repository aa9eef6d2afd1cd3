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
    write_cad_drawing()
    write_bodies_only()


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


def write_cad_drawing():
    """An R2018 drawing as CAD programs save it: layers, handles, subclass markers, a custom
    object, entities that are not faces (text, hatch, a table, a custom entity), faces of every
    kind a CAD program shows, and a block of odd entities inserted with a zero z scale."""
    doc = ezdxf.new("R2018")
    doc.layers.add("WALLS", color=2)
    doc.rootdict.add_xrecord("QUILMAR_CUSTOM").reset([(1, "custom object data")])
    msp = doc.modelspace()
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], dxfattribs={"layer": "WALLS"})
    msp.add_text("A note", dxfattribs={"insert": (0, 3)})
    msp.add_solid([(0, 0, 1), (1, 0, 1), (0, 1, 1), (1, 1, 1)])
    msp.add_trace([(2, 0, 0), (3, 0, 0), (2, 1, 0)], dxfattribs={"thickness": 2})
    msp.add_line((0, 5, 0), (4, 5, 0), dxfattribs={"thickness": 1.5})
    msp.add_lwpolyline([(0, 0), (2, 0), (2, 2)], dxfattribs={"thickness": 3, "elevation": 1})
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
    msp.add_3dsolid()
    block = doc.blocks.new("ODD")
    block.add_line((0, 0, 0), (1, 1, 1))
    block.add_text("in a block")
    block.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 5)])
    msp.add_blockref("ODD", (10, 0, 0))
    path = os.path.join(HERE, "cad_drawing.dxf")
    doc.saveas(path)
    owner = doc.modelspace().block_record_handle
    table = ("0\nACAD_TABLE\n5\nFFF0\n330\n" + owner + "\n100\nAcDbEntity\n8\n0\n"
             "100\nAcDbBlockReference\n2\n*T1\n10\n0\n20\n0\n30\n0\n100\nAcDbTable\n280\n0\n"
             "91\n1\n92\n1\n")
    custom = ("0\nQUILMAR_WIDGET\n5\nFFF1\n330\n" + owner + "\n100\nAcDbEntity\n8\nWALLS\n"
              "100\nQuilmarWidget\n1\nnot a face\n")
    with open(path, newline="") as stream:
        text = stream.read()
    entities = text.index("ENTITIES")
    # ezdxf leaves a zero scale out when it saves; CAD programs write it.
    insert = text.index("\n  2\nODD\n", entities)
    point_end = text.index("\n 30\n", insert)
    point_end = text.index("\n", point_end + 5) + 1
    text = text[:point_end] + " 43\n0.0\n" + text[point_end:]
    end = text.index("\n  0\nENDSEC", entities) + 1
    text = text[:end] + table.replace("\n", "\r\n" if "\r\n" in text else "\n") + custom + text[end:]
    with open(path, "w", newline="") as stream:
        stream.write(text)


def write_bodies_only():
    """Two 3DSOLID and a BODY: solid-model bodies, which only their kernel can mesh."""
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_3dsolid()
    msp.add_3dsolid()
    msp.add_body()
    doc.saveas(os.path.join(HERE, "bodies_only.dxf"))


if __name__ == "__main__":
    main()
