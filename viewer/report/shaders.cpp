// The GLSL sources of the report look.
#include "shaders.h"

// Three shader programs are kept here as strings: one for the model, one for flat pictures and one
// for smoothing. In the model program, corners are displaced and given a colour level first, the
// geometry stage then adds lighting and edge distances, and the last stage mixes fill and edge per
// pixel. Defining VALUES switches the colouring from displacement size to a separate value per
// corner. It has to be defined alike in the three model stages, since their inputs and outputs
// must match, and after the #version line, which GLSL requires first. The level uses the
// undeformed delta, so changing factor moves the shape but not its colours.
const char* const kModelVertex = R"(#version 330
layout(location = 0) in vec3 corner;
layout(location = 1) in vec3 delta;
#ifdef VALUES
layout(location = 2) in float value;
layout(location = 3) in float edges;
out float corner_value;
out float corner_edges;
#endif
uniform mat4 modelview;
uniform mat4 projection;
uniform float factor;
uniform float level_per_length;
out vec3 eye_position;
out float corner_level;
void main() {
    vec4 eye = modelview * vec4(corner - delta * factor, 1.0);
    eye_position = eye.xyz;
    corner_level = length(delta) * level_per_length;
    gl_Position = projection * eye;
#ifdef VALUES
    corner_value = value;
    corner_edges = edges;
#endif
}
)";

// A face arrives as four corners (a triangle repeats its third); it leaves as two triangles
// that carry every corner's screen distance to the face's four edges, so the fragment stage
// draws the edges, anti-aliased, in the same pass and never the diagonal.
const char* const kModelGeometry = R"(#version 330
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 4) out;
in vec3 eye_position[];
in float corner_level[];
uniform vec2 half_viewport;
uniform vec3 light_direction;
flat out float brightness;
out float level;
noperspective out vec4 edge_distance;
#ifdef VALUES
// Only the element's own edges are drawn; where they would cover more than half of the face's
// pixels they fade, so the colours of a fine mesh stay readable.
in float corner_value[];
in float corner_edges[];
uniform float edge_half_width;
out float value;
flat out float edge_fade;
#endif
void main() {
    vec3 normal = cross(eye_position[2] - eye_position[0], eye_position[3] - eye_position[1]);
    float size = length(normal);
    float facing = size > 0.0 ? abs(dot(normal / size, light_direction)) : 1.0;
    brightness = 0.45 + 0.55 * facing;
    vec2 screen[4];
    for (int i = 0; i < 4; ++i) screen[i] = half_viewport * gl_in[i].gl_Position.xy / gl_in[i].gl_Position.w;
#ifdef VALUES
    int bits = int(corner_edges[0] + 0.5);
    float perimeter = 0.0;
    for (int e = 0; e < 4; ++e)
        if (((bits >> e) & 1) != 0) perimeter += length(screen[(e + 1) % 4] - screen[e]);
    vec2 diagonal_a = screen[2] - screen[0], diagonal_b = screen[3] - screen[1];
    float area = 0.5 * abs(diagonal_a.x * diagonal_b.y - diagonal_a.y * diagonal_b.x);
    float covered = perimeter * (edge_half_width + 0.5);
    edge_fade = covered > 0.5 * area ? 0.5 * area / covered : 1.0;
#endif
    const int strip[4] = int[4](0, 1, 3, 2);
    // A triangle repeats its third corner, so the strip's second half would cover nothing.
    int emitted = gl_in[3].gl_Position == gl_in[2].gl_Position ? 3 : 4;
    for (int k = 0; k < emitted; ++k) {
        int i = strip[k];
        vec4 d;
        for (int e = 0; e < 4; ++e) {
            vec2 a = screen[e], b = screen[(e + 1) % 4];
            vec2 along = b - a;
            float length_ = length(along);
            vec2 to = screen[i] - a;
            d[e] = length_ > 1e-4 ? abs(along.x * to.y - along.y * to.x) / length_ : 1e9;
#ifdef VALUES
            if (((bits >> e) & 1) == 0) d[e] = 1e9;
#endif
        }
        edge_distance = d;
        level = corner_level[i];
#ifdef VALUES
        value = corner_value[i];
#endif
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)";

// A range that is empty or not a number gives level 0.5, which also avoids dividing by zero in the
// linear case. The diverging map scales each side of zero by its own end: with value_low -2 and
// value_high 4, -1 gives 0.25, 0 gives 0.5 and 2 gives 0.75. The edge fades over one pixel: with
// edge_half_width 1 it is full up to distance 0.5, half at 1 and gone from 1.5, so a distance of
// 1e9 draws nothing. Brightness is applied before the edge is mixed in, so edge colour does not
// vary with the light. A ghost keeps lighting and edges but has a grey fill.
const char* const kModelFragment = R"(#version 330
flat in float brightness;
in float level;
noperspective in vec4 edge_distance;
uniform sampler2D colour_map;
uniform float edge_half_width;
uniform float edge_strength;
uniform float opacity;
uniform bool ghost;
out vec4 colour;
#ifdef VALUES
// The value is interpolated across the face and mapped here, pixel by pixel, as scale_level maps it.
in float value;
flat in float edge_fade;
uniform float value_low;
uniform float value_high;
uniform bool diverging;
float value_level(float v) {
    if (!(value_high > value_low)) return 0.5;
    if (diverging) return clamp(v < 0.0 ? 0.5 * (1.0 - v / value_low) : 0.5 + 0.5 * v / value_high, 0.0, 1.0);
    return clamp((v - value_low) / (value_high - value_low), 0.0, 1.0);
}
#endif
void main() {
#ifdef VALUES
    vec3 fill = ghost ? vec3(0.55) : texture(colour_map, vec2(value_level(value), 0.5)).rgb;
#else
    vec3 fill = ghost ? vec3(0.55) : texture(colour_map, vec2(clamp(level, 0.0, 1.0), 0.5)).rgb;
#endif
    fill *= brightness;
    float d = min(min(edge_distance.x, edge_distance.y), min(edge_distance.z, edge_distance.w));
    float edge = edge_strength * (1.0 - smoothstep(edge_half_width - 0.5, edge_half_width + 0.5, d));
#ifdef VALUES
    edge *= edge_fade;
#endif
    colour = vec4(mix(fill, vec3(0.08), edge), opacity);
}
)";

