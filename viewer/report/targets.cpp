// The report look's offscreen frames: multisampled drawing, resolved into the shown frame.
#include "targets.h"

#include <algorithm>

static GLuint framebuffer_with(int width, int height, int samples, bool depth) {
    GLuint fb = 0, colour = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth) {
        GLuint depth_buffer = 0;
        glGenRenderbuffers(1, &depth_buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer);
    }
    return fb;
}

bool FrameTargets::create(int width, int height, std::string* error) {
    width_ = width;
    height_ = height;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    const int samples = std::min(4, static_cast<int>(max_samples));
    sampled_ = framebuffer_with(width, height, samples, true);
    const bool sampled_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    shown_ = framebuffer_with(width, height, 0, false);
    const bool shown_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (sampled_ok && shown_ok) return true;
    *error = "no offscreen frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return false;
}

void FrameTargets::begin_frame() const {
    glBindFramebuffer(GL_FRAMEBUFFER, sampled_);
    glViewport(0, 0, width_, height_);
}

void FrameTargets::resolve() const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sampled_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void FrameTargets::show(int window_width, int window_height, const float background[3]) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, shown_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, window_width, window_height);
    // A window of the frame's size takes the frame pixel for pixel.
    if (window_width == width_ && window_height == height_) {
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return;
    }
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const double fit = std::min(static_cast<double>(window_width) / width_, static_cast<double>(window_height) / height_);
    const int w = static_cast<int>(width_ * fit), h = static_cast<int>(height_ * fit);
    const int x = (window_width - w) / 2, y = (window_height - h) / 2;
    glBlitFramebuffer(0, 0, width_, height_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void FrameTargets::bind_for_reading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, shown_); }
