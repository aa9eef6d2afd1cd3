// The report look's offscreen frames: the scene, smoothed into the shown frame.
#include "targets.h"

#include <epoxy/gl.h>

#include "gl_program.h"
#include "shaders.h"

bool FrameTargets::create(int width, int height, std::string* error) {
    smoothing_ = build_program(kSmoothVertex, nullptr, kSmoothFragment, error);
    if (smoothing_ == 0) return false;
    glGenVertexArrays(1, &empty_vertices_);

    // The smoothing pass samples the scene, so its colour is a texture.
    bool made = scene_.create(width, height);
    if (made) {
        scene_.attach_colour_texture(GL_RGBA8);
        scene_.attach_renderbuffer(GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24);
        made = scene_.complete();
    }
    if (made && shown_.create(width, height)) {
        shown_.attach_renderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8);
        if (shown_.complete()) return true;
    }
    *error = "no offscreen frame of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    return false;
}

// The pass leaves flat pixels as they are, and the scene is flat beyond one pixel around the
// model's rectangle; there the background is cleared instead, which writes the same bytes for
// less work than sampling five texels a pixel.
void FrameTargets::smooth(int x, int y, int width, int height, const float background[3]) const {
    shown_.bind();
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x - 1, y - 1, width + 2, height + 2);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(smoothing_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_.texture());
    glUniform1i(glGetUniformLocation(smoothing_, "scene"), 0);
    glBindVertexArray(empty_vertices_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
}
