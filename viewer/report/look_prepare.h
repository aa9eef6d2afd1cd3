// The look keys' part of the start-up and of the clock, without GL: framing after the
// model preparation, and the factor of the chosen motion.
#pragma once
#include <functional>

// The factor that g_DeltaFaces carry over the true displacements (deltap, given or automatic),
// set by prepare_model.
extern double g_look_amplification;

// For a model that plays several states: visits each state with g_DeltaFaces holding it as drawn
// and the lowest factor of its motion (the highest is 1), then leaves g_DeltaFaces as they were.
using StatesVisitor = void (*)(const std::function<void(double low)>& visit);
// The framing of scale automatic then takes the box every state reaches, not the one state of
// g_DeltaFaces; null (the default) frames g_DeltaFaces over conf's motion.
void frame_states_by(StatesVisitor visitor);

// After prepare_model: for scale automatic, moves g_faces so that the box of the whole motion is
// centred on the point the view turns about, positiond values shifting from there.
void prepare_look();

// For scale automatic: returns the scale at which the whole motion, turned by the start angles,
// fits a frame of width x height pixels (the report look's model area in that look).
double automatic_scale(int width, int height);

// The plain look's view box for a window of width x height, as half its width and height: the
// box of -kViewHalf..kViewHalf on both axes without the window key (a window that is not square
// stretches the picture); with it, view_half_extents of the window.
void plain_view_box(int width, int height, double* half_width, double* half_height);

// The chosen look's view box for a window of width x height: the plain look's, or that of the
// report look's model area.
void look_view_box(int width, int height, double* half_width, double* half_height);

// Returns the deformation factor at the phase angle (radians) for conf's motion: its sine for
// the swing, (1 - cos) / 2 for the static motion, which runs 0 to 1 and back.
double motion_factor(double angle);
