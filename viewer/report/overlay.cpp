// The report look's flat pictures over the model: title, colour bar, label and axis triad.
#include "overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gl_program.h"
#include "layout.h"
#include "shaders.h"

// Draws flat pictures in pixel coordinates over the finished model. create has to succeed first:
// it builds the glyph atlases, the program and the one vertex buffer. draw then sets the GL state
// and calls a helper for each picture. The helpers collect triangles in batch_ through line, text
// and quads, and flush draws them with one mode, colour and texture and empties the batch. A
// helper must therefore flush before it changes any of these, and flush relies on the program and
// vertex array that draw has bound.
static const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
static const float kInk[4] = {0.1f, 0.1f, 0.12f, 1};
static const float kAxisColours[3][4] = {{0.8f, 0.15f, 0.1f, 1}, {0.1f, 0.6f, 0.15f, 1}, {0.15f, 0.3f, 0.85f, 1}};
static const char* const kAxisNames[3] = {"X", "Y", "Z"};
// The number of intervals, so the loops run to it inclusive and give six ticks: a largest
// displacement of 2 is marked 0, 0.4, 0.8, 1.2, 1.6 and 2.
static const int kBarTicks = 5;

// flush passes these numbers to the shader as they are, so the two have to agree.
enum Mode { kSolid = 0, kMap = 1, kText = 2 };

bool Overlay::create(int width, int height, int panel, GLuint colour_map, std::string* error) {
    width_ = width;
    height_ = height;
    panel_ = panel;
    colour_map_ = colour_map;
    // Only the font sizes are used, and they depend on the height alone, so it does not matter
    // here whether there is a title.
    const ReportLayout layout = report_layout(width, height, false);
    if (!build_atlas(kFontPath, layout.label_pixels, &label_font_, error)) return false;
    if (!build_atlas(kFontPath, layout.title_pixels, &title_font_, error)) return false;
    title_pixels_ = layout.title_pixels;
    program_ = build_program(kFlatVertex, nullptr, kFlatFragment, error);
    if (program_ == 0) return false;
    upload_atlas(label_font_, &label_texture_);
    upload_atlas(title_font_, &title_texture_);
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Each vertex is two floats of position and two of texture coordinates. The vertex array
    // remembers buffer_ with this layout, so flush can refill the buffer without describing it
    // again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    return true;
}

