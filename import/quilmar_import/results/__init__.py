"""Solver results: a step's displacement on the outer surface of the mesh. The formats that
meshio reads also hold plain surfaces, which the mesh reader takes for IN OUT.dxf."""

from ..registry import MESH, RESULTS, magic, register, strong

MESHIO = "results.meshio_files:read_meshio"
SURFACE = "mesh.reader:read_model"


def _xml(vtk):
    return lambda head: (head.lstrip().startswith((b"<?xml", b"<VTKFile"))
                         and (b"VTKFile" in head) == vtk)


register("frd", [RESULTS], [".frd"], strong(magic(b"    1C")), results="results.frd:read_frd")
register("vtu", [RESULTS, MESH], [".vtu"], _xml(True), results=MESHIO, mesh=SURFACE)
register("vtk", [RESULTS, MESH], [".vtk"], magic(b"# vtk DataFile"), results=MESHIO, mesh=SURFACE)
register("gmsh", [RESULTS, MESH], [".msh"], magic(b"$MeshFormat"), results=MESHIO, mesh=SURFACE)
register("med", [RESULTS, MESH], [".med", ".rmed"], results=MESHIO, mesh=SURFACE)
register("xdmf", [RESULTS, MESH], [".xdmf", ".xmf"], _xml(False), results=MESHIO, mesh=SURFACE)
register("exodus", [RESULTS, MESH], [".exo", ".e", ".ex2", ".exii", ".gen"],
         magic(b"CDF\x01", b"CDF\x02", b"\x89HDF\r\n\x1a\n"), results="results.exodus:read_exodus",
         mesh=SURFACE)
