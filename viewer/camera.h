// The camera every look shares: its constants, the view of one frame, and the turn and view box
// both looks and the start-up checks work with. No GL.
#pragma once

// The view box: the shorter side of a frame spans -kViewHalf..kViewHalf, depth kNear..kFar in
// front of the eye.
constexpr double kViewHalf = 1.2;
constexpr double kNear = 0.01;
constexpr double kFar = 100;
// The base camera looks from (0, 0, kEyeDistance) at the origin.
constexpr double kEyeDistance = 3.5;
// A frame's eye point lies kEyeAhead in front of its camera offsets on z, so with all offsets 0
// the view turns about (0, 0, kEyeAhead).
constexpr double kEyeAhead = 5;
// Centring puts the model's mean corner this far in front of the origin on z.
constexpr double kCentreDepth = 1.2;

// The view of one frame: what the drawing of either look depends on besides the model.
struct FrameView {
    float theta[3];   // turns about x, y, z, degrees
    float idou[3];    // camera offsets
    float scale;      // the base matrix's scale: the scale setting times every zoom since
    double multipie;  // deformation factor
};

// The view the state variables and the zooms so far give.
FrameView current_frame_view();

// Sets the base scale (at scene set-up, from g_bairitu).
void set_view_scale(float scale);
// Multiplies the base scale by factor, in single precision as the fixed-function matrix does.
void zoom_view(float factor);

// The turn the drawing applies to the model, Rz Ry Rx for angles in degrees about x, y and z,
// as a row-major matrix: row k gives the view's axis k of each model axis.
void view_turn(const double angles[3], double r[3][3]);

// Half the width and height of the view box for a frame of width x height pixels: the shorter
// side spans -kViewHalf to kViewHalf, the longer one as much more as the frame is longer.
void view_half_extents(int width, int height, double* half_width, double* half_height);
