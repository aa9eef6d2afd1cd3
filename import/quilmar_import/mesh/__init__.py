"""Mesh files: the surface formats meshio reads, faces in the order the library gives them."""

from ..registry import MESH, register

READ = "mesh.reader:read_model"
register("stl", [MESH], [".stl"], mesh=READ)
register("obj", [MESH], [".obj"], mesh=READ)
register("ply", [MESH], [".ply"], mesh=READ)
register("off", [MESH], [".off"], mesh=READ)
register("medit", [MESH], [".mesh"], mesh=READ)
register("abaqus", [MESH], [".inp"], mesh=READ)
register("nastran", [MESH], [".bdf", ".nas"], mesh=READ)
register("su2", [MESH], [".su2"], mesh=READ)
register("netgen", [MESH], [".vol"], mesh=READ)
register("wkt", [MESH], [".wkt"], mesh=READ)
register("ugrid", [MESH], [".ugrid"], mesh=READ)
