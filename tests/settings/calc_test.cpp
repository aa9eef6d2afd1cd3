// Tests of the expression evaluator through flont and tryflont, as the settings reader calls it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc.h"
#include "run.h"

namespace {

struct Evaluation {
    const char* value;
    const char* result;  // read with strtod: "0.333333" is the double nearest it
};

// Cases show by name in test listings, not as raw bytes.
void PrintTo(const Evaluation& c, std::ostream* os) { *os << c.value; }

std::string printed(double v) {
    char text[400];
    std::snprintf(text, sizeof text, "%lf", v);
    return text;
}

// What flont gives for a value whose parentheses balance: the number printed with "%lf" and read
// back.
double through_lf(double v) { return std::strtod(printed(v).c_str(), nullptr); }

std::string repeat(const std::string& piece, int times, const std::string& between = "") {
    std::string text;
    for (int i = 0; i < times; ++i) text += (i ? between : "") + piece;
    return text;
}

class FlontValue : public ::testing::TestWithParam<Evaluation> {};

TEST_P(FlontValue, GivesItsResult) {
    const Evaluation& e = GetParam();
    double v = -12345.0;
    ASSERT_TRUE(calc.tryflont(e.value, &v));
    EXPECT_EQ(v, std::strtod(e.result, nullptr)) << "value \"" << e.value << "\" gave " << printed(v);
    EXPECT_EQ(calc.flont(e.value), v);
}

INSTANTIATE_TEST_SUITE_P(EdgeCaseTable, FlontValue, ::testing::Values(
    Evaluation{"1+2*3", "7"},
    Evaluation{"1/3", "0.333333"},
    Evaluation{"0.1+0.2", "0.3"},
    Evaluation{"12.3456789", "12.345679"},
    Evaluation{"0.0000004", "0"},
    Evaluation{"10-2-3", "5"},
    Evaluation{"2*(1+2)", "6"},
    Evaluation{"(1+2)*3", "9"},
    Evaluation{"-(10+5)*2", "-30"},
    Evaluation{"(((2)))", "2"},
    Evaluation{"7%3", "1"},
    Evaluation{"-7%3", "-1"},
    Evaluation{"7.5%2", "1.5"},
    Evaluation{"1/0", "0"},
    Evaluation{"2+", "2"},
    Evaluation{"*3", "0"},
    Evaluation{"+3", "3"},
    Evaluation{"", "0"},
    Evaluation{"()", "0"},
    Evaluation{"1.2.3", "1.2"},
    Evaluation{"2x", "2"},
    Evaluation{"x", "0"},
    Evaluation{"2(3)", "23"},
    Evaluation{"3)+4", "7"},
    Evaluation{"(1+2", "3"},
    Evaluation{"2*(", "0"}));

INSTANTIATE_TEST_SUITE_P(Precedence, FlontValue, ::testing::Values(
    Evaluation{"2*3+4", "10"},
    Evaluation{"10/4/5", "0.5"},
    Evaluation{"2*3%4", "2"},
    Evaluation{"1-2*3+4", "-1"},
    Evaluation{"-3*2", "-6"},
    Evaluation{".5+5.", "5.5"},
    Evaluation{"2\r", "2"},         // the carriage return of a CR LF settings line
    Evaluation{"0/0", "0"},         // NaN becomes zero as an infinity does
    Evaluation{"(2)x3", "2"}));     // the rewritten text is cut at the letter

// Later groups are evaluated too, and a '-' after an operator is the sign of the operand.
INSTANTIATE_TEST_SUITE_P(PinnedChoices, FlontValue, ::testing::Values(
    Evaluation{"(1)+(2)", "3"},
    Evaluation{"(1+2)/(3+4)", "0.428571"},
    Evaluation{"3)+(4)", "7"},
    Evaluation{"2*-3", "-6"},
    Evaluation{"2*(1-4)", "-6"},
    Evaluation{"6/(1-4)", "-2"},
    Evaluation{"7%(0-4)", "3"},
    Evaluation{"1--2", "3"},
    Evaluation{"1+-2", "-1"},
    Evaluation{"-(0-3)", "3"},
    Evaluation{"5-(1-4)", "8"},
    Evaluation{"2*-(1-4)", "6"}));

// Texts of nothing but operators or parentheses give a number, never a crash.
INSTANTIATE_TEST_SUITE_P(OnlyOperatorsOrParentheses, FlontValue, ::testing::Values(
    Evaluation{"+-*/%", "0"},
    Evaluation{"((((", "0"},
    Evaluation{"))))", "0"},
    Evaluation{")(", "0"},
    Evaluation{"-", "0"},
    Evaluation{"--", "0"},
    Evaluation{"(-)", "0"},
    Evaluation{"*)(/", "0"}));

TEST(Flont, RejectsCharactersTheScanCannotUse) {
    for (const char* value : {"2x3", "1e3", "2#see", "Automatic", "1,5", "2 3", "2&3", "2'3",
                              "(2x3)+1", "1+(2y3)", "1\t2"}) {
        double v = 42.0;
        EXPECT_FALSE(calc.tryflont(value, &v)) << value;
        EXPECT_EQ(v, 42.0) << value;
    }
}

TEST(FlontDeathTest, RejectedValueEndsWithStatusOneAndPrintsNothing) {
    TempDir dir;
    const std::string out = dir.file("stdout");
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
            calc.flont("2x3");
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_TRUE(file_exists(out));
    EXPECT_EQ(read_file(out), "");
}

// Group values print with up to 309 integer digits; every digit takes part.
TEST(Flont, HugeGroupValuesKeepEveryDigit) {
    const std::string e200 = repeat("10000000000", 20, "*");
    const std::string e100 = repeat("10000000000", 10, "*");
    double big = 1, half = 1;
    for (int i = 0; i < 20; ++i) big *= 1e10;
    for (int i = 0; i < 10; ++i) half *= 1e10;
    ASSERT_GE(printed(big).size(), 200u + 7u);  // far beyond a 128-character number

    EXPECT_EQ(calc.flont(("(" + e200 + ")/(" + e100 + ")").c_str()),
              through_lf(through_lf(big) / through_lf(half)));
    // Terms are added from the right: 1 + (P + -P), but P + (-P + 1).
    EXPECT_EQ(calc.flont(("1+(" + e200 + ")-(" + e200 + ")").c_str()), 1.0);
    EXPECT_EQ(calc.flont(("(" + e200 + ")-(" + e200 + ")+1").c_str()), 0.0);
}

// A value beyond the double range is refused as a malformed one, not taken as 0; only a zero
// divisor makes the infinity that becomes 0.
TEST(Flont, RefusesValuesBeyondTheDoubleRange) {
    const std::string e200 = repeat("10000000000", 20, "*");
    const std::string e309 = "1" + std::string(309, '0');
    const std::string e305 = "1" + std::string(305, '0');
    const std::string largest = "17976931348623157" + std::string(292, '0');
    for (const std::string& value : {e309, "(" + e309 + ")", "0*" + e309, "(" + e200 + ")*(" + e200 + ")",
                                     largest + "+" + largest, "-" + largest + "-" + largest, e305 + "/0.0001",
                                     "2*(" + e200 + ")*(" + e200 + ")/0"}) {
        double v = 42.0;
        EXPECT_FALSE(calc.tryflont(value.c_str(), &v)) << value.substr(0, 40);
        EXPECT_EQ(v, 42.0);
    }
    for (const std::string& value : {std::string("1/0*2"), std::string("1/0+1"), "(" + largest + ")/0", largest}) {
        double v = 42.0;
        EXPECT_TRUE(calc.tryflont(value.c_str(), &v)) << value.substr(0, 40);
        EXPECT_EQ(v, value == largest ? through_lf(1.7976931348623157e308) : 0.0) << value.substr(0, 40);
    }
}

// Each group of three characters becomes eight, so the rewritten text far outgrows the line.
TEST(Flont, LongRewrittenTextIsEvaluatedWhole) {
    const std::string value = repeat("(1)", 255, "+");
    ASSERT_LE(value.size(), 1021u);
    EXPECT_EQ(calc.flont(value.c_str()), 255.0);
    EXPECT_EQ(calc.flont((repeat("(0.5)", 170, "*") + "*" + repeat("(2)", 170, "*")).c_str()), 1.0);
}

TEST(Flont, DeepNestingAndManyTermsStayWithinTheStack) {
    EXPECT_EQ(calc.flont((std::string(1000, '(') + "7" + std::string(1000, ')')).c_str()), 7.0);
    EXPECT_EQ(calc.flont((repeat("-(", 500) + "1" + std::string(500, ')')).c_str()), 1.0);
    EXPECT_EQ(calc.flont(repeat("1", 501, "+").c_str()), 501.0);
    EXPECT_EQ(calc.flont(repeat("1", 501, "-").c_str()), -499.0);
    EXPECT_EQ(calc.flont(std::string(1000, '(').c_str()), 0.0);
}

// Ninety million open groups need more bookkeeping than one buffer may hold.
TEST(FlontDeathTest, MemoryThatCannotBeHadEndsWithOneLine) {
    const std::string value(90000000, '(');
    double v = 0;
    bool nomemory = false;
    EXPECT_FALSE(calc.tryflont(value.c_str(), &v, &nomemory));
    EXPECT_TRUE(nomemory);

    TempDir dir;
    const std::string out = dir.file("stdout");
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
            calc.flont(value.c_str());
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(read_file(out), "[   create_strbuf]  Can't create memory buffer\n");
}

TEST(Calcr, StopsAtAClosingParenthesis) {
    EXPECT_EQ(calc.calcr("2*3)+100"), 6.0);
    EXPECT_EQ(calc.calcr("-1.5"), -1.5);
    EXPECT_EQ(calc.calc("(1+1)*(2+2)"), 8.0);
}

}  // namespace
