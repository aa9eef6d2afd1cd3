// The one walk over a plain pair against the steps it stands for: the same three working files
// byte for byte and the same records and totals as reading them back, or a refusal for a pair
// that is not plain.
#include "pair_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "middlefile.h"
#include "pair_check.h"
#include "run.h"
#include "streams.h"

namespace {

// A 3DFACE of the given coordinates, x y z per corner, with its group codes in order.
std::string face(const std::vector<std::string>& numbers) {
    std::string text = "0 3DFACE";
    for (size_t j = 0; j < numbers.size(); ++j) {
        text += " " + std::to_string((j % 3 + 1) * 10 + j / 3) + " " + numbers[j];
    }
    return text + " ";
}

std::string model(const std::string& faces, const std::string& tail = "0 ENDSEC 0 EOF") {
    return tokens_per_line("0 SECTION 2 ENTITIES " + faces + tail);
}

const std::string kSquare = face({"0", "0", "0", "1", "0", "0", "1", "1", "0", "0", "1", "0"});
const std::string kTriangle = face({"0", "0", "0", "2", "0", "0", "2", "2", "0"});
// Every form of a plain number: signs, bare points, long fractions, values about the point where
// the read-back value changes form, and large ones.
const std::string kOddBefore =
    face({"+1.5", "-0", ".5", "5.", "-0.0000000000000004", "7.9999999999999996", "123456789.123456789",
          "-0.1", "8.0000000000000009", "0.3", "99999999999999999999.5", "-2.5"});
const std::string kOddAfter =
    face({"1.5", "0", "0.25", "-5", "0.0000000000000004", "8", "123456789", "-0.1000001", "8",
          "0.30000000000000004", "-99999999999999999999.5", "2.5"});

struct PairCase {
    const char* name;
    std::string before;
    std::string after;
    bool plain;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) std::abort();
    return text.replace(at, from.size(), to);
}

// Each line feed as a blank, a carriage return, a line feed and a tab.
std::string spaced(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string(" \r\n\t") : std::string(1, c);
    return out;
}

std::vector<PairCase> pair_cases() {
    const std::string two = kSquare + kTriangle;
    const std::string moved = face({"0", "0", "0.5", "1", "0", "0.25", "1", "1", "0", "0", "1", "-0.5"}) +
                              face({"0", "0", "0", "2.125", "0", "0", "2", "2", "1e0"});
    const std::string long_number = "1." + std::string(260, '5');
    return {
        {"QuadAndTriangle", model(two), model(replaced(moved, "1e0", "1")), true},
        {"EveryFormOfAPlainNumber", model(kOddBefore + kTriangle), model(kOddAfter + kTriangle), true},
        {"NoFaces", model(""), model(""), true},
        {"BlanksAndCarriageReturnsBetweenTokens", spaced(model(two)), model(two), true},
        // Past ENDSEC the delta pairs tokens as they come, long ones cut, while nothing is compared.
        {"WhateverFollowsTheSection", model(two, "0 ENDSEC 0 EOF 999 " + long_number + " tail"),
         model(two, "0 ENDSEC 0 EOF 5 x"), true},
        {"ExponentIsNotPlain", model(two), model(moved), false},
        {"NumberOf255BytesIsNotPlain", model(two),
         model(replaced(two, "11 1 21", "11 " + long_number.substr(0, 255) + " 21")), false},
        {"LayerIsNotPlain", model(replaced(two, "0 3DFACE 10", "0 3DFACE 8 0 10")), model(two), false},
        {"TextValueIsNotPlain", model(replaced(two, "11 1 21", "11 a 21")),
         model(replaced(two, "11 1 21", "11 a 21")), false},
        {"HugeCoordinateIsNotPlain", model(replaced(two, "11 1 21", "11 1" + std::string(30, '0') + " 21")),
         model(two), false},
        {"MisnumberedCornerIsNotPlain", model(replaced(two, "11 1", "10 1")),
         model(replaced(two, "11 1", "10 1")), false},
        {"TwoCornersAreNotPlain", model(face({"0", "0", "0", "1", "1", "1"})),
         model(face({"0", "0", "0", "1", "1", "1"})), false},
        {"AfterWithFewerFacesIsNotPlain", model(two), model(kSquare), false},
        {"OtherCodesInAfterAreNotPlain", model(two), model(replaced(two, "30 0", "31 0")), false},
        {"FileWithoutEndsecIsNotPlain", tokens_per_line("0 SECTION 2 ENTITIES " + two), model(two), false},
        {"HeaderSectionIsNotPlain", model_fixture("header_then_entities.dxf"),
         model_fixture("header_then_entities.dxf"), false},
    };
}

