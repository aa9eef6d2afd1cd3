// The start-up's lines on standard error: the summary of the model, its warnings and the stops
// for numbers that are not finite. Each returns one line with its line end.
#pragma once
#include <string>

#include "model_check.h"

// "quilmar: before.dxf: N faces, box ..., centre (...), largest displacement L (face K) before
// deltap D".
std::string summary_line(const char* before, int64_t faces, const Box& box, const double* centre,
                         const FaceValue& largest, double deltap);

// The warning for a model without faces, with the hint to convert a CAD drawing.
std::string no_faces_line(const char* before);

// The warning that the first frame shows nothing, with the scale that would show all of it.
std::string out_of_view_line(double scale, double fitting_scale);

// The stop for a coordinate of the model file that is not a finite number.
std::string nonfinite_line(const char* before, const FaceValue& at);

// The stop for a mean corner whose sums overflow at a face.
std::string mean_overflow_line(const char* before, const FaceValue& at);

// The stop for a shift beyond single precision on farthest's axis, with the model's centre on it
// and the value farthest out.
std::string offset_overflow_line(const char* before, double centre, const FaceValue& farthest);

// The stop for a displacement (times deltap) or a swung corner that is not finite.
std::string displacement_line(const char* before, const char* after, double deltap, const FaceValue& at);

// The refusal of a model path that names no regular file; kind says what it names.
std::string not_a_file_line(const char* key, const char* path, const char* kind);
