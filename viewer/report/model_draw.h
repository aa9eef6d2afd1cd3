// The model of the report look: corners and displacements uploaded once, drawn with shaders.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "colour_scale.h"
#include "face_corner.h"

// What one draw of the model depends on besides the buffers.
struct ModelView {
    float modelview[16];   // column-major, on corners relative to the upload origin
    float projection[16];
    float factor;
    int width, height;     // of the frame, pixels
    bool edges;
};

class ModelDrawing {
public:
    // Compiles the shaders and uploads the faces, four corners each, relative to origin; the
    // colour map's table becomes a texture. With values (of count faces) and their scale, the
    // faces are coloured by the values instead of the displacement and show only the element
    // edges the values name. Returns false with the reason.
    bool create(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, const double origin[3],
                std::string* error, const FaceValues* values = nullptr, const ColourScale* scale = nullptr);
    // Draws the deformed model, one draw call.
    void draw(const ModelView& view) const;
    // Draws the undeformed shape faintly and leaves the depth alone, so the model drawn after it
    // covers it wherever they overlap.
    void draw_ghost(const ModelView& view) const;
    GLuint colour_map() const { return colour_map_; }
    // Replaces the displacements (another state of the same faces) and the colour scale with them.
    void replace_moves(const FACE_CORNER* deltas, int32_t count);
    // Colours by the displacement with largest (amplified) at the map's top, whatever the
    // displacements are, until called with 0: one scale over the states of a history.
    void hold_displacement_scale(double largest);
    // Replaces the values (four per face, another state's) after the scale given to create
    // changed with them.
    void replace_values(const float* corners, int32_t count);

private:
    void draw_with(const ModelView& view, float factor, bool ghost, float opacity, float edge_strength) const;
    void fill_colour_map() const;
    GLuint program_ = 0, vertex_array_ = 0, colour_map_ = 0, moves_buffer_ = 0, values_buffer_ = 0;
    bool diverging_map_ = false;
    double held_largest_ = 0;
    GLsizei corners_ = 0;
    float level_per_length_ = 0;
    const ColourScale* scale_ = nullptr;  // borrowed; null: coloured by the displacement
};
