// An offscreen framebuffer with the window's pixel format: a frame drawn once is kept in it, to
// be shown by a copy to the window's back buffer or read back for captures. Drawing into it
// directly is not pixel for pixel drawing into the window on llvmpipe, which keeps window rows
// top first and these bottom first: a few edge pixels of a frame come out differently.
#pragma once

class Offscreen {
public:
    // Makes (or remakes) a width x height framebuffer whose colour and depth bits are those of
    // the current window; the window stays bound. False, with nothing kept, when the context
    // has no framebuffer objects, the window's format has no exact match (multisampling,
    // unusual bit counts) or the framebuffer is incomplete.
    bool create(int width, int height);
    // Gives the framebuffer back; the window is bound again. Needs the context current.
    void destroy();
    bool ready() const { return fbo != 0; }
    int width() const { return w; }
    int height() const { return h; }

    // Binds it for drawing and reading.
    void bind() const;
    // Copies its colour pixel for pixel into the window's back buffer, then binds it again.
    void show() const;
    // Copies the window's back buffer pixel for pixel into it, then binds the window for
    // drawing and it for reading, so that glReadPixels reads the copy.
    void take_from_window() const;
    // Reads the width x height rectangle at (x, y) as RGB bytes, bottom row first, rows without
    // padding, into pixels (caller's buffer of width * height * 3 bytes). Pixels that lie
    // outside the framebuffer are set to 0. Leaves it bound for reading, the pack alignment 1.
    void read_rgb(int x, int y, int width, int height, unsigned char* pixels) const;

private:
    unsigned fbo = 0, colour = 0, depth = 0;
    int w = 0, h = 0;
};
