// The working files of the model preparation, in the current directory.
#pragma once

constexpr const char* kModelMiddle = "quilmar_middlefile.dat";  // the model's faces
constexpr const char* kDeltaDxf = "delta.dxf";                  // before minus after, as DXF
constexpr const char* kDeltaMiddle = "delta.dat";               // the faces of delta.dxf
