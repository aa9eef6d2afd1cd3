#!/usr/bin/env python3
"""Writes the example model: a thin rectangular plate of four-corner faces, clamped along its
left edge, before and after deformation by its first bending-and-twisting mode, in the plain
3DFACE form the viewer reads."""
import math
import sys

NX, NY = 24, 14            # faces along x and y
LX, LY = 2.0, 1.2          # plate size
AMPLITUDE = 0.45           # deflection of the free edge's middle


def corner(i, j, deformed):
    x = -LX / 2 + LX * i / NX
    y = -LY / 2 + LY * j / NY
    s = i / NX                 # 0 at the clamped edge, 1 at the free edge
    z = AMPLITUDE * s * s * (1 + 0.6 * y / LY) if deformed else 0.0
    return x, y, z


def write(path, deformed):
    lines = ["0", "SECTION", "2", "ENTITIES"]
    for j in range(NY):
        for i in range(NX):
            corners = [corner(i, j, deformed), corner(i + 1, j, deformed),
                       corner(i + 1, j + 1, deformed), corner(i, j + 1, deformed)]
            lines += ["0", "3DFACE"]
            for k, (x, y, z) in enumerate(corners):
                lines += [str(10 + k), "%.6f" % x, str(20 + k), "%.6f" % y, str(30 + k), "%.6f" % z]
    lines += ["0", "ENDSEC", "0", "EOF"]
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write(folder + "/plate_before.dxf", False)
    write(folder + "/plate_after.dxf", True)
