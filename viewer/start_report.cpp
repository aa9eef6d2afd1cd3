// The start-up's lines on standard error, formatted; printing and stopping are left to the caller.
#include "start_report.h"

#include <cmath>
#include <cstdio>

namespace {

// Turns finished values into text: the helpers in the unnamed namespace format one number, face or
// corner, and each public function joins them into a single string with its line feed. No state is
// kept, so calls may come in any order. Faces and corners are counted from 0 in a FaceValue but
// shown from 1, while axis indexes the letters below and must be 0 to 2.
const char* const kAxes = "xyz";

// Six significant digits, with an exponent where that is shorter: 1234567 gives 1.23457e+06.
// Infinities and NaN come out as words, which the lines about non-finite values rely on.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Three significant digits, rounded toward 0 so that the scale shown still fits.
std::string scale_down(double v) {
    // The negated comparison also catches NaN; none of these values has a logarithm to take a
    // digit's place from.
    if (!(v > 0) || !std::isfinite(v)) return number(v);
    // The place value of the third digit. For 0.012345 the logarithm's floor is -2, so unit is
    // 0.0001, and 123.45 units are cut to 123, shown as 0.0123.
    const double unit = std::pow(10.0, std::floor(std::log10(v)) - 2);
    return number(std::floor(v / unit) * unit);
}

std::string face_of(const FaceValue& at) { return "face " + std::to_string(at.face + 1); }

std::string corner_of(const FaceValue& at) {
    return face_of(at) + ", corner " + std::to_string(at.corner + 1) + ", " + kAxes[at.axis];
}

}  // namespace

// centre is read only when the box is not empty, and must then point to three values.
std::string summary_line(const char* before, int64_t faces, const Box& box, const double* centre,
                         const FaceValue& largest, double deltap) {
    std::string s = "quilmar: " + std::string(before) + ": " + std::to_string(faces) + (faces == 1 ? " face" : " faces");
    if (!box.empty) {
        s += ", box";
        for (int a = 0; a < 3; ++a) {
            s += std::string(a ? ", " : " ") + kAxes[a] + " " + number(box.lo[a]) + " to " + number(box.hi[a]);
        }
        // Rounding in the sums leaves a centre of 1e-17 where the model is symmetric: shown as 0.
        double extent = 0;
        // The longest side sets the tolerance, so it follows the model's size: a side of 2000
        // shows a centre below 2e-9 as 0.
        for (int a = 0; a < 3; ++a) extent = std::fmax(extent, box.hi[a] - box.lo[a]);
        s += ", centre";
        for (int a = 0; a < 3; ++a) {
            const double c = std::fabs(centre[a]) < 1e-12 * extent ? 0 : centre[a];
            s += std::string(a ? ", " : " (") + number(c);
        }
        s += ")";
    }
    // A negative face means that there is no largest displacement to name; face 0 is a real one.
    if (largest.face >= 0) {
        s += ", largest displacement " + number(largest.value) + " (" + face_of(largest) + ") before deltap " +
             number(deltap);
    }
    return s + "\n";
}

std::string no_faces_line(const char* before) {
    return "quilmar: warning: no faces found in " + std::string(before) +
           " (the viewer reads 3DFACE entities of corner pairs only); a CAD drawing? convert it with "
           "quilmar_import\n";
}

std::string out_of_view_line(double scale, double fitting_scale) {
    return "quilmar: warning: no part of the model is inside the view at the first frame (scale " + number(scale) +
           "); scale " + scale_down(fitting_scale) + " would show all of it\n";
}

std::string nonfinite_line(const char* before, const FaceValue& at) {
    return "quilmar: " + std::string(before) + ": " + corner_of(at) + " is " + number(at.value) +
           ", not a finite number\n";
}

std::string mean_overflow_line(const char* before, const FaceValue& at) {
    return "quilmar: " + std::string(before) + ": the centre of the model overflows at " + corner_of(at) + " (" +
           number(at.value) + "): coordinates too large\n";
}

std::string offset_overflow_line(const char* before, double centre, const FaceValue& farthest) {
    // The letter comes from farthest alone, so centre has to be the component on that same axis.
    const char axis = kAxes[farthest.axis];
    return "quilmar: " + std::string(before) + ": the model's shift on " + axis +
           " is beyond the viewer's single precision (centre " + axis + " " + number(centre) + "; farthest out: " +
           corner_of(farthest) + " " + number(farthest.value) + ")\n";
}

// at.value is the product with deltap already taken. It can be finite itself, when only the corner
// moved by it is not.
std::string displacement_line(const char* before, const char* after, double deltap, const FaceValue& at) {
    return "quilmar: " + std::string(before) + " and " + after + ": the displacement of " + corner_of(at) +
           " times deltap " + number(deltap) + " is " + number(at.value) +
           "; it or the corner swung by it is not a finite number\n";
}

std::string not_a_file_line(const char* key, const char* path, const char* kind) {
    return "quilmar: " + std::string(path) + " (" + key + ") is " + kind +
           ", not a regular file; the viewer reads a model file more than once\n";
}
