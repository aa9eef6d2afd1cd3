// A look: one way of drawing the model, driven by the window's callbacks or by any other loop
// that owns a GL context. A look calls no GLUT: showing a frame (the buffer swap), redisplay
// requests and key routing stay with the caller.
//
// The caller's order: the frame's size in g_window_width and g_window_height, the context
// current, set_up_scene (scene.h), then start once; then display for every frame, reshape when
// the size changes, key for every key, and frame_for_capture before reading a captured frame.
#pragma once

class LookRenderer {
public:
    virtual ~LookRenderer() = default;
    // Builds what the look draws with for frames of width x height and leaves the frame of the
    // current view ready for a capture. Ends the process with status 1 and a line on standard
    // error when it cannot.
    virtual void start(int width, int height) = 0;
    // Draws the current view into the default framebuffer's back buffer, to be swapped.
    virtual void display() = 0;
    // Draws the current view for a loop that shows nothing: what frame_for_capture reads next
    // is as after display, whatever the back buffer holds. By default display itself.
    virtual void draw_unshown() { display(); }
    // The window is now width x height. Returns true when the look wants a redisplay.
    virtual bool reshape(int width, int height) = 0;
    // Returns true when key is one of the look's own keys, taken here (the caller redisplays);
    // false leaves it to the shared keys.
    virtual bool key(unsigned char key) = 0;
    // Leaves the frame last shown (before the first display, the frame it will draw) in the
    // framebuffer glReadPixels reads.
    virtual void frame_for_capture() = 0;
};

// The look the settings chose (the look key); the plain look by default.
LookRenderer& chosen_look();