void Overlay::upload_atlas(const GlyphAtlas& atlas, GLuint* texture) {
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    // Rows of one-byte pixels may have a width that is no multiple of 4; with GL's default
    // alignment such rows would be read askew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.pixels.data());
    // Nearest texels keep the glyphs sharp, which works because text and title place them on whole
    // pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Overlay::draw(const OverlayContent& content) {
    glViewport(0, 0, width_, height_);
    // Without this the model's depths could hide parts of the overlay. It is turned on again at
    // the end, as the model's drawing counts on it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform2f(glGetUniformLocation(program_, "frame_size"), static_cast<float>(width_), static_cast<float>(height_));
    glBindVertexArray(vertex_array_);

    // A model that does not move has no displacements to scale: a bar of zeros would say nothing.
    if (content.bar && (content.scale != nullptr || content.largest > 0)) colour_bar(content);
    if (content.rest) {
        triad(content);
        if (content.title != nullptr && content.title[0] != '\0') title(content);
        label(content);
    }

    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

// The map from bottom (0) to top (the largest displacement) in the panel, its values beside it.
void Overlay::colour_bar(const OverlayContent& content) {
    const float unit = static_cast<float>(label_font_.line_height);
    const float bar_width = std::max(8.0f, 0.9f * unit);
    // At a height of 720 the bar runs from 302.4 to 590.4. label starts from the same 0.42, so the
    // two have to change together.
    const float bottom = 0.42f * height_, top = 0.82f * height_;
    const float x0 = panel_ + 0.8f * unit, x1 = x0 + bar_width;
    // The last number of each corner is the level in the map, 0 at the bottom and 1 at the top.
    batch_.push_back({x0, bottom, 0, 0});
    batch_.push_back({x1, bottom, 0, 0});
    batch_.push_back({x1, top, 0, 1});
    batch_.push_back({x0, bottom, 0, 0});
    batch_.push_back({x1, top, 0, 1});
    batch_.push_back({x0, top, 0, 1});
    flush(kMap, kInk, colour_map_);

    // One pixel up to a height of 720, then growing with the frame: 1.5 at 1080.
    const float thin = std::max(1.0f, height_ / 720.0f);
    line(x0, bottom, x1, bottom, thin);
    line(x0, top, x1, top, thin);
    line(x0, bottom, x0, top, thin);
    line(x1, bottom, x1, top, thin);
    // The bar's outline is still in the batch here; quantity_values draws it together with its own
    // ticks.
    if (content.scale != nullptr) return quantity_values(content, x1, bottom, top);
    for (int i = 0; i <= kBarTicks; ++i) {
        const float y = bottom + (top - bottom) * i / kBarTicks;
        line(x1, y, x1 + 0.25f * unit, y, thin);
    }
    // Ticks and text differ in mode and texture, so the lines go out before any glyph is added.
    flush(kSolid, kInk, 0);
    char value[32];
    for (int i = 0; i <= kBarTicks; ++i) {
        std::snprintf(value, sizeof value, "%.3g", content.largest * i / kBarTicks);
        const float y = bottom + (top - bottom) * i / kBarTicks;
        // y is the text's baseline; lowering it by about a third of the ascender brings the digits
        // level with their tick.
        text(label_font_, value, x1 + 0.4f * unit, y - 0.35f * label_font_.ascender);
    }
    text(label_font_, "displacement", panel_ + 0.4f * unit, top + 0.6f * unit);
    flush(kText, kInk, label_texture_);
}

// The ends of a quantity's bar (its extremes, or the fixed range with what lies beyond it) and
// round values between them where they leave the ends' labels readable; the name and unit above.
void Overlay::quantity_values(const OverlayContent& content, float x1, float bottom, float top) {
    const ColourScale& scale = *content.scale;
    const float unit = static_cast<float>(label_font_.line_height);
    const float thin = std::max(1.0f, height_ / 720.0f);
    std::vector<std::pair<float, std::string>> labels;
    char value[48];
    // The sign marks an end that also stands for the values beyond it.
    std::snprintf(value, sizeof value, "%s%.4g", scale.clamped_low ? "<= " : "", scale.low);
    labels.emplace_back(bottom, value);
    std::snprintf(value, sizeof value, "%s%.4g", scale.clamped_high ? ">= " : "", scale.high);
    labels.emplace_back(top, value);
    for (double tick : scale.ticks) {
        const float y = bottom + (top - bottom) * static_cast<float>(scale_level(scale, tick));
        // Ticks too near an end are dropped, as their text would run into the end's label: with a
        // unit of 20, those less than 18 pixels away.
        if (y - bottom < 0.9f * unit || top - y < 0.9f * unit) continue;
        std::snprintf(value, sizeof value, "%.4g", tick);
        labels.emplace_back(y, value);
    }
    for (const auto& l : labels) line(x1, l.first, x1 + 0.25f * unit, l.first, thin);
    flush(kSolid, kInk, 0);
    for (const auto& l : labels) text(label_font_, l.second, x1 + 0.4f * unit, l.first - 0.35f * label_font_.ascender);
    // A long name reaches left over the model's area rather than out of the frame.
    const float width = text_width(label_font_, content.heading);
    // With a unit of 20, a panel at 1080 and a frame 1280 wide, a heading of 150 pixels starts at
    // 1088 and one of 250 at 1022, left of the panel. The outer max holds the start at 8 for a
    // heading wider than the frame, which then runs out on the right.
    const float x = std::max(0.4f * unit, std::min(panel_ + 0.4f * unit, width_ - width - 0.4f * unit));
    text(label_font_, content.heading, x, top + 0.6f * unit);
    flush(kText, kInk, label_texture_);
}

// The amplification and the phase, in three short lines below the colour bar.
void Overlay::label(const OverlayContent& content) {
    const float unit = static_cast<float>(label_font_.line_height);
    char amplification[48], phase[48];
    std::snprintf(amplification, sizeof amplification, "x %.3g", content.amplification);
    // The two escaped bytes are the degree sign in UTF-8.
    std::snprintf(phase, sizeof phase, "phase %.0f\xc2\xb0", content.phase_degrees);
    const char* lines[3] = {"deformation", amplification, phase};
    float y = 0.42f * height_ - 1.6f * unit;
    for (const char* l : lines) {
        text(label_font_, l, panel_ + 0.4f * unit, y);
        y -= unit;
    }
    flush(kText, kInk, label_texture_);
}

// The model's axes as the view turns them, from the lower left corner.
void Overlay::triad(const OverlayContent& content) {
    const float unit = static_cast<float>(label_font_.line_height);
    // The second term leaves room for the letters beside the axes: with a unit of 20, a panel 200
    // wide allows the full 44, one 120 wide only 36.
    const float length = std::min(2.2f * unit, (width_ - panel_) / 2.0f - 1.2f * unit);
    const float cx = (panel_ + width_) / 2.0f, cy = 1.2f * unit + length;
    const float width = std::max(1.5f, height_ / 480.0f);
    for (int axis = 0; axis < 3; ++axis) {
        // Rows 0 and 1 of turn give the axis's share across and up the screen. For an axis
        // pointing straight at the viewer both are 0: line then adds nothing and the letter stands
        // at the centre.
        const float dx = static_cast<float>(content.turn[0][axis]), dy = static_cast<float>(content.turn[1][axis]);
        line(cx, cy, cx + length * dx, cy + length * dy, width);
        flush(kSolid, kAxisColours[axis], 0);
        // The letter is centred half a unit beyond the tip; the fixed shifts go from its middle to
        // its lower left, where text starts.
        const float tx = cx + (length + 0.5f * unit) * dx - 0.3f * unit, ty = cy + (length + 0.5f * unit) * dy - 0.35f * unit;
        text(label_font_, kAxisNames[axis], tx, ty);
        flush(kText, kAxisColours[axis], label_texture_);
    }
}

// A title in the atlas's characters keeps the atlas's rasterisation; any other is shaped.
void Overlay::title(const OverlayContent& content) {
    const float margin = label_font_.line_height * 0.6f;
    const float baseline = height_ - margin - title_font_.ascender;
    // When shaping fails the atlas is used after all, so a title is drawn either way. panel_ is
    // the width left of the panel, so the title is centred over the model and not over the whole
    // frame.
    if (atlas_covers(content.title) || !shape_title(content.title)) {
        const float x = (panel_ - text_width(title_font_, content.title)) / 2.0f;
        text(title_font_, content.title, std::max(margin, x), baseline);
        flush(kText, kInk, title_texture_);
        return;
    }
    const float x = (panel_ - shaped_title_.advance) / 2.0f;
    quads(shaped_title_.quads, std::round(std::max(margin, x)), std::round(baseline));
    flush(kText, kInk, shaped_texture_);
}

bool Overlay::shape_title(const std::string& title) {
    // The last title's result is kept, failure included, so a title is shaped and its messages are
    // printed once and not at every frame.
    if (title == shaped_for_) return shaped_ok_;
    shaped_for_ = title;
    std::string error;
    shaped_ok_ = shape_line(title, title_pixels_, kFontPath, &shaped_title_, &error);
    if (!shaped_ok_) {
        std::fprintf(stderr, "quilmar: the title cannot be shaped (%s); its characters outside Latin-1 show as ?\n",
                     error.c_str());
        return false;
    }
    if (!shaped_title_.uncovered.empty()) {
        std::fprintf(stderr, "quilmar: no installed font covers %s of the title; %s\n",
                     code_point_list(shaped_title_.uncovered).c_str(),
                     shaped_title_.uncovered.size() == 1 ? "it shows as an empty box" : "they show as empty boxes");
    }
    // The previous title's texture goes only after the new one has been shaped, and textures do
    // not pile up as titles change.
    if (shaped_texture_ != 0) glDeleteTextures(1, &shaped_texture_);
    glGenTextures(1, &shaped_texture_);
    glBindTexture(GL_TEXTURE_2D, shaped_texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, shaped_title_.atlas_width, shaped_title_.atlas_height, 0, GL_RED,
                 GL_UNSIGNED_BYTE, shaped_title_.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

// Adds a rectangle of two triangles, half the width to either side of the line: from (0,0) to
// (10,0) with width 2 it covers y from -1 to 1.
void Overlay::line(float x0, float y0, float x1, float y1, float width) {
    const float dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
    // Keeps the division below from a zero length; written as a negation, it turns away NaN as
    // well.
    if (!(length > 0)) return;
    const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
    const Vertex v[6] = {{x0 + nx, y0 + ny, 0, 0}, {x0 - nx, y0 - ny, 0, 0}, {x1 - nx, y1 - ny, 0, 0},
                         {x0 + nx, y0 + ny, 0, 0}, {x1 - nx, y1 - ny, 0, 0}, {x1 + nx, y1 + ny, 0, 0}};
    batch_.insert(batch_.end(), v, v + 6);
}

void Overlay::text(const GlyphAtlas& atlas, const std::string& s, float x, float y) {
    std::vector<GlyphQuad> glyphs;
    // Starting on a whole pixel lets the glyph's texels fall on the frame's pixels.
    lay_out_text(atlas, s, std::round(x), std::round(y), &glyphs);
    quads(glyphs, 0, 0);
}

// Shifts the glyphs by x and y, leaves their texture coordinates alone and adds two triangles for
// each.
void Overlay::quads(const std::vector<GlyphQuad>& glyphs, float x, float y) {
    for (const GlyphQuad& g : glyphs) {
        const GlyphQuad q = {g.x0 + x, g.y0 + y, g.x1 + x, g.y1 + y, g.u0, g.v0, g.u1, g.v1};
        const Vertex v[6] = {{q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0}, {q.x1, q.y1, q.u1, q.v1},
                             {q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
        batch_.insert(batch_.end(), v, v + 6);
    }
}

void Overlay::flush(int mode, const float colour[4], GLuint texture) {
    if (batch_.empty()) return;
    glUniform1i(glGetUniformLocation(program_, "mode"), mode);
    glUniform4fv(glGetUniformLocation(program_, "solid"), 1, colour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // Replaces the whole store, so a batch of any size fits and draws issued earlier keep the data
    // they were given.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)), batch_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
    // Left in the batch, these triangles would be drawn again by the next flush, in its mode and
    // colour.
    batch_.clear();
}
