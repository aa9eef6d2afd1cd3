// The writer's refusals and its index layout; the files themselves go through the validator in
// the export test.
#include "glb_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Builds strip surfaces in memory, hands them to write_glb and checks the returned bytes or error
// text. GltfModel points at the surface and the values, so both must outlive it, and a later
// change to the surface shows in the next write.
const unsigned char kPalette[2][3] = {{0, 0, 0}, {255, 255, 255}};

// A strip of n triangles over n + 2 vertices along x.
IndexedSurface strip(uint32_t n) {
    IndexedSurface s;
    s.faces = static_cast<int32_t>(n);
    for (uint32_t v = 0; v < n + 2; ++v) s.positions.insert(s.positions.end(), {float(v), float(v % 2), 0.0f});
    for (uint32_t t = 0; t < n; ++t) s.triangles.insert(s.triangles.end(), {t, t + 1, t + 2});
    s.moves.push_back(std::vector<float>(s.positions.size(), 0.25f));
    return s;
}

std::string json_of(const std::vector<uint8_t>& glb) {
    uint32_t length = 0;
    // A GLB has a 12-byte header, then the JSON chunk: length at byte 12, type at 16, text from
    // 20. The length is little-endian, so this plain copy needs a host of that order.
    std::memcpy(&length, glb.data() + 12, 4);
    return std::string(glb.begin() + 20, glb.begin() + 20 + length);
}

TEST(GlbWriter, RefusesWhatGltfCannotHold) {
    struct Case {
        const char* name;
        void (*spoil)(IndexedSurface*, GltfModel*);
    } cases[] = {
        {"corner", [](IndexedSurface* s, GltfModel*) { s->positions[4] = std::numeric_limits<float>::infinity(); }},
        {"move", [](IndexedSurface* s, GltfModel*) { s->moves[0][1] = std::numeric_limits<float>::quiet_NaN(); }},
        {"weights", [](IndexedSurface*, GltfModel* m) { m->weights.pop_back(); }},
        {"times", [](IndexedSurface*, GltfModel* m) { m->times[1] = m->times[0]; }},
        {"nothing", [](IndexedSurface* s, GltfModel*) { s->triangles.clear(); }},
    };
    for (const Case& c : cases) {
        IndexedSurface s = strip(3);
        GltfModel m;
        m.surface = &s;
        m.times = {0, 0.5f, 1};
        m.weights = {0, 1, 0};
        // Spoiling comes last, so each case breaks one thing in a finished model. One state and
        // three times call for three weights; "times" turns 0, 0.5, 1 into 0, 0, 1, which no
        // longer increases.
        c.spoil(&s, &m);
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(write_glb(m, &out, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(GlbWriter, LongRangesTakeSixteenBitRunsAndOneFarReachTakesThirtyTwoBits) {
    // 70002 vertices are more than 16 bits can number, but each triangle spans three neighbours,
    // so runs with their own base vertex can keep 16-bit indices (5123).
    IndexedSurface s = strip(70000);
    std::vector<float> values(s.vertex_count(), 0.5f);
    GltfModel m;
    m.surface = &s;
    m.levels = &values;
    m.palette = kPalette;
    m.palette_size = 2;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(write_glb(m, &out, &error)) << error;
    std::string json = json_of(out);
    EXPECT_NE(json.find("\"componentType\":5123"), std::string::npos);
    EXPECT_EQ(json.find("\"componentType\":5125"), std::string::npos);
    EXPECT_EQ(out.size() % 4, 0u);

    // No run of 65536 vertices holds both 0 and 70001, so this triangle needs 32-bit indices
    // (5125).
    s.triangles.insert(s.triangles.end(), {0, 1, 70001});
    ASSERT_TRUE(write_glb(m, &out, &error)) << error;
    json = json_of(out);
    EXPECT_NE(json.find("\"componentType\":5125"), std::string::npos);
}

}  // namespace
