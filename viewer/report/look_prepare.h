// The look keys' part of the start-up and of the clock, without GL: automatic amplification and
// framing after the model preparation, and the factor of the chosen motion.
#pragma once

// The factor that g_DeltaFaces carry over the true displacements (deltap, given or automatic).
extern double g_look_amplification;

// After prepare_model, which amplified by deltap (1 when deltap is automatic): applies deltap
// automatic and scale automatic from conf.look() to g_DeltaFaces, g_faces and g_bairitu.
void prepare_look(double deltap);

// Returns the deformation factor at the phase angle (radians) for conf's motion: its sine for
// the swing, (1 - cos) / 2 for the static motion, which runs 0 to 1 and back.
double motion_factor(double angle);
