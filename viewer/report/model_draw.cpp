// The model of the report look: corners and displacements uploaded once, drawn with shaders.
#include "model_draw.h"

#include <cmath>
#include <string>
#include <vector>

#include "colour_map.h"
#include "framing.h"
#include "gl_program.h"
#include "memory_limit.h"
#include "shaders.h"

// Light from the upper left, in front: both sides of a face catch it alike.
static const float kLight[3] = {-0.3f, 0.4f, 0.866f};

// Makes a strip of 256 x 1 texels and leaves it bound. The size is fixed, so fill_colour_map can
// overwrite it in place.
static GLuint colour_map_texture(const unsigned char (*table)[3]) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, table);
    // Linear filtering blends neighbouring table entries, and clamping keeps the two ends of the
    // map from mixing. A minifying filter without mipmaps is needed, as only level 0 is given.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Fills a new buffer and records it as an attribute of the vertex array bound at the time, so the
// caller binds one first. count is in floats, size in floats per corner.
static GLuint upload(const float* data, size_t count, GLuint location, GLint size) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(float)), data, GL_STATIC_DRAW);
    // glBufferData tells of a failed allocation only through the error flag, so it is read before
    // the buffer is put to use.
    if (glGetError() == GL_OUT_OF_MEMORY) stop_out_of_memory("the model's GL buffers were made");
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(location);
    return buffer;
}

static GLuint upload(const std::vector<float>& data, GLuint location, GLint size = 3) {
    return upload(data.data(), data.size(), location, size);
}

// The source with the face values' parts switched on, after its #version line.
static std::string with_values(const char* source) {
    std::string text(source);
    // GLSL lets nothing but blanks and comments stand before #version, so the define goes in
    // behind the first line.
    const size_t line_end = text.find('\n') + 1;
    return text.insert(line_end, "#define VALUES\n");
}

bool ModelDrawing::create(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, const double origin[3],
                          std::string* error, const FaceValues* values, const ColourScale* scale) {
    if (values != nullptr) {
        const std::string v = with_values(kModelVertex), g = with_values(kModelGeometry), f = with_values(kModelFragment);
        program_ = build_program(v.c_str(), g.c_str(), f.c_str(), error);
    } else {
        program_ = build_program(kModelVertex, kModelGeometry, kModelFragment, error);
    }
    // Up to here only the program has been asked for, so a failed build leaves no texture or
    // buffer behind.
    if (program_ == 0) return false;
    // From here on a non-null scale_ means that the faces carry values. The pointer is read again
    // at later draws, so the scale must outlive its use here.
    scale_ = values != nullptr ? scale : nullptr;
    diverging_map_ = scale_ != nullptr && scale_->diverging;
    if (diverging_map_) {
        unsigned char table[256][3];
        diverging_map(table);
        colour_map_ = colour_map_texture(table);
    } else {
        colour_map_ = colour_map_texture(kColourMap);
    }
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<float> corners, moves;
    // Four corners of three coordinates make 12 floats a face. replace_moves writes the same
    // order, which keeps displacements and corners paired.
    corners.reserve(n * 12);
    moves.reserve(n * 12);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            // The difference is taken in double and rounded to float afterwards: floats near
            // 1000000 lie 0.0625 apart, too coarse for a detail of 0.01 on a model far from zero.
            const double p[3] = {faces[i].x[c] - origin[0], faces[i].y[c] - origin[1], faces[i].z[c] - origin[2]};
            const double d[3] = {deltas[i].x[c], deltas[i].y[c], deltas[i].z[c]};
            for (int k = 0; k < 3; ++k) corners.push_back(static_cast<float>(p[k]));
            for (int k = 0; k < 3; ++k) moves.push_back(static_cast<float>(d[k]));
        }
    }
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    upload(corners, 0);
    moves_buffer_ = upload(moves, 1);
    if (scale_ != nullptr) {
        std::vector<float> edges;
        edges.reserve(n * 4);
        // Attributes are read per corner, so the face's one edges value is repeated for its four
        // corners.
        for (size_t i = 0; i < n; ++i) edges.insert(edges.end(), 4, values->edges[i]);
        // The first state's; the others replace them as they come.
        values_buffer_ = upload(values->corners.data(), n * 4, 2, 1);
        upload(edges, 3, 1);
    }
    // Unbound, so that attribute calls made elsewhere cannot alter this vertex array.
    glBindVertexArray(0);
    corners_ = static_cast<GLsizei>(n * 4);
    const double largest = largest_displacement(deltas, count).value;
    // Map level per unit of length: a largest displacement of 0.5 gives 2, so one of 0.25 lies
    // halfway up. 0 stands for a model that does not move, which draw tests for, and avoids the
    // division.
    level_per_length_ = largest > 0 ? static_cast<float>(1 / largest) : 0.0f;
    return true;
}

