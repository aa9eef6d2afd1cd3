// The offscreen framebuffer: renderbuffers matched to the window's format, the copy to the
// window and the read-back.
#include "offscreen.h"

#include <epoxy/gl.h>

#include <cstring>

namespace {

// The window's pixel format as the default framebuffer reports it.
struct WindowFormat {
    // Bits per channel, except samples, where 0 means no multisampling.
    GLint red, green, blue, alpha, depth, stencil, samples;
};

// GL answers for the framebuffer bound at the time, so the window must be bound when this is
// called.
WindowFormat window_format() {
    WindowFormat f;
    glGetIntegerv(GL_RED_BITS, &f.red);
    glGetIntegerv(GL_GREEN_BITS, &f.green);
    glGetIntegerv(GL_BLUE_BITS, &f.blue);
    glGetIntegerv(GL_ALPHA_BITS, &f.alpha);
    glGetIntegerv(GL_DEPTH_BITS, &f.depth);
    glGetIntegerv(GL_STENCIL_BITS, &f.stencil);
    glGetIntegerv(GL_SAMPLES, &f.samples);
    return f;
}

// Renderbuffer formats holding exactly the window's bits; 0 where there is none.
GLenum colour_format(const WindowFormat& f) {
    // Only 8 bits per colour, with alpha 0 or 8, has a match; the 0 makes create() refuse.
    if (f.red != 8 || f.green != 8 || f.blue != 8) return 0;
    if (f.alpha == 0) return GL_RGB8;
    return f.alpha == 8 ? GL_RGBA8 : 0;
}

GLenum depth_format(const WindowFormat& f) {
    // The packed format is the single match for a window with stencil bits; any other stencil
    // combination gives 0.
    if (f.stencil == 8 && f.depth == 24) return GL_DEPTH24_STENCIL8;
    if (f.stencil != 0) return 0;
    switch (f.depth) {
    case 16: return GL_DEPTH_COMPONENT16;
    case 24: return GL_DEPTH_COMPONENT24;
    case 32: return GL_DEPTH_COMPONENT32;
    default: return 0;
    }
}

bool has_framebuffers() {
    return epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object");
}

}  // namespace

bool Offscreen::create(int width, int height) {
    // Releasing an earlier framebuffer also binds the window, so the format query below does not
    // read the old object's bits.
    destroy();
    if (width <= 0 || height <= 0 || !has_framebuffers()) return false;
    const WindowFormat f = window_format();
    const GLenum colour_fmt = colour_format(f);
    const GLenum depth_fmt = depth_format(f);
    // Multisampling is refused because a blit to single-sampled storage would merge the samples
    // instead of keeping them.
    if (f.samples != 0 || colour_fmt == 0 || (f.depth != 0 && depth_fmt == 0)) return false;

    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, colour_fmt, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (f.depth != 0) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depth_fmt, width, height);
        // The packed format serves depth and stencil together, so it goes to the combined
        // attachment point.
        const GLenum point = depth_fmt == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Must be asked before the window is bound again, since it reports on the bound framebuffer.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        destroy();
        return false;
    }
    // The size is stored only on success; after a failure w and h stay 0 from destroy().
    w = width;
    h = height;
    return true;
}

void Offscreen::destroy() {
    // fbo stands for the whole set: while it is 0 there are no renderbuffers to delete either.
    if (fbo == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    // depth stays 0 when the window has no depth bits.
    if (depth != 0) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
    w = h = 0;
}

void Offscreen::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo); }

// Copies the frame unscaled to the window's lower left corner, then binds the framebuffer again so
// that further drawing lands in it, not in the window.
void Offscreen::show() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bind();
}

// Leaves the two bindings split: drawing goes to the window, while reads come from the copy just
// made.
void Offscreen::take_from_window() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
}

// pixels must have room for width * height * 3 bytes. x and y count from the lower left corner,
// and the bottom row comes first.
void Offscreen::read_rgb(int x, int y, int width, int height, unsigned char* pixels) const {
    if (width <= 0 || height <= 0) return;
    const size_t row = static_cast<size_t>(width) * 3;
    // GL defines nothing for the part beyond the framebuffer.
    if (x < 0 || y < 0 || x + width > w || y + height > h) std::memset(pixels, 0, row * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // With GL's default alignment of 4, rows 5 pixels wide would start 16 bytes apart instead of
    // 15, and a 5 x 2 read would run past its 30 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}
