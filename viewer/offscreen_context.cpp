// The surfaceless EGL context: display, configuration, pbuffer and context, in that order.
#include "offscreen_context.h"

#include <epoxy/egl.h>

namespace {

// The sizes in bits of a configuration's buffers, and its samples per pixel, which are 0 without
// multisampling.
struct Bits {
    EGLint red, green, blue, alpha, depth, stencil, samples;
};

// The display must be initialised already and config must be one of its own, as choose_config's
// are.
Bits bits_of(EGLDisplay display, EGLConfig config) {
    Bits b;
    eglGetConfigAttrib(display, config, EGL_RED_SIZE, &b.red);
    eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &b.green);
    eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &b.blue);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &b.alpha);
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &b.depth);
    eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &b.stencil);
    eglGetConfigAttrib(display, config, EGL_SAMPLES, &b.samples);
    return b;
}

// The window's visual under Mesa is 8-bit RGB without alpha and a 32-bit depth buffer; the depth
// bits decide where an outline and its own filled face meet, so the deepest buffer is taken.
bool choose_config(EGLDisplay display, EGLConfig* chosen) {
    // EGL takes the colour sizes as minimums, so a configuration with 10-bit red can be listed
    // too; the loop below checks for exact sizes.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    // With no array to fill, this call gives only the number of matches; zero ends here, before
    // &configs[0] is taken.
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) return false;
    std::basic_string<EGLConfig> configs(static_cast<size_t>(count), nullptr);
    if (!eglChooseConfig(display, wanted, &configs[0], count, &count)) return false;
    EGLint best_depth = -1;
    for (EGLint i = 0; i < count; ++i) {
        const Bits b = bits_of(display, configs[i]);
        if (b.red != 8 || b.green != 8 || b.blue != 8 || b.alpha != 0 || b.stencil != 0 || b.samples != 0) continue;
        // Strictly greater keeps the first of equals: depths 24, 32, 32 choose the second
        // configuration.
        if (b.depth > best_depth) {
            best_depth = b.depth;
            *chosen = configs[i];
        }
    }
    // A best depth of 0 also fails, though *chosen has been written by then, so the caller must go
    // by the result.
    return best_depth > 0;
}

EGLDisplay surfaceless_display(std::string* reason) {
    // Client extensions are asked for with EGL_NO_DISPLAY, since no display exists yet; this has
    // to come before the platform call that depends on them.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        *reason = "EGL offers no surfaceless platform, EGL_MESA_platform_surfaceless";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        *reason = "EGL's surfaceless display cannot be initialised";
        return EGL_NO_DISPLAY;
    }
    return display;
}

}  // namespace

// Each step needs the handle of the one before. *reason is written only on failure; on success the
// handles are not given back, and the context stays reachable as the thread's current one.
bool make_offscreen_context(int width, int height, std::string* reason) {
    if (width <= 0 || height <= 0) {
        *reason = "the frame has no pixels";
        return false;
    }
    // epoxy would end the process at the first EGL call without the library.
    if (!epoxy_has_egl()) {
        *reason = "no EGL library is installed, Debian packages libegl1 and libegl-mesa0";
        return false;
    }
    EGLDisplay display = surfaceless_display(reason);
    // surfaceless_display has filled in *reason already.
    if (display == EGL_NO_DISPLAY) return false;
    EGLConfig config = nullptr;
    if (!choose_config(display, &config)) {
        *reason = "EGL offers no pbuffer of 8-bit RGB with a depth buffer for OpenGL";
        // From here on the display is initialised, so each failure must terminate it.
        eglTerminate(display);
        return false;
    }
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE) {
        *reason = "EGL cannot make a pbuffer of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
        eglTerminate(display);
        return false;
    }
    EGLContext context = EGL_NO_CONTEXT;
    // A thread's EGL API starts as OpenGL ES, so desktop OpenGL must be bound before the context
    // is created. If binding fails, context stays EGL_NO_CONTEXT and the next test catches it.
    if (eglBindAPI(EGL_OPENGL_API)) context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        *reason = "EGL gives no OpenGL context";
        // Terminating the display also releases the pbuffer and any context made on it, so neither
        // is destroyed separately.
        eglTerminate(display);
        return false;
    }
    return true;
}
