// A 20 x 10 x 10 block of 20-node hexahedra: 4 x 2 x 2, extruded so that every cell is a hexahedron.
Point(1) = {0, 0, 0};
line[] = Extrude {20, 0, 0} { Point{1}; Layers{4}; };
face[] = Extrude {0, 10, 0} { Line{line[1]}; Layers{2}; Recombine; };
body[] = Extrude {0, 0, 10} { Surface{face[1]}; Layers{2}; Recombine; };
Mesh.ElementOrder = 2;
Mesh.SecondOrderIncomplete = 1;
Physical Volume("SOLID") = {body[1]};
