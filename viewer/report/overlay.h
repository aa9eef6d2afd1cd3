// The report look's flat pictures over the model: title, colour bar with its values, the label
// of amplification and phase, and the axis triad.
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "colour_scale.h"
#include "font_atlas.h"
#include "shaped_text.h"

// What the overlay shows on one frame.
struct OverlayContent {
    const char* title;
    const ColourScale* scale = nullptr;  // the quantity the faces are coloured by; null: the displacement
    std::string heading;                 // that quantity's name and unit, over its bar
    double largest;        // the largest true displacement, the colour bar's top
    double amplification;  // the factor the displacements are drawn with
    double phase_degrees;  // of the motion, 0 to 360
    double turn[3][3];     // the view's turn, row-major: screen x, y, z of each model axis
    bool bar = true;       // the colour bar and its values
    bool rest = true;      // the title, the label and the triad
};

class Overlay {
public:
    // Loads the font and builds the shaders for frames of width x height pixels whose panel
    // begins at column panel; colour_map is the model's colour map texture (borrowed). Returns
    // false with the reason.
    bool create(int width, int height, int panel, GLuint colour_map, std::string* error);
    // Draws over the frame bound for drawing, without depth.
    void draw(const OverlayContent& content);

private:
    struct Vertex {
        float x, y, u, v;
    };
    void line(float x0, float y0, float x1, float y1, float width);
    void text(const GlyphAtlas& atlas, const std::string& s, float x, float y);
    void quads(const std::vector<GlyphQuad>& glyphs, float x, float y);
    // A title the atlas cannot draw, shaped once per title text; false when it cannot be.
    bool shape_title(const std::string& title);
    void title(const OverlayContent& content);
    void flush(int mode, const float colour[4], GLuint texture);
    void upload_atlas(const GlyphAtlas& atlas, GLuint* texture);
    void colour_bar(const OverlayContent& content);
    void quantity_values(const OverlayContent& content, float x, float bottom, float top);
    void label(const OverlayContent& content);
    void triad(const OverlayContent& content);

    int width_ = 0, height_ = 0, panel_ = 0;  // panel_: the panel's first column
    GLuint program_ = 0, vertex_array_ = 0, buffer_ = 0, colour_map_ = 0;
    GlyphAtlas label_font_, title_font_;
    GLuint label_texture_ = 0, title_texture_ = 0;
    int title_pixels_ = 0;
    std::string shaped_for_;
    bool shaped_ok_ = false;
    ShapedLine shaped_title_;
    GLuint shaped_texture_ = 0;
    std::vector<Vertex> batch_;
};
