// A 40 x 10 x 10 block of second-order tetrahedra, fixed later at x = 0.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 40, 10, 10};
Mesh.CharacteristicLengthMax = 5;
Mesh.ElementOrder = 2;
Physical Volume("SOLID") = {1};
