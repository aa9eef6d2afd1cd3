// Inputs that end anywhere and inputs of garbage, fed to the converters and readers over
// streams: nothing crashes or runs over a buffer, and what a cut input gives agrees with the whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "streams.h"

namespace {

// Each name stands for a .dxf and the .dat of the same model, so both prefix tests draw on one
// list.
const char* const kShapes[] = {"header_then_entities", "comments_999", "crlf_blank_values", "layer_colour_pairs",
                               "triangle_fourth_repeated"};

// Every sample must contain an ENDSEC the converter reaches, because the prefix test asserts that
// for the whole text.
std::vector<std::string> dxf_samples() {
    std::vector<std::string> samples;
    for (const char* shape : kShapes) samples.push_back(model_fixture(std::string(shape) + ".dxf"));
    // Here the codes come out of order, all x before y before z, with an exponent among them, and
    // the later faces have only two corners and one.
    samples.push_back(tokens_per_line("0 SECTION 2 ENTITIES 0 3DFACE 11 1 10 -2.5e3 12 1 20 0 21 0 22 1 30 0 31 0 32 "
                                      "0 0 3DFACE 10 0 11 0 20 0 21 0 30 0 0 3DFACE 10 1 20 2 30 3 0 ENDSEC 0 EOF"));
    // A number of 1500 digits and a seven-digit group code strain the token buffers, and the text
    // stops at ENDSEC without an EOF.
    samples.push_back("0 SECTION 2 ENTITIES 0 3DFACE 10 " + std::string(1500, '1') + " 20 0 30 0 1000000 7 2 5 3 " +
                      std::string(40, '6') + " 0 ENDSEC");
    return samples;
}

bool starts_with(const std::string& whole, const std::string& part) {
    // When whole is shorter than part, compare sees the shorter text and reports a difference, so
    // the answer is false.
    return whole.compare(0, part.size(), part) == 0;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A last line without a line feed still counts: "a\nb" gives two lines, "a\n" one and an empty
    // text none.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A middle file as the converter writes it: count lines 0 to 4, each with that many corners.
::testing::AssertionResult well_formed_middle(const std::string& middle, int32_t faces) {
    if (!middle.empty() && middle.back() != '\n') return ::testing::AssertionFailure() << "no final line feed";
    std::vector<std::string> lines = split_lines(middle);
    // Each face takes two lines, so an empty text is right only for 0 faces.
    if (lines.size() != 2 * static_cast<size_t>(faces)) return ::testing::AssertionFailure() << "line count";
    for (size_t i = 0; i < lines.size(); i += 2) {
        const std::string& count = lines[i];
        if (count.size() != 1 || count[0] < '0' || count[0] > '4') return ::testing::AssertionFailure() << count;
        size_t numbers = 0;
        size_t start = 0;
        const std::string& corners = lines[i + 1];
        // Running one past the end lets the last number be closed like the others, without a blank
        // after it.
        for (size_t k = 0; k <= corners.size(); ++k) {
            if (k < corners.size() && corners[k] != ' ') continue;
            std::string number = corners.substr(start, k - start);
            // A leading, doubled or trailing blank shows up as an empty number. Only a wholly
            // empty line may have one, and that line fits just the count 0.
            if (number.empty() && !corners.empty()) return ::testing::AssertionFailure() << "empty number";
            if (!number.empty()) ++numbers;
            start = k + 1;
        }
        // Three numbers per corner: a count of 4 needs 12.
        if (numbers != 3u * static_cast<size_t>(count[0] - '0')) return ::testing::AssertionFailure() << corners;
    }
    return ::testing::AssertionSuccess();
}

TEST(Prefixes, EveryPrefixOfADxfGivesAPrefixOfItsMiddleFile) {
    for (const std::string& dxf : dxf_samples()) {
        Converted whole = convert(dxf);
        ASSERT_TRUE(whole.result.reached_endsec);
        // The length runs up to the full size, so the uncut text is tried too.
        for (size_t len = 0; len <= dxf.size(); ++len) {
            Converted cut = convert(dxf.substr(0, len));
            // A number shortened by the cut must not get through: -2.5e3 cut to -2 would make the
            // texts part.
            ASSERT_TRUE(starts_with(whole.middle, cut.middle)) << len;
            ASSERT_TRUE(starts_with(whole.messages, cut.messages)) << len;
            ASSERT_TRUE(well_formed_middle(cut.middle, cut.result.faces)) << len;
            // Once ENDSEC has been read, the bytes cut off after it may not change the result.
            if (cut.result.reached_endsec) {
                ASSERT_EQ(cut.middle, whole.middle) << len;
            }
        }
    }
}

bool same_record(const FACE_CORNER& a, const FACE_CORNER& b) {
    // The coordinates are compared as bytes, so 0 and -0 differ. Going field by field keeps
    // padding out of it.
    return a.n == b.n && std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           std::memcmp(a.z, b.z, sizeof a.z) == 0;
}

TEST(Prefixes, EveryPrefixOfAMiddleFileFillsAPrefixOfItsRecords) {
    std::vector<std::string> samples;
    for (const char* shape : kShapes) samples.push_back(model_fixture(std::string(shape) + ".dat"));
    // This sample has surplus numbers, an empty corner line, tabs, a carriage return, a count of
    // 12, a number with 700 leading zeros and a short last line. The NUL is added as a string of
    // its own because it would end the literal.
    samples.push_back(std::string("4\n1 2 3 4 5 6 7 8 9 10 11 12 13 14\n3\n\n 4\n  1\t2\r\n12\n") + std::string(700, '0') +
                      "1.25 -3\n3\n1 2" + std::string(1, '\0') + " 3\n4\n0 0 0");
    const int32_t slots = 8;
    FACE_CORNER blank{};
    for (const std::string& text : samples) {
        std::vector<FACE_CORNER> whole(slots, blank);
        InputStream in(text);
        MiddleFileRead all = read_datfile_stream(in.get(), slots, whole.data());
        for (size_t len = 0; len <= text.size(); ++len) {
            // Fresh blank records for each length, so nothing left by an earlier cut can hide a
            // missing or stray write.
            std::vector<FACE_CORNER> part(slots, blank);
            InputStream cut(text.substr(0, len));
            MiddleFileRead r = read_datfile_stream(cut.get(), slots, part.data());
            ASSERT_LE(r.records, all.records) << len;
            // The last record is left out, since the cut may have fallen inside it.
            for (int32_t i = 0; i + 1 < r.records; ++i) ASSERT_TRUE(same_record(part[i], whole[i])) << len;
            // Slots past the reported count must be untouched.
            for (int32_t i = r.records; i < slots; ++i) ASSERT_TRUE(same_record(part[i], blank)) << len;
        }
    }
}


// All lines of part but its last are the first lines of whole.
bool leads_with(const std::string& whole, const std::string& part) {
    std::vector<std::string> w = split_lines(whole);
    std::vector<std::string> p = split_lines(part);
    if (p.size() > w.size()) return false;
    // The last line is exempt because a cut token can change it. Writing i + 1 on the left avoids
    // wrapping below zero when part is empty.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] != w[i]) return false;
    }
    return true;
}

TEST(Prefixes, EveryPrefixOfEitherDeltaInputGivesAPrefixOfTheDelta) {
    for (const std::string& dxf : dxf_samples()) {
        std::string after = dxf;
        // Group codes change along with values, 10 into 20 for instance, but length and token
        // count stay, so one loop over len serves both inputs.
        for (char& c : after) {
            if (c == '1') c = '2';
        }
        std::string whole = delta_text(dxf, after);
        for (size_t len = 0; len <= dxf.size(); ++len) {
            ASSERT_TRUE(leads_with(whole, delta_text(dxf.substr(0, len), after))) << len;
            ASSERT_TRUE(leads_with(whole, delta_text(dxf, after.substr(0, len)))) << len;
        }
    }
}

// Deterministic bytes that lean towards what the readers look at.
std::string garbage(uint64_t seed, size_t len) {
    static const char* const pieces[] = {" ", "\n", "\r\n", "\t", "(NUL)", "0", "1", "10", "21",
                                         "33", "4", "-", ".", "e", "3DFACE", "ENDSEC", "SECTION", "999", "8"};
    std::string out;
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every machine.
    uint64_t s = seed * 6364136223846793005ull + 1442695040888963407ull;
    while (out.size() < len) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are taken because the low bits of such a generator repeat after short
        // periods.
        unsigned pick = static_cast<unsigned>(s >> 33);
        if (pick % 4 == 0) {
            out += static_cast<char>(pick >> 8);
        } else {
            size_t k = (pick >> 4) % (sizeof pieces / sizeof pieces[0]);
            // Entry 4 only marks the place of a NUL byte, which a C string cannot carry. A piece
            // may take the result a few bytes past len.
            out += k == 4 ? std::string(1, '\0') : std::string(pieces[k]);
        }
    }
    return out;
}

TEST(Garbage, NeverCrashesAndKeepsOutputsWellFormed) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        std::string bytes = garbage(seed, seed * 13 % 5000);
        // The fixed start puts the garbage where an entity name is expected, inside the section
        // the converter reads.
        Converted c = convert("0 SECTION 2 ENTITIES 0 " + bytes);
        ASSERT_TRUE(well_formed_middle(c.middle, c.result.faces)) << seed;
        std::vector<FACE_CORNER> faces(4, FACE_CORNER{});
        InputStream in(bytes);
        MiddleFileRead r = read_datfile_stream(in.get(), 4, faces.data());
        ASSERT_LE(r.records, 4);
        std::string d = delta_text(bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2));
        // A loose bound on runaway output: 100 bytes split in halves allow at most 51 lines.
        ASSERT_LE(split_lines(d).size(), bytes.size() / 2 + 1) << seed;
    }
}

}  // namespace
