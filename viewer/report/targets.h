// The report look's offscreen frames: the model is drawn into a scene target, smoothed from there
// into the shown target (edges blended with their neighbours), and the flat pictures drawn over it;
// the shown target is shown and read back by captures.
#pragma once
#include <epoxy/gl.h>

#include <string>

class FrameTargets {
public:
    // Makes both targets width x height and the smoothing pass. Returns false with the reason.
    bool create(int width, int height, std::string* error);
    // Binds the scene target for drawing, its viewport the whole frame.
    void begin_frame() const;
    // Smooths the scene into the shown target and leaves that bound for drawing.
    void smooth() const;
    // Copies the shown target into the window's back buffer at window_width x window_height,
    // scaled to fit with the frame's proportions, on the light background.
    void show(int window_width, int window_height, const float background[3]) const;
    // Binds the shown target for glReadPixels.
    void bind_for_reading() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_ = 0, height_ = 0;
    GLuint scene_ = 0, scene_colour_ = 0, shown_ = 0;
    GLuint smoothing_ = 0, empty_vertices_ = 0;
};
