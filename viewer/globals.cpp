// The viewer's state variables. The global objects it uses live beside their classes: UtilErrer
// in settings/myutil.cpp, makefilelist in capture/filelist.cpp, conf in settings/conffile.cpp.
#include "state.h"

float theta_x, theta_y, theta_z;
float g_idou_x, g_idou_y, g_idou_z;
double g_bairitu;
int32_t g_FaceN;
FACE_CORNER* g_faces;
FACE_CORNER* g_DeltaFaces;
double g_passtime;
double g_Multipie;
double g_nowtime;
int32_t g_window_width, g_window_height;
