// Number text of the model files. Reference form through the C library; a faster exact form may
// replace it.
#include "numtext.h"

#include <cstdio>
#include <cstdlib>
#include <string>

double parse_atof(const char* begin, const char* end) {
    std::string text(begin, end);
    return std::atof(text.c_str());
}

size_t format_fixed15(double v, char* out) {
    char buf[kFixed15Max + 8];
    int n = std::snprintf(buf, sizeof buf, "%.15lf", v);
    if (n < 0) return 0;
    size_t len = static_cast<size_t>(n) < kFixed15Max ? static_cast<size_t>(n) : kFixed15Max;
    for (size_t i = 0; i < len; ++i) out[i] = buf[i];
    return len;
}
