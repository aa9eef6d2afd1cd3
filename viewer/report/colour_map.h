// The colour map of the report look: 256 entries of R, G, B, cold (0) to hot (255).
#pragma once

extern const unsigned char kColourMap[256][3];
