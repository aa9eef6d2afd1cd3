// The global objects and the viewer's state. The objects are defined in this one file so that
// they are built in this order and torn down in the reverse: the error record, the capture list
// (written when it is torn down), the settings.
#include "conffile.h"
#include "filelist.h"
#include "myutil.h"
#include "state.h"

_UtilErrer UtilErrer;
bitmapfilelist makefilelist;
conffile conf;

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
