// The framebuffer type: its attachments, the match to the window's format, the copies to and
// from the window.
#include "framebuffer.h"

#include <epoxy/gl.h>

#include <algorithm>

// Builds framebuffer objects in steps: create() makes and binds one, the attach calls act on
// whatever is bound and take the stored size, and complete() checks the result and binds the
// window again. create_like_window() runs those steps with formats derived from the window's bit
// counts, which must be queried while the window is still bound. take_from_window() and show()
// then copy colour between the two. A nonzero fbo_ marks a live object, and destroy() puts all the
// fields back to zero.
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

namespace {

// Renderbuffer formats holding exactly the window's bits; 0 where there is none.
GLenum colour_format(const WindowFormat& f) {
    // A 10-10-10-2 window, for example, gives 0 here, since an 8-bit copy would lose bits.
    if (f.red != 8 || f.green != 8 || f.blue != 8) return 0;
    if (f.alpha == 0) return GL_RGB8;
    return f.alpha == 8 ? GL_RGBA8 : 0;
}

GLenum depth_format(const WindowFormat& f) {
    // Stencil bits are matched only in the packed 24 + 8 layout; depth 16 with stencil 8 gives 0,
    // while depth 24 without stencil goes on to the switch.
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

bool Framebuffer::create(int width, int height) {
    // On an object that holds nothing this makes no GL call, so the first create() passes straight
    // through.
    destroy();
    if (width <= 0 || height <= 0 || !has_framebuffers()) return false;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    width_ = width;
    height_ = height;
    return true;
}

void Framebuffer::attach_renderbuffer(GLenum attachment, GLenum format) {
    // Once all the slots are taken the call attaches nothing and reports nothing. Each name has to
    // be stored, because destroy() deletes only what the array holds.
    if (renderbuffer_count_ == kMaxBuffers) return;
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    renderbuffers_[renderbuffer_count_++] = buffer;
}

void Framebuffer::attach_colour_texture(GLenum format) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The null pointer only reserves storage, so the contents are undefined until something is
    // drawn or copied in.
    glTexImage2D(GL_TEXTURE_2D, 0, format, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
}

bool Framebuffer::complete() {
    // The check looks at the bound framebuffer, so nothing may rebind between create() and here.
    // Without the fbo_ test, a failed create() would leave the window's own framebuffer to be
    // judged instead.
    const bool ok = fbo_ != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) destroy();
    return ok;
}

bool Framebuffer::create_like_window(int width, int height) {
    destroy();
    if (width <= 0 || height <= 0 || !has_framebuffers()) return false;
    const WindowFormat f = window_format();
    const GLenum colour = colour_format(f);
    const GLenum depth = depth_format(f);
    // A depth format of 0 is a mismatch only if the window has depth bits; a window without them
    // gets a colour buffer alone. Nothing has been made yet, so returning needs no clean-up.
    if (f.samples != 0 || colour == 0 || (f.depth != 0 && depth == 0)) return false;
    // The result can be ignored: the same size and extension tests have just passed.
    create(width, height);
    attach_renderbuffer(GL_COLOR_ATTACHMENT0, colour);
    if (f.depth != 0)
        attach_renderbuffer(depth == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                            depth);
    return complete();
}

void Framebuffer::destroy() {
    // fbo_ alone decides whether there is anything to delete, so a second call is harmless.
    if (fbo_ == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(renderbuffer_count_, renderbuffers_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    renderbuffer_count_ = 0;
    width_ = height_ = 0;
}

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
}

void Framebuffer::bind_for_reading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_); }

void Framebuffer::take_from_window() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The read buffer is state of the framebuffer bound for reading, so it is chosen after the
    // window is bound.
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // Only colour is copied, and the window must be at least width_ x height_, as GL leaves pixels
    // from outside the source undefined.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
}

void Framebuffer::show(int window_width, int window_height, const float background[3]) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Blits ignore the viewport; this sets it for whatever is drawn into the window next.
    glViewport(0, 0, window_width, window_height);
    if (window_width == width_ && window_height == height_) {
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return;
    }
    // The clear reaches the window, the draw framebuffer at this point, and colours the bars that
    // the scaled frame leaves uncovered.
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The smaller ratio keeps the whole frame visible. A 1600 x 1200 frame in a 1000 x 600 window
    // has ratios 0.625 and 0.5, so it is drawn 800 x 600 at x = 100, y = 0.
    const double fit =
        std::min(static_cast<double>(window_width) / width_, static_cast<double>(window_height) / height_);
    const int w = static_cast<int>(width_ * fit), h = static_cast<int>(height_ * fit);
    const int x = (window_width - w) / 2, y = (window_height - h) / 2;
    glBlitFramebuffer(0, 0, width_, height_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}