class PlainPairs : public ::testing::TestWithParam<PairCase> {};

std::string records_text(const FACE_CORNER* records, int32_t count) {
    return std::string(reinterpret_cast<const char*>(records),
                       sizeof(FACE_CORNER) * static_cast<size_t>(count));
}

// Records of a middle file text as read_datfile_stream fills them, from zeroed memory.
std::string read_back(const std::string& middle, int32_t count, MiddleFileRead* totals) {
    std::vector<FACE_CORNER> records(static_cast<size_t>(count > 0 ? count : 1));
    std::memset(records.data(), 0, sizeof(FACE_CORNER) * records.size());
    InputStream in(middle);
    *totals = read_datfile_stream(in.get(), count, records.data());
    return records_text(records.data(), count);
}

TEST_P(PlainPairs, WriteWhatTheStepsWriteAndReadWhatTheyReadBack) {
    const PairCase& c = GetParam();
    InputStream before(c.before), after(c.after);
    OutputStream middle, delta, delta_middle;
    PairRecords got;
    const bool plain =
        read_plain_pair(before.get(), after.get(), middle.get(), delta.get(), delta_middle.get(),
                        plain_faces_at_most(static_cast<int64_t>(c.before.size())), &got);
    ASSERT_EQ(plain, c.plain);
    if (!plain) {
        EXPECT_EQ(got.faces, nullptr);
        EXPECT_EQ(got.deltas, nullptr);
        return;
    }
    const Converted model = convert(c.before);
    const std::string delta_dxf = delta_text(c.before, c.after);
    const Converted moves = convert(delta_dxf);
    EXPECT_EQ(model.messages + moves.messages, "");
    EXPECT_EQ(middle.text(), model.middle);
    EXPECT_EQ(delta.text(), delta_dxf);
    EXPECT_EQ(delta_middle.text(), moves.middle);
    ASSERT_EQ(got.count, model.result.faces);
    MiddleFileRead model_read, moves_read;
    EXPECT_TRUE(records_text(got.faces, got.count) == read_back(model.middle, got.count, &model_read));
    EXPECT_TRUE(records_text(got.deltas, got.count) == read_back(moves.middle, got.count, &moves_read));
    EXPECT_EQ(got.model.records, model_read.records);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(got.model.counts[a], model_read.counts[a]) << a;
        EXPECT_EQ(std::memcmp(&got.model.sums[a], &model_read.sums[a], sizeof(double)), 0) << a;
        EXPECT_EQ(std::memcmp(&got.model.centre[a], &model_read.centre[a], sizeof(double)), 0) << a;
    }
    // A plain pair has nothing the structure check would warn of.
    TempDir dir;
    write_file(dir.file("b.dxf"), c.before);
    write_file(dir.file("a.dxf"), c.after);
    EXPECT_EQ(check_pair_structure(dir.file("b.dxf").c_str(), dir.file("a.dxf").c_str(), nullptr).kind,
              PairMismatch::none);
    std::free(got.faces);
    std::free(got.deltas);
}

INSTANTIATE_TEST_SUITE_P(Walk, PlainPairs, ::testing::ValuesIn(pair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
