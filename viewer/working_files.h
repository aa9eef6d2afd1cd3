// The working files of the model preparation, in the current directory, and when its inputs may
// be read ahead of them.
#pragma once
#include <sys/types.h>

constexpr const char* kModelMiddle = "quilmar_middlefile.dat";  // the model's faces
constexpr const char* kDeltaDxf = "delta.dxf";                  // before minus after, as DXF
constexpr const char* kDeltaMiddle = "delta.dat";               // the faces of delta.dxf

// Reading both inputs before the working files are written reads the same bytes as the steps in
// sequence when both are regular files that no working file names and every working file is
// absent or a regular file of its own (no link, no second name). Sets *model_size to the size of
// before when true.
bool inputs_apart_from_working_files(const char* before, const char* after, off_t* model_size);

// Whether the file system of the open file fd has room for what is written ahead of a model of
// model_size bytes beside the working files themselves.
bool room_for_working_files(int fd, off_t model_size);
