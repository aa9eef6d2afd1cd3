"""CAD drawings: DXF of any version through the fast reader or the DXF library."""

from ..registry import CAD, magic, register

register("dxf", [CAD], [".dxf"], magic(b"AutoCAD Binary DXF"))
