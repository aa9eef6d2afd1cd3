// A 100 x 20 x 8 cantilever of 20-node hexahedra, 20 x 4 x 2.
Point(1) = {0, 0, 0};
line[] = Extrude {100, 0, 0} { Point{1}; Layers{20}; };
face[] = Extrude {0, 20, 0} { Line{line[1]}; Layers{4}; Recombine; };
body[] = Extrude {0, 0, 8} { Surface{face[1]}; Layers{2}; Recombine; };
Mesh.ElementOrder = 2;
Mesh.SecondOrderIncomplete = 1;
Physical Volume("SOLID") = {body[1]};
