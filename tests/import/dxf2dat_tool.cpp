// Runs the viewer's own DXF conversion on one file, so the importer's output is checked by the
// reader that the viewer uses. Prints the face count.
#include <cstdio>

#include "dxf2dat.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dxf2dat_tool IN.dxf OUT.dat\n");
        return 2;
    }
    std::printf("%d\n", static_cast<int>(dxf2dat(argv[1], argv[2])));
    return 0;
}
