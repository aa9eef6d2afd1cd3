// Coordinates at the limits of a double (huge, tiny, negative zero, NaN and infinite texts) pass
// through face extraction, the middle file reader and the delta DXF without a crash, each as the
// C library's atof reads it and "%.15lf" prints it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"

namespace {

// Each text is a single token without blanks, "nan(123)" included, so it survives token splitting.
// 1e309 and -1e400 overflow to infinities, and 1e-300 and 4.9e-324 are too small to show in 15
// decimals.
const std::vector<std::string> kTexts = {
    "1e300", "-1e300", "1.7976931348623157e308", "1e309", "-1e400", "1e-300", "-1e-300", "4.9e-324",
    "5e-16", "-0", "-0.0", "nan", "-nan", "NaN", "nan(123)", "inf", "-inf", "Infinity", "-INFINITY",
    "0x1p1023", "123456789012345678901234567890", "0.9999999999999995",
};

std::string fixed15(double v) {
    // The longest finite double needs a sign, 309 digits, the point and 15 decimals, 326
    // characters in all, so 400 leaves room.
    char text[400];
    std::snprintf(text, sizeof text, "%.15lf", v);
    return text;
}

// What convert writes to an output stream when reading in; it returns whether all went well.
std::string run_in_memory(const std::string& in, const std::function<bool(FILE*, FILE*)>& convert) {
    // fmemopen wants a pointer to non-const data, but a stream opened with "r" doesn't write to
    // it, so the caller's text stays as it is.
    FILE* src = fmemopen(const_cast<char*>(in.data()), in.size(), "r");
    char* buf = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buf, &size);
    EXPECT_TRUE(src && out);
    EXPECT_TRUE(convert(src, out));
    std::fclose(src);
    // open_memstream makes the pointer and size valid only at a flush or close, so the text is
    // copied after this line. The buffer is then the caller's to free.
    std::fclose(out);
    std::string text(buf, size);
    std::free(buf);
    return text;
}

// One triangle per three texts, its nine values taken in turn from the list.
std::string faces_dxf(const std::vector<std::string>& values) {
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 9 == 0) dxf += "0\n3DFACE\n";
        // For i = 13, i % 9 is 4, which gives corner 1, and i % 3 gives axis 1, so the group code
        // is 21. The number of values must be a multiple of nine, or the last face lacks some.
        const int corner = static_cast<int>(i % 9) / 3, axis = static_cast<int>(i % 3);
        dxf += std::to_string((axis + 1) * 10 + corner) + "\n" + values[i] + "\n";
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

std::vector<std::string> nine_each() {
    std::vector<std::string> values;
    // 22 texts and nine places have no common factor, so over the 198 values each text stands once
    // in each of the nine coordinates of a face.
    for (size_t i = 0; i < 9 * kTexts.size(); ++i) values.push_back(kTexts[i % kTexts.size()]);
    return values;
}

TEST(ExtremeValues, FaceExtractionPrintsTheAtofValueAsFixed15) {
    const std::vector<std::string> values = nine_each();
    std::string expected;
    for (size_t i = 0; i < values.size(); i += 9) {
        expected += "3\n";
        // The expected text takes the same path as the claim under test: atof on the source text,
        // then fixed 15 decimals, with a line feed after the ninth number.
        for (size_t j = 0; j < 9; ++j) expected += fixed15(std::atof(values[i + j].c_str())) + (j < 8 ? " " : "\n");
    }
    std::string middle = run_in_memory(faces_dxf(values), [](FILE* in, FILE* out) {
        FILE* messages = std::fopen("/dev/null", "w");
        DxfConversion got = dxf2dat_stream(in, out, messages);
        std::fclose(messages);
        // One face per text, as nine values each make 22 faces. No face may be dropped because of
        // a NaN or an infinity.
        return got.faces == static_cast<int32_t>(kTexts.size()) && got.reached_endsec;
    });
    EXPECT_EQ(middle, expected);
}

TEST(ExtremeValues, MiddleFileReadsBackEveryPrintedValue) {
    // Twelve numbers of 316 characters make a line far beyond 511 characters.
    std::string line, expected_line;
    std::vector<double> want;
    for (size_t i = 0; i < 12; ++i) {
        // Steps of 7 through 22 texts don't repeat within twelve numbers, so the line mixes huge,
        // tiny, NaN and infinite values.
        std::string text = fixed15(std::atof(kTexts[i * 7 % kTexts.size()].c_str()));
        line += (i ? " " : "") + text;
        // The wanted value comes from the printed text, not from the source: 1e-300 is printed as
        // zeros, so zero is the right value to read back.
        want.push_back(std::atof(text.c_str()));
    }
    std::string file = "4\n" + line + "\n";
    FILE* in = fmemopen(file.data(), file.size(), "r");
    ASSERT_NE(in, nullptr);
    FACE_CORNER face = {};
    MiddleFileRead read = read_datfile_stream(in, 1, &face);
    std::fclose(in);
    ASSERT_EQ(read.records, 1);
    EXPECT_EQ(face.n, 4);
    for (int k = 0; k < 4; ++k) {
        const double got[3] = {face.x[k], face.y[k], face.z[k]};
        for (int a = 0; a < 3; ++a) {
            const double w = want[static_cast<size_t>(3 * k + a)];
            // The bytes are compared because == would fail for a NaN against itself and would take
            // -0.0 for 0.0.
            EXPECT_EQ(std::memcmp(&got[a], &w, sizeof w), 0) << "corner " << k << " axis " << a << ": " << got[a];
        }
    }
}

TEST(ExtremeValues, DeltaPrintsTheDifferenceOfTheAtofValues) {
    std::string before, after, expected;
    for (size_t i = 0; i < kTexts.size(); ++i) {
        // j = 0 pairs each text with itself, which gives NaN for the infinities. The further steps
        // of three pair it with seven others.
        for (size_t j = 0; j < kTexts.size(); j += 3) {
            const std::string& b = kTexts[i];
            const std::string& a = kTexts[(i + j) % kTexts.size()];
            before += "10\n" + b + "\n";
            after += "10\n" + a + "\n";
            expected += "10\n" + fixed15(std::atof(b.c_str()) - std::atof(a.c_str())) + "\n";
        }
    }
    std::string delta = run_in_memory(before, [&after](FILE* in, FILE* out) {
        // The helper hands over just one input, so the second is opened here and closed before the
        // result is returned.
        FILE* other = fmemopen(after.data(), after.size(), "r");
        bool ok = makedelta_stream(in, other, out);
        std::fclose(other);
        return ok;
    });
    EXPECT_EQ(delta, expected);
}

}  // namespace
