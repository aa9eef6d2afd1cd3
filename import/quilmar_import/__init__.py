"""quilmar_import: turns CAD drawings, mesh files and solver results into the plain 3DFACE DXF
form that quilmar reads.

Subpackages read one family of inputs each (cad, mesh, results); registry holds the one table
of formats, cli the one command line, output the one writer of every file a run makes."""
