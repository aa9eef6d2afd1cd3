// The GLSL sources of the report look.
#pragma once

// The model: corner minus displacement times factor, a flat normal per face on the deformed
// shape lit from both sides, colour by the displacement's size, edges by their screen distance.
extern const char* const kModelVertex;
extern const char* const kModelGeometry;
extern const char* const kModelFragment;

// Flat pictures in frame pixels: solid colour, the colour map along v, or text coverage.
extern const char* const kFlatVertex;
extern const char* const kFlatFragment;

// The smoothing pass over the drawn scene: a frame-filling triangle and anti-aliasing that blends
// each pixel with its neighbours where the brightness changes.
extern const char* const kSmoothVertex;
extern const char* const kSmoothFragment;
