// A GL context without any display: Mesa's surfaceless EGL platform and a pbuffer of the frame's
// size, its buffers of the bits the viewer's window has (8-bit RGB, no alpha, the deepest depth
// buffer without stencil), so that frames drawn into it are drawn as into the window.
#pragma once
#include <string>

// Makes a width x height pbuffer with a compatibility-profile OpenGL context current on this
// thread, for the rest of the process. False, with nothing current and the reason in *reason,
// when EGL, its surfaceless platform or a matching configuration cannot be had.
bool make_offscreen_context(int width, int height, std::string* reason);
