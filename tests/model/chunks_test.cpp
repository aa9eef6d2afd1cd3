// Inputs larger than the readers' chunks, shifted byte by byte so that tokens, numbers and line
// ends fall on every side of a chunk boundary, against independent readings of the same text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "streams.h"

namespace {

// Faces with values of many lengths, one token per line, some lines ending in CR LF.
std::string big_dxf(int faces, int seed) {
    // Together with the 0 that starts the first face, these lines make the five opening tokens
    // that a reader passes before it looks for faces.
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    char value[64];
    unsigned s = static_cast<unsigned>(seed);
    for (int f = 0; f < faces; ++f) {
        dxf += "0\r\n3DFACE\n";
        for (int k = 0; k < 4; ++k) {
            for (int axis = 1; axis <= 3; ++axis) {
                // A linear congruential step in unsigned arithmetic, where wrapping is well
                // defined, so one seed gives the same text on every run.
                s = s * 1103515245u + 12345u;
                // The top four bits give 0 to 15 and the remainder by nine leaves 0 to 8 decimals.
                // The value lies between about -14285.7 and 14285.6, so the lines vary in length.
                std::snprintf(value, sizeof value, "%.*f", static_cast<int>(s >> 28) % 9,
                              (static_cast<int>(s >> 8) % 200000 - 100000) / 7.0);
                // The group code is ten times the axis plus the corner: axis 2 and corner 3 give
                // 23.
                dxf += std::to_string(axis * 10 + k) + ((s >> 20) % 5 == 0 ? "\r\n" : "\n") + value + "\n";
            }
        }
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

// The conversion through the stream-sharing entry points, which read a character at a time.
std::string convert_by_entity(const std::string& dxf) {
    InputStream in(dxf);
    OutputStream out;
    char token[1024] = "";
    // atSurface works from the entities onward, so the opening is read here: 0, SECTION, 2,
    // ENTITIES and the 0 before the first 3DFACE.
    for (int i = 0; i < 5; ++i) readline(token, sizeof token, in.get());
    while (std::strcmp(token, "ENDSEC") != 0 && !std::feof(in.get())) atSurface(in.get(), out.get(), token);
    return out.text();
}

TEST(ChunkBoundaries, ConversionMatchesTheCharacterReader) {
    std::string body = big_dxf(800, 3);
    // Guards the test itself: if the generator gave less text, the input might not cross a chunk
    // boundary and the loop would prove nothing.
    ASSERT_GT(body.size(), 2u * 64 * 1024);
    for (size_t shift = 0; shift < 40; ++shift) {
        // The padding is skipped as space before the first token, so the faces stay the same while
        // every byte of the body moves along by one.
        std::string dxf = std::string(shift, shift % 2 ? ' ' : '\n') + body;
        InputStream in(dxf);
        OutputStream out;
        OutputStream messages;
        DxfConversion r = dxf2dat_stream(in.get(), out.get(), messages.get());
        ASSERT_EQ(r.faces, 800);
        ASSERT_EQ(out.text(), convert_by_entity(dxf)) << shift;
        ASSERT_EQ(messages.text(), "");
    }
}

TEST(ChunkBoundaries, MiddleFileRecordsMatchLineByLineReading) {
    InputStream in(big_dxf(900, 5));
    OutputStream out;
    OutputStream messages;
    ASSERT_EQ(dxf2dat_stream(in.get(), out.get(), messages.get()).faces, 900);
    std::string body = out.text();
    ASSERT_GT(body.size(), 2u * 64 * 1024);
    for (size_t shift = 0; shift < 40; ++shift) {
        // A first face of 3 corners whose line grows with the shift moves all later lines.
        std::string middle = "3\n" + std::string(shift, '0') + "1 2 3\n" + body;
        // The 900 converted faces plus the short one put in front. Value initialisation zeroes the
        // fourth corner, which the comparison below relies on for that first face.
        std::vector<FACE_CORNER> expected(901, FACE_CORNER{});
        std::vector<std::string> lines;
        // Each line keeps its line feed. Record i then has its count line at index 2 * i and its
        // corner line right after it.
        for (size_t start = 0, lf; (lf = middle.find('\n', start)) != std::string::npos; start = lf + 1) {
            lines.push_back(middle.substr(start, lf - start + 1));
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            double xs[4], ys[4], zs[4];
            cachedata(lines[2 * i + 1].c_str(), xs, ys, zs);
            expected[i].n = lines[2 * i][0] == '4' ? 4 : 3;
            for (int k = 0; k < expected[i].n; ++k) {
                expected[i].x[k] = xs[k];
                expected[i].y[k] = ys[k];
                expected[i].z[k] = zs[k];
            }
        }
        std::vector<FACE_CORNER> got(901, FACE_CORNER{});
        InputStream mid(middle);
        ASSERT_EQ(read_datfile_stream(mid.get(), 901, got.data()).records, 901);
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].n, expected[i].n) << "shift " << shift << " face " << i;
            // All four corners are compared, even for the face of three: its fourth slot started
            // as zero in both arrays, so a stray write there would show.
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(got[i].x[k], expected[i].x[k]) << "shift " << shift << " face " << i << " corner " << k;
                ASSERT_EQ(got[i].y[k], expected[i].y[k]) << "shift " << shift << " face " << i << " corner " << k;
                ASSERT_EQ(got[i].z[k], expected[i].z[k]) << "shift " << shift << " face " << i << " corner " << k;
            }
        }
    }
}

// A plain splitter that shares no code with the token reader, so both can't fail in the same way.
// It is for text without NUL bytes, because strchr also finds the terminator of its separator
// list.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (std::strchr(" \t\n\v\f\r", c)) {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

TEST(ChunkBoundaries, DeltaMatchesWordByWordDifferences) {
    std::string before = big_dxf(600, 7);
    std::string after = big_dxf(600, 8);
    std::vector<std::string> b = words(before);
    std::vector<std::string> a = words(after);
    ASSERT_EQ(a.size(), b.size());
    std::string expected;
    char number[400];
    // Words come in pairs of group code and value. Both texts have the same layout, whatever the
    // seed, so index i means the same place in each.
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        expected += b[i] + "\n";
        const std::string& v = b[i + 1];
        if (v == "SECTION" || v == "ENTITIES" || v == "3DFACE" || v == "ENDSEC" || v == "EOF") {
            expected += v + "\n";
        } else {
            std::snprintf(number, sizeof number, "%.15lf\n", std::atof(v.c_str()) - std::atof(a[i + 1].c_str()));
            expected += number;
        }
    }
    for (size_t shift = 0; shift < 40; shift += 3) {
        InputStream from(std::string(shift, ' ') + before);
        // The two paddings add up to 39, so as one input moves forward the other moves back and
        // their chunk boundaries fall at different tokens.
        InputStream to(std::string(39 - shift, '\n') + after);
        OutputStream out;
        ASSERT_TRUE(makedelta_stream(from.get(), to.get(), out.get()));
        ASSERT_EQ(out.text(), expected) << shift;
    }
}

}  // namespace
