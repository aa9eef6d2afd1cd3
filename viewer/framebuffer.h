// A framebuffer object with the colour and depth buffers attached to it: the one place where
// frames kept apart from the window are made, copied to and from the window and read.
#pragma once

// GL names and enums as plain unsigned, so that users may include either GL header first.

// The window's pixel format as the default framebuffer of the current context reports it.
struct WindowFormat {
    int red, green, blue, alpha, depth, stencil, samples;
};
WindowFormat window_format();

class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Starts an empty width x height framebuffer (giving back any earlier one) and leaves it bound;
    // buffers are attached next, then complete() says whether it can be drawn into. False, with
    // nothing made, when the size is not positive or the context has no framebuffer objects.
    bool create(int width, int height);
    // Attaches a renderbuffer of format at attachment (GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT,
    // GL_DEPTH_STENCIL_ATTACHMENT) to the bound framebuffer.
    void attach_renderbuffer(unsigned attachment, unsigned format);
    // Attaches a colour texture of format, sampled linearly and clamped at its edges, so that a
    // later pass can read the frame; texture() names it.
    void attach_colour_texture(unsigned format);
    // Whether the buffers attached make a complete framebuffer; binds the window again. When not,
    // everything is given back.
    bool complete();

    // Makes a framebuffer whose colour and depth bits are exactly those of the current window, so
    // that a copy from the window keeps every bit; the window stays bound. False, with nothing
    // kept, when the window's format has no exact match (multisampling, unusual bit counts) or
    // the framebuffer cannot be made.
    bool create_like_window(int width, int height);

    // Gives the framebuffer and its buffers back; the window is bound again. Needs the context.
    void destroy();

    bool ready() const { return fbo_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    unsigned texture() const { return texture_; }

    // Binds it for drawing and reading, its viewport the whole frame.
    void bind() const;
    // Binds it for glReadPixels.
    void bind_for_reading() const;
    // Copies the window's back buffer pixel for pixel into it, then binds the window for drawing
    // and it for reading, so that glReadPixels reads the copy.
    void take_from_window() const;
    // Copies it into the window's back buffer of window_width x window_height: pixel for pixel
    // when the sizes agree, else scaled to fit with its proportions, centred on background (RGB).
    void show(int window_width, int window_height, const float background[3]) const;

private:
    static constexpr int kMaxBuffers = 3;
    unsigned fbo_ = 0, texture_ = 0;
    unsigned renderbuffers_[kMaxBuffers] = {};
    int renderbuffer_count_ = 0;
    int width_ = 0, height_ = 0;
};
