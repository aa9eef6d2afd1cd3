// The report look's offscreen frames: the scene, smoothed into the shown frame.
#include "targets.h"

#include <algorithm>

#include "gl_program.h"
#include "shaders.h"

static GLuint attach_renderbuffer(GLenum attachment, GLenum format, int width, int height) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
}

static bool complete() { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

bool FrameTargets::create(int width, int height, std::string* error) {
    width_ = width;
    height_ = height;
    smoothing_ = build_program(kSmoothVertex, nullptr, kSmoothFragment, error);
    if (smoothing_ == 0) return false;
    glGenVertexArrays(1, &empty_vertices_);

    glGenFramebuffers(1, &scene_);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_);
    glGenTextures(1, &scene_colour_);
    glBindTexture(GL_TEXTURE_2D, scene_colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_colour_, 0);
    attach_renderbuffer(GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24, width, height);
    const bool scene_ok = complete();

    glGenFramebuffers(1, &shown_);
    glBindFramebuffer(GL_FRAMEBUFFER, shown_);
    attach_renderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, width, height);
    const bool shown_ok = complete();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (scene_ok && shown_ok) return true;
    *error = "no offscreen frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return false;
}

void FrameTargets::begin_frame() const {
    glBindFramebuffer(GL_FRAMEBUFFER, scene_);
    glViewport(0, 0, width_, height_);
}

void FrameTargets::smooth() const {
    glBindFramebuffer(GL_FRAMEBUFFER, shown_);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(smoothing_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_colour_);
    glUniform1i(glGetUniformLocation(smoothing_, "scene"), 0);
    glBindVertexArray(empty_vertices_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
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