// Overwrites the buffer create made, which cannot grow here: count must not exceed the one given
// to create.
void ModelDrawing::replace_moves(const FACE_CORNER* deltas, int32_t count) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<float> moves;
    moves.reserve(n * 12);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            moves.push_back(static_cast<float>(deltas[i].x[c]));
            moves.push_back(static_cast<float>(deltas[i].y[c]));
            moves.push_back(static_cast<float>(deltas[i].z[c]));
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, moves_buffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(moves.size() * sizeof(float)), moves.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A held scale wins over this state's own largest displacement, so equal colours mean equal
    // displacements from state to state.
    const double largest = held_largest_ > 0 ? held_largest_ : largest_displacement(deltas, count).value;
    level_per_length_ = largest > 0 ? static_cast<float>(1 / largest) : 0.0f;
}

void ModelDrawing::hold_displacement_scale(double largest) {
    held_largest_ = largest;
    // Called with 0, the level in use stays until the next replace_moves works out its own.
    if (largest > 0) level_per_length_ = static_cast<float>(1 / largest);
}

// Rewrites the texture in place, so the name handed out by colour_map() stays valid. The local
// table is filled and read only for the diverging map.
void ModelDrawing::fill_colour_map() const {
    unsigned char table[256][3];
    if (diverging_map_) diverging_map(table);
    glBindTexture(GL_TEXTURE_2D, colour_map_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_BYTE, diverging_map_ ? table : kColourMap);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Does nothing for a model created without values. corners must hold four floats for each of count
// faces, again no more faces than create was given.
void ModelDrawing::replace_values(const float* corners, int32_t count) {
    if (scale_ == nullptr) return;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    glBindBuffer(GL_ARRAY_BUFFER, values_buffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * 4 * sizeof(float)), corners);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The overlay's bar reads the same texture, so it follows the map.
    if (scale_->diverging != diverging_map_) {
        // diverging_map_ records which table the texture holds, so the upload happens only when
        // the scale changes kind.
        diverging_map_ = scale_->diverging;
        fill_colour_map();
    }
}

void ModelDrawing::draw(const ModelView& view) const {
    // Sets the depth mask and function but not the depth test, which must be on already;
    // Overlay::draw turns it back on when it ends.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    // With nothing moving and no values the map would paint all of it its lowest colour, which
    // no bar explains: the faces are shaded in the ghost's neutral grey instead.
    const bool neutral = scale_ == nullptr && level_per_length_ == 0;
    draw_with(view, view.factor, neutral, 1.0f, view.edges ? 0.85f : 0.0f);
}

void ModelDrawing::draw_ghost(const ModelView& view) const {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Factor 0 leaves the corners at their undeformed places, whatever the view's factor is.
    draw_with(view, 0.0f, true, 0.22f, view.edges ? 0.5f : 0.0f);
    // The mask also governs glClear, so leaving it off would keep the next frame's depth from
    // being cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void ModelDrawing::draw_with(const ModelView& view, float factor, bool ghost, float opacity,
                             float edge_strength) const {
    glUseProgram(program_);
    glUniformMatrix4fv(glGetUniformLocation(program_, "modelview"), 1, GL_FALSE, view.modelview);
    glUniformMatrix4fv(glGetUniformLocation(program_, "projection"), 1, GL_FALSE, view.projection);
    glUniform1f(glGetUniformLocation(program_, "factor"), factor);
    glUniform1f(glGetUniformLocation(program_, "level_per_length"), level_per_length_);
    glUniform2f(glGetUniformLocation(program_, "half_viewport"), view.width / 2.0f, view.height / 2.0f);
    glUniform3fv(glGetUniformLocation(program_, "light_direction"), 1, kLight);
    // Inner edges are drawn from both faces, outer ones from one: this gives both a visible line
    // at every frame size.
    glUniform1f(glGetUniformLocation(program_, "edge_half_width"), std::fmax(0.8f, view.height / 900.0f));
    glUniform1f(glGetUniformLocation(program_, "edge_strength"), edge_strength);
    glUniform1f(glGetUniformLocation(program_, "opacity"), opacity);
    glUniform1i(glGetUniformLocation(program_, "ghost"), ghost ? 1 : 0);
    // The limits are read from the borrowed scale at each draw, so a change in them shows without
    // an upload.
    if (scale_ != nullptr) {
        glUniform1f(glGetUniformLocation(program_, "value_low"), static_cast<float>(scale_->low));
        glUniform1f(glGetUniformLocation(program_, "value_high"), static_cast<float>(scale_->high));
        glUniform1i(glGetUniformLocation(program_, "diverging"), scale_->diverging ? 1 : 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colour_map_);
    glUniform1i(glGetUniformLocation(program_, "colour_map"), 0);
    glBindVertexArray(vertex_array_);
    // This primitive hands the geometry stage four vertices at a time, so a face's corners arrive
    // together. It relies on four corners in a row per face, as create stored them.
    glDrawArrays(GL_LINES_ADJACENCY, 0, corners_);
    glBindVertexArray(0);
    glUseProgram(0);
}
