# python3 -m quilmar_import: the importer without its fast DXF reader, which only the installed
# program finds.
from quilmar_import.cli import run

run()