// Positions are pixels with the origin at the bottom left and y upward. In a frame of 800 x 600,
// (0, 0) maps to (-1, -1), (400, 300) to the centre and (800, 600) to (1, 1). The division uses
// frame_size, so it must match the viewport for one unit to be one pixel.
const char* const kFlatVertex = R"(#version 330
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
uniform vec2 frame_size;
out vec2 texture_uv;
void main() {
    texture_uv = uv;
    gl_Position = vec4(2.0 * position / frame_size - 1.0, 0.0, 1.0);
}
)";

// In mode 1 the quad's v becomes the horizontal coordinate of the colour map, so a vertical bar
// runs through the map from v = 0 to v = 1, and solid is ignored. In mode 2 the red channel is
// coverage that scales alpha: solid alpha 0.8 at coverage 0.5 gives 0.4, so blending must be on
// for glyphs to have soft edges and an empty background. Other mode values fall through to the
// solid colour.
const char* const kFlatFragment = R"(#version 330
in vec2 texture_uv;
uniform int mode;  // 0 solid, 1 colour map along v, 2 text
uniform vec4 solid;
uniform sampler2D picture;
out vec4 colour;
void main() {
    if (mode == 1) colour = vec4(texture(picture, vec2(texture_uv.y, 0.5)).rgb, 1.0);
    else if (mode == 2) colour = vec4(solid.rgb, solid.a * texture(picture, texture_uv).r);
    else colour = solid;
}
)";

// One triangle over the whole frame, without vertex data.
const char* const kSmoothVertex = R"(#version 330
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
)";

// Anti-aliasing after the fact: where the brightness changes across a pixel, the pixel is blended
// with its four neighbours in proportion to the change; flat areas pass unchanged.
const char* const kSmoothFragment = R"(#version 330
uniform sampler2D scene;
out vec4 colour;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
ivec2 at;
ivec2 last;
// The frame's border pixels take themselves for their missing neighbours.
vec3 beside(ivec2 by) { return texelFetch(scene, clamp(at + by, ivec2(0), last), 0).rgb; }
void main() {
    at = ivec2(gl_FragCoord.xy);
    last = textureSize(scene, 0) - 1;
    vec3 m = texelFetch(scene, at, 0).rgb;
    vec3 n = beside(ivec2(0, 1)), s = beside(ivec2(0, -1)), e = beside(ivec2(1, 0)), w = beside(ivec2(-1, 0));
    float l_m = luma(m), l_n = luma(n), l_s = luma(s), l_e = luma(e), l_w = luma(w);
    float low = min(l_m, min(min(l_n, l_s), min(l_e, l_w)));
    float high = max(l_m, max(max(l_n, l_s), max(l_e, l_w)));
    float weight = smoothstep(0.05, 0.5, high - low) * 0.5;
    colour = vec4(mix(m, 0.25 * (n + s + e + w), weight), 1.0);
}
)";
