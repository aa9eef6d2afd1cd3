// The report look's offscreen frames: the model is drawn into a scene target, smoothed from there
// into the shown target (edges blended with their neighbours), and the flat pictures drawn over it;
// the shown target is shown and read back by captures.
#pragma once
#include <string>

#include "framebuffer.h"

class FrameTargets {
public:
    // Makes both targets width x height and the smoothing pass. Returns false with the reason.
    bool create(int width, int height, std::string* error);
    // Binds the scene target for drawing, its viewport the whole frame.
    void begin_frame() const { scene_.bind(); }
    // Smooths the scene into the shown target and leaves that bound for drawing. The model is
    // drawn only inside the rectangle x, y, width, height of the frame; elsewhere the scene is the
    // background, all of it cleared to the colour given.
    void smooth(int x, int y, int width, int height, const float background[3]) const;
    // The frame as it is shown and captured.
    const Framebuffer& shown() const { return shown_; }

private:
    Framebuffer scene_, shown_;
    unsigned smoothing_ = 0, empty_vertices_ = 0;
};
