// The report look's offscreen frames: a multisampled target it draws into and a plain one the
// samples are resolved into, which is shown and read back by captures.
#pragma once
#include <epoxy/gl.h>

#include <string>

class FrameTargets {
public:
    // Makes both targets width x height with up to 4 samples. Returns false with the reason.
    bool create(int width, int height, std::string* error);
    // Binds the multisampled target for drawing, its viewport the whole frame.
    void begin_frame() const;
    // Resolves the samples into the shown target.
    void resolve() const;
    // Copies the shown target into the window's back buffer at window_width x window_height,
    // scaled to fit with the frame's proportions, on the light background.
    void show(int window_width, int window_height, const float background[3]) const;
    // Binds the shown target for glReadPixels.
    void bind_for_reading() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    GLuint sampled_ = 0, shown_ = 0;
};
