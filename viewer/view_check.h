// Whether the first frame shows any of the model: the drawing's transform chain worked out on
// the face records, without GL.
#pragma once
#include <cstdint>

#include "camera.h"
#include "face_corner.h"

struct ViewFit {
    bool any_inside = false;   // some face may reach into the view volume
    double fitting_scale = 0;  // when none does: the largest scale that puts every drawn corner inside it
};

// Moves every corner slot (face minus displacement times multipie) by minus the eye point, turns
// it about x, y, then z, scales it and views it from (0, 0, kEyeDistance) into the box of
// half_width x half_height by kNear..kFar in front of the eye. A face counts as inside unless
// all its corners lie beyond one and the same side of the box.
ViewFit fit_view(const FACE_CORNER* faces, const FACE_CORNER* deltas, int32_t count, const FrameView& view,
                 double half_width, double half_height);

// The deformation factor of the first frame (the clock ticks once before the first drawing), for
// the swing or the static motion.
double first_frame_multipie(double cycle, bool static_motion);
