// Number text tests: parse_atof bit for bit against atof, format_fixed15 byte for byte against
// "%.15lf", over edge values and millions of random ones (QUILMAR_NUMTEXT_SAMPLES per kind).
#include "numtext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// An unset or an empty variable gives the fallback. Text with no leading digits reads as 0, and a
// sample count of 0 leaves the purely random loops without a round, while loops that add a
// constant still run.
size_t env_count(const char* name, size_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return size_t(std::strtoull(text, nullptr, 10));
}

// Values per random kind. The default keeps the whole program at a few seconds.
size_t samples() { return env_count("QUILMAR_NUMTEXT_SAMPLES", 300000); }
// Each random test adds its own small offset to this, so their streams differ from one another
// while the same seed repeats a failing run exactly.
uint64_t seed() { return env_count("QUILMAR_NUMTEXT_SEED", 20240611); }

// Results are compared through their bits because == calls -0.0 and 0.0 equal and a NaN unequal to
// itself. The copy through memcpy avoids reading a double through a pointer of another type.
uint64_t bits_of(double v) {
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The inverse of bits_of. It takes any pattern, so it also reaches infinities, subnormals and NaNs
// with a chosen payload.
double from_bits(uint64_t b) {
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The length is tested before each byte, so an escape begun at 119 characters can bring the text
// to 123. The note at the end then gives the token's full size, which matters for tokens of
// megabytes.
std::string printable(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size() && out.size() < 120; ++i) {
        // Where char is signed, a byte such as 0xa0 would be negative and %02x would print it as
        // ffffffa0.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    if (out.size() >= 120) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

// Sixteen digits of the raw bits tell apart values that print alike in decimal, such as two NaNs
// with different payloads.
std::string hex_bits(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits_of(v)));
    return buf;
}

// The reference text. The extra 16 bytes leave room for the terminator, which snprintf writes but
// does not count in n.
std::string printf15(double v) {
    char buf[kFixed15Max + 16];
    int n = std::snprintf(buf, sizeof buf, "%.15lf", v);
    return std::string(buf, size_t(n));
}

// Counts values and keeps the first few differences for the failure message.
class Differences {
public:
    // The count goes on rising after ten texts are kept, so a fault that hits millions of values
    // neither fills memory nor hides its extent.
    void note(const std::string& what) {
        if (shown.size() < 10) shown.push_back(what);
        ++count;
    }
    std::string report() const {
        std::string r = std::to_string(count) + " of " + std::to_string(checked) + " differ";
        for (const std::string& s : shown) r += "\n  " + s;
        return r;
    }
    // Counts notes, not values: FormatCheck can note one value twice, once for each of the two
    // formatting functions.
    size_t count = 0;
    size_t checked = 0;
    std::vector<std::string> shown;
};

// format_fixed15 into a buffer of exactly kFixed15Max bytes, so a write past it is caught; and
// format_fixed15_read_back's text and value.
class FormatCheck : public Differences {
public:
    FormatCheck() : out(new char[kFixed15Max]) {}
    // Formats v both ways and compares each text with printf's. The second part goes on to the
    // value read back, and within each part only the first difference is noted.
    void operator()(double v) {
        ++checked;
        // Filled afresh for each value, or the longer text of an earlier value would look like a
        // write past the end of this one.
        std::memset(out.get(), kUntouched, kFixed15Max);
        size_t n = format_fixed15(v, out.get());
        std::string want = printf15(v);
        // The lengths are compared first, so memcmp runs only when n is also the length of want.
        if (n != want.size() || std::memcmp(out.get(), want.data(), n) != 0) {
            // A wrong length may exceed the buffer, so the message then shows an empty text
            // instead of reading beyond the allocation.
            note(hex_bits(v) + ": got \"" + std::string(out.get(), n <= kFixed15Max ? n : 0) +
                 "\" want \"" + want + "\"");
        } else {
            // Word-sized stores are what could spill past the text.
            for (size_t i = n; i < kFixed15Max && i < n + 16; ++i) {
                // Looks at no more than 16 bytes after the text. For 0.0 the text has 17
                // characters, so bytes 17 to 32 must still hold the fill, as far as the buffer
                // reaches.
                if (out[i] != kUntouched) {
                    note(hex_bits(v) + ": wrote past its length at " + std::to_string(i));
                    break;
                }
            }
        }
        // The read-back form writes the same text and knows, without reading it, what atof reads.
        double back = 0;
        // The value expected in back is that of the rounded text, not v itself: -1e-20 is written
        // as -0.000000000000000, so back must be -0.0.
        const size_t m = format_fixed15_read_back(v, out.get(), &back);
        const double read = std::atof(want.c_str());
        if (m != want.size() || std::memcmp(out.get(), want.data(), m) != 0) {
            note(hex_bits(v) + ": the read-back form wrote \"" + std::string(out.get(), m <= kFixed15Max ? m : 0) + "\"");
        } else if (bits_of(back) != bits_of(read)) {
            // Comparing bits makes a lost minus sign on a zero count as a difference.
            note(hex_bits(v) + ": read back as " + hex_bits(back) + ", atof reads " + hex_bits(read));
        } else if (std::isfinite(v) && printf15(back) != want) {
            // A delta file's numbers are copied into its middle file on the strength of this.
            note(hex_bits(v) + ": written again as \"" + printf15(back) + "\"");
        }
    }
    // Each value with both signs and its neighbours on both sides.
    void around(double v, int steps) {
        // Step 0 checks v itself through both up and down, so a call makes 4 * (steps + 1) checks:
        // 20 for 4 steps.
        double up = v;
        double down = v;
        for (int i = 0; i <= steps; ++i) {
            for (double x : {up, down}) {
                (*this)(x);
                (*this)(-x);
            }
            // Moves by one representable double at a time. From DBL_MAX this reaches infinity and
            // stays there; from the smallest subnormal, down passes through zero into the
            // negatives.
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
        }
    }

private:
    // No text the formatter should write holds this byte, so a stray store of text shows as a
    // change.
    static constexpr char kUntouched = 0x7f;
    std::unique_ptr<char[]> out;
};

// parse_atof on the token placed at the very end of an allocation (no terminator after it, so a
// read past the range is caught), against atof of a NUL-terminated copy.
class ParseCheck : public Differences {
public:
    ParseCheck() : arena(new char[kArena]) {}
    // An empty token is the range whose two ends both lie at the end of the arena, so even one
    // byte read is outside it.
    void operator()(const std::string& token) {
        ++checked;
        std::unique_ptr<char[]> own;
        char* at = arena.get() + kArena - token.size();
        if (token.size() > kArena) {
            // A token longer than the arena gets a block of exactly its own size, so its end is
            // again the end of an allocation.
            own.reset(new char[token.size()]);
            at = own.get();
        }
        if (!token.empty()) std::memcpy(at, token.data(), token.size());
        double got = parse_atof(at, at + token.size());
        // atof stops at a NUL inside the token, so parse_atof must treat a NUL within its range as
        // the end of the number too.
        double want = std::atof(token.c_str());
        if (bits_of(got) != bits_of(want)) {
            note("\"" + printable(token) + "\": got " + hex_bits(got) + " want " + hex_bits(want));
        }
    }

private:
    static constexpr size_t kArena = 4096;
    std::unique_ptr<char[]> arena;
};

// The format must take exactly one double. The widest fixed text used here, DBL_MAX with 15
// decimals and a sign, needs 326 characters, well within the buffer.
std::string printed(const char* format, double v) {
    char buf[2048];
    int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, size_t(n));
}

// A positive finite double with its exponent spread evenly over the whole range.
double random_magnitude(std::mt19937_64& rng) {
    // Clears the sign bit and leaves the exponent and fraction bits random.
    uint64_t b = rng() & ~(uint64_t(1) << 63);
    // An exponent field of 0x7ff means infinity or NaN. Clearing its top bit turns it into 0x3ff,
    // which gives a value from 1 up to 2.
    if ((b >> 52) == 0x7ff) b &= ~(uint64_t(1) << 62);
    return from_bits(b);
}

// ---------------------------------------------------------------------------------------------
// format_fixed15

TEST(FormatFixed15, WritesKnownTexts) {
    struct Case {
        double v;
        const char* text;
    };
    // The ties show the rule: 2^-16 is 0.0000152587890625, and the kept digit 2 before the final 5
    // is even, so it stays. Three times that is 0.0000457763671875, where the odd 7 goes up to 8.
    const Case cases[] = {
        {0.0, "0.000000000000000"},
        {-0.0, "-0.000000000000000"},
        {-1e-20, "-0.000000000000000"},
        {123.456789, "123.456789000000001"},
        {-0.0001234, "-0.000123400000000"},
        {0x1p-16, "0.000015258789062"},        // exact tie, rounds to even
        {3 * 0x1p-16, "0.000045776367188"},    // exact tie, rounds to even
        {5e-16, "0.000000000000001"},          // just above the tie
        {0.9999999999999996, "1.000000000000000"},
        {1e21, "1000000000000000000000.000000000000000"},
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    char out[kFixed15Max];
    for (const Case& c : cases) {
        size_t n = format_fixed15(c.v, out);
        EXPECT_EQ(std::string(out, n), c.text) << hex_bits(c.v);
        // The literals are held against the library's printf as well, which shows whether the
        // reference of the other tests agrees with them on this platform.
        EXPECT_EQ(std::string(out, n), printf15(c.v)) << hex_bits(c.v);
    }
}

TEST(FormatFixed15, MatchesPrintfOnExtremesAndSpecials) {
    FormatCheck check;
    // The first two rows are infinities and NaNs with differing payloads. The last row holds the
    // smallest and largest subnormal, the smallest normal and the largest finite double.
    const uint64_t special_bits[] = {
        0x7ff0000000000000, 0xfff0000000000000, 0x7ff8000000000000, 0xfff8000000000000,
        0x7ff0000000000001, 0xfff4000000000000, 0x7fffffffffffffff, 0xffffffffffffffff,
        0x0000000000000001, 0x000fffffffffffff, 0x0010000000000000, 0x7fefffffffffffff,
    };
    for (uint64_t b : special_bits) {
        check(from_bits(b));
        // Flipping bit 63 changes the sign without arithmetic, so a NaN keeps its payload.
        check(from_bits(b ^ (uint64_t(1) << 63)));
    }
    // The small values stand on both sides of half a unit in the 15th decimal: 4.9e-16 is written
    // as zero, 5.1e-16 as 0.000000000000001.
    for (double v : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1e300, 1e-300, 0.5e-15, 1.5e-15, 2.5e-15,
                     0.1, 1.0 / 3, 0x1p53, 0x1p63, 0x1p64, 0x1p52, 18446.744073709551615,
                     9.9999999999999995, 0.9999999999999995, 999999999999999.9, 123.456789,
                     0.0001234, 4.9e-16, 5.1e-16, 1e-16, 1e15, 1e16, 1e17, 1e22, 1e23}) {
        check.around(v, 4);
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

// The read-back value switches from the text's digits to the value itself at magnitude 8, and
// the digits stay exact up to 2^53 / 10^15.
TEST(FormatFixed15, ReadsBackAsAtofWhereItsValueChangesForm) {
    // From 8 up, doubles lie at least 1.77e-15 apart, so rounding by at most 0.5e-15 still reads
    // back as the same double. Just below 8 they lie 0.89e-15 apart and the text can read as a
    // neighbour. At 9.007199254740992 the digits without the point make 2^53, above which not
    // every integer is a double.
    FormatCheck check;
    for (double v : {8.0, 9.007199254740992, 9.007199254740993, 7.9999999999999996, 4.0, 1.0, 0.5e-15,
                     1.0 / 3, 2.0 / 3, 0.1, 5.5, 0.2002002, 0x1p-50, 0x1p-53})
        check.around(v, 200);
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(FormatFixed15, MatchesPrintfOnPowersOfTwoAndTen) {
    FormatCheck check;
    // Runs from the smallest subnormal to the largest power of two. The spacing of doubles changes
    // at a power of two, so the neighbours below and above lie at different distances.
    for (int e = -1074; e <= 1023; ++e) check.around(std::ldexp(1.0, e), 2);
    // strtod gives the double nearest to each power of ten. 1e-324 is less than half the smallest
    // subnormal and becomes 0, which is then checked with both signs.
    for (int e = -324; e <= 308; ++e) check.around(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr), 2);
    // Integers at the edges of 64-bit arithmetic.
    for (double v = 0x1p50; v <= 0x1p70; v *= 2) check.around(v, 3);
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(FormatFixed15, MatchesPrintfOnTiesAndNearTies) {
    FormatCheck check;
    std::mt19937_64 rng(seed());
    const size_t n = samples();
    for (size_t i = 0; i < n / 4; ++i) {
        // An odd multiple of 2^-16 ends in a 5 at the 16th decimal: an exact tie.
        uint64_t odd = (rng() >> (11 + rng() % 52)) | 1;
        // The shift of 11 to 62 leaves at most 53 bits, so the conversion to double is exact and
        // the tie survives the scaling. The neighbours one step away must round clearly up or down
        // where the spacing allows.
        check.around(std::ldexp(double(odd), -16), 1);
        // Values near k.5e-15, where the 15th decimal is nearly a tie.
        uint64_t k = rng() >> (rng() % 64);
        // Dividing by 1e15 and multiplying by 1e-15 round differently, so the two lines can reach
        // different doubles beside the same near tie.
        check((double(k) + 0.5) / 1e15);
        check(-(double(k) + 0.5) * 1e-15);
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(FormatFixed15, MatchesPrintfOnRandomBitPatterns) {
    FormatCheck check;
    std::mt19937_64 rng(seed() + 1);
    const size_t n = samples();
    // Exponents are spread evenly here, so nearly half the values are too small to show in 15
    // decimals and about one in 2048 is an infinity or a NaN.
    for (size_t i = 0; i < n; ++i) check(from_bits(rng()));
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(FormatFixed15, MatchesPrintfOnModelValues) {
    FormatCheck check;
    std::mt19937_64 rng(seed() + 2);
    std::uniform_int_distribution<int64_t> micro(-100000000000, 100000000000);  // +-1e5 at 1e-6
    std::uniform_int_distribution<int> decade(-22, 22);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const size_t n = samples();
    for (size_t i = 0; i < n / 3; ++i) {
        // Both operands are exact, so the division rounds once and gives the very double that
        // reading the six-decimal text gives.
        double a = double(micro(rng)) / 1e6;  // what "%.6f" coordinates read back as
        double b = double(micro(rng)) / 1e6;
        check(a);
        // The difference carries the rounding errors of a and b, so digits beyond the sixth
        // decimal can appear, as in 199.800000000000011.
        check(a - b);
        check(unit(rng) * std::pow(10.0, decade(rng)));
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

// ---------------------------------------------------------------------------------------------
// parse_atof

TEST(ParseAtof, ReadsKnownValues) {
    struct Case {
        std::string text;
        double v;
    };
    // The text with a NUL is written as two literals because "\034" would be one octal escape. Its
    // length of 5 is given explicitly, as construction from the pointer alone would stop at the
    // NUL.
    const Case cases[] = {
        {"123.456789", 123.456789},
        {"-0.0001234", -0.0001234},
        {"  \t+1.5e3xyz", 1500.0},
        {"0x1p3", 8.0},
        {"1e", 1.0},
        {"1.2.3", 1.2},
        {"--1", 0.0},
        {".", 0.0},
        {"", 0.0},
        {std::string("12\0" "34", 5), 12.0},
        {"-0", -0.0},
        {"-inf", -HUGE_VAL},
        {"1e999", HUGE_VAL},
    };
    for (const Case& c : cases) {
        double got = parse_atof(c.text.data(), c.text.data() + c.text.size());
        // As bits, "-0" must give -0.0 and "--1" must give +0.0; plain equality would accept
        // either zero.
        EXPECT_EQ(bits_of(got), bits_of(c.v)) << printable(c.text);
    }
}

// Plain decimals give atof's value; every other text is refused.
TEST(ParsePlainDecimal, GivesAtofsValueForPlainTextOnly) {
    // With 23 digits before the point and 40 after it, the value fits neither 64 bits nor the 53
    // bits of a double, so the digits cannot simply be gathered into one integer.
    const std::string long_digits = "12345678901234567890123." + std::string(40, '7');
    const std::vector<std::string> plain = {"0", "-0", "+1.5", ".5", "5.", "-0.000000000000000",
                                            "199.800000000000011", "0.2002002", "99999999999999999999.5",
                                            long_digits, "-" + long_digits};
    for (const std::string& t : plain) {
        double v = -1;
        // Stops the test on a refusal, since v would then still be the starting -1 and comparing
        // it would say nothing.
        ASSERT_TRUE(parse_plain_decimal(t.data(), t.data() + t.size(), &v)) << t;
        EXPECT_EQ(bits_of(v), bits_of(std::atof(t.c_str()))) << t;
    }
    // atof would read a number from several of these, such as 1e5 or " 1". The plain reader must
    // refuse them whole instead of returning the part it understands.
    const std::vector<std::string> other = {"", "-", "+", ".", "-.", "1e5", "1.5.3", "+-5", "0x10", "inf",
                                            "nan", " 1", "1 ", "1,5", std::string("1\0", 2)};
    for (const std::string& t : other) {
        double v = -1;
        EXPECT_FALSE(parse_plain_decimal(t.data(), t.data() + t.size(), &v)) << printable(t);
        // A refusal must leave the caller's variable as it was.
        EXPECT_EQ(v, -1) << printable(t);
    }
}

TEST(ParseAtof, StopsAtTheEndOfItsRange) {
    // The ranges below end inside longer numbers, so one byte read too far changes the result:
    // "12" would become 12345, "0x1" would become 8 and "1e" would become 1e50.
    const char buffer[] = "12345 0x1p3 1e50 nan(7) infinity";
    EXPECT_EQ(parse_atof(buffer, buffer + 2), 12.0);
    EXPECT_EQ(parse_atof(buffer + 6, buffer + 9), 1.0);      // "0x1"
    EXPECT_EQ(parse_atof(buffer + 12, buffer + 14), 1.0);    // "1e"
    EXPECT_EQ(parse_atof(buffer + 12, buffer + 12), 0.0);    // empty
    EXPECT_EQ(parse_atof(buffer + 5, buffer + 6), 0.0);      // a blank only
    double nan_short = parse_atof(buffer + 17, buffer + 22);  // "nan(7" not closed
    // Without the closing parenthesis the 7 is not a payload, so the result must be the bits of a
    // bare nan.
    EXPECT_EQ(bits_of(nan_short), bits_of(std::atof("nan")));
    EXPECT_EQ(parse_atof(buffer + 24, buffer + 26), 0.0);    // "in"
}

TEST(ParseAtof, MatchesAtofOnOddTokens) {
    ParseCheck check;
    // Many entries sit on a limit. 2.4703282292062327e-324 is just under half the smallest
    // subnormal and gives 0, while the same text ending in 8 gives that subnormal.
    // 1.7976931348623158e308 still rounds to DBL_MAX and ...59e308 to infinity. Literals are split
    // after \x1c, \xa0 and \0 so that the next digit is not taken into the escape.
    const std::vector<std::string> words = {
        "", " ", "+", "-", "+-1", "-+1", "--1", "++1", ".", "-.", "+.", ".e5", "-.e5", "e5",
        "1e", "1e+", "1e-", "1E5", "1e+5", "1e-5", "1.", "-1.", ".5", "-.5", "+.5", "1.e5",
        "1.2.3", "1..2", "1e5e6", "1e5.5", "0", "-0", "+0", "00012.5000", "-0.0e99999999999",
        "1e-400", "-1e-400", "1e400", "-1e400", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "4.9406564584124654e-324", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "2.2250738585072011e-308",
        "2.2250738585072012e-308", "9007199254740993", "9007199254740992.5",
        "0x", "0X", "-0x", "0x.", "0x.p1", "0xp1", "0x1p", "0x1p+", "0x1p-", "0x1P3",
        "0X1.8p1", "-0x1.8p-1", "+0x10", "0x.8", "0xg", "0x1.fffffffffffffp1023",
        "0x1.fffffffffffff8p1023", "0x1p-1074", "0x1p-1075", "0x1.8p-1075", "0x1p1024",
        "0x1.00000000000008p0", "0x1.00000000000018p0", "0x1.000000000000080000001p0",
        "inf", "INF", "-inf", "+inf", "infinity", "Infinity", "-INFINITY", "infinit", "infx",
        "in", "i", "-i", "nan", "NaN", "-nan", "+nan", "na", "n", "nan(", "nan()", "-nan()",
        "nan(123)", "nan(0x7ff)", "nan(0X10)", "nan(0777)", "nan(08)", "nan(12a)", "nan(_)",
        "nan(abc_def)", "nan(1 2)", "nan(18446744073709551615)", "nan(18446744073709551616)",
        "nan(0xffffffffffffffff)", "nan(0x10000000000000000)", "nan(01777777777777777777777)",
        "nan(02000000000000000000000)", "-nan(5)", "nanx", "nan(5", "  \t\n\v\f\r3.25",
        "\x1c" "1", "\xa0" "1", "1,5", "1 5", "1\t", "3.14159;", "1e5x", "-1e-5-",
        std::string("1\0" "5", 3), std::string("\0" "15", 3), std::string("-\0" "1", 3),
        std::string(" \0" "1", 3), std::string("0x\0" "1", 4), std::string("1e\0" "5", 4),
        std::string("nan(\0" ")", 6), std::string("in\0" "f", 4),
    };
    for (const std::string& w : words) {
        check(w);
        check("  " + w);
        // One more digit can complete an unfinished token: "1e" becomes 1e7 and "0x" becomes 0x7,
        // while after "1.5x" style endings it must change nothing.
        check(w + "7");
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(ParseAtof, MatchesAtofOnPrintedDoubles) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 3);
    const char* formats[] = {"%.15lf", "%.17g", "%.6f", "%a", "%.3e", "%.0f", "%.20e"};
    const size_t n = samples();
    for (size_t i = 0; i < n; ++i) {
        double v = from_bits(rng());
        check(printed(formats[i % 7], v));
        // The factor brings even DBL_MAX down to about 1.8e8, so these texts have at most nine
        // digits before the point, unlike the random bit patterns, which can have hundreds.
        if (i % 4 == 0) check(printed("%.15lf", random_magnitude(rng) * 1e-300));
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(ParseAtof, MatchesAtofOnModelText) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 4);
    std::uniform_int_distribution<int64_t> micro(-100000000000, 100000000000);
    const size_t n = samples();
    for (size_t i = 0; i < n / 2; ++i) {
        double a = double(micro(rng)) / 1e6;
        check(printed("%.6f", a));
        // Takes a fresh second coordinate, so the text has the long decimals of a subtraction
        // instead of six digits and zeros.
        check(printed("%.15lf", a - double(micro(rng)) / 1e6));
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

// Random text of the shapes a number can take, well formed or not.
std::string random_decimal_text(std::mt19937_64& rng) {
    // Gives 0 to n - 1, and n must not be 0. The slight bias of the remainder does not matter for
    // choosing shapes.
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    auto digits = [&](std::string& s, unsigned count) {
        for (unsigned i = 0; i < count; ++i) s += char('0' + pick(10));
    };
    std::string s;
    if (pick(8) == 0) {
        for (unsigned i = 0, n = 1 + pick(3); i < n; ++i) s += " \t\n\v\f\r"[pick(6)];
    }
    unsigned sign = pick(6);
    if (sign < 2) s += '-';
    if (sign == 2) s += '+';
    unsigned length_class = pick(16);
    // One text in sixteen may have up to 799 digits in each part, three up to 39 and the rest up
    // to 19, so short forms dominate but long ones still occur.
    unsigned max_digits = length_class == 0 ? 800 : (length_class < 4 ? 40 : 20);
    if (pick(5) == 0) s.append(pick(6), '0');
    // The count may be 0, which leaves texts that start with the point or have no digits at all.
    digits(s, pick(max_digits));
    if (pick(10) < 7) {
        s += '.';
        // Zeros after the point move the first significant digit down, so the digit count and the
        // size of the value vary separately.
        if (pick(5) == 0) s.append(pick(30), '0');
        digits(s, pick(max_digits));
    }
    if (pick(2) == 0) {
        s += pick(2) ? 'e' : 'E';
        unsigned exp_sign = pick(3);
        if (exp_sign == 0) s += '-';
        if (exp_sign == 1) s += '+';
        // One exponent in twenty gets no digits, where reading must stop before the e. The others
        // reach 1199, far enough to overflow or underflow.
        if (pick(20) != 0) s += std::to_string(pick(pick(4) == 0 ? 1200 : 400));
    }
    // A stray last character may end the number or extend it: a 0 after an exponent makes it ten
    // times larger, while a comma stops the reading.
    if (pick(4) == 0) s += "xX.eE+-0 \t;,"[pick(12)];
    return s;
}

TEST(ParseAtof, MatchesAtofOnRandomDecimalText) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 5);
    const size_t n = samples();
    for (size_t i = 0; i < n; ++i) check(random_decimal_text(rng));
    EXPECT_EQ(check.count, 0u) << check.report();
}

// Plain "digits.digits" texts at every length around the 19-digit and 2^53 limits where a
// reader switches between exact methods, with all nines, leading zeros and random digits.
TEST(ParseAtof, MatchesAtofAcrossFixedFormLengths) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 9);
    // With the default 300000 samples this is 170 texts for each of 552 shapes. The added 20 keeps
    // the two special rounds below running even with a count of 0.
    const size_t per_shape = samples() / 2000 + 20;
    for (int int_digits = 0; int_digits <= 22; ++int_digits) {
        for (int frac_digits = -1; frac_digits <= 22; ++frac_digits) {  // -1: no point
            for (size_t k = 0; k < per_shape; ++k) {
                std::string s;
                for (int i = 0; i < int_digits; ++i) {
                    char d = char('0' + rng() % 10);
                    // Round 0 is all nines, the largest value of its length, and round 1 starts
                    // with zeros, which must not count as significant digits.
                    if (k == 0) d = '9';
                    if (k == 1 && i < int_digits / 2) d = '0';
                    s += d;
                }
                if (frac_digits >= 0) s += '.';
                for (int i = 0; i < frac_digits; ++i) s += k == 0 ? '9' : char('0' + rng() % 10);
                check(s);
                check("-" + s);
            }
        }
    }
    // Around 2^53, 2^64 and 10^19 as integers and with decimals.
    for (const char* base : {"9007199254740992", "9007199254740993", "9007199254740994",
                             "18446744073709551615", "18446744073709551616", "9999999999999999999",
                             "10000000000000000000", "4611686018427387904"}) {
        // 9007199254740993 lies halfway between two doubles and goes to the even one,
        // 9007199254740992. With .0000000000000000001 after it, the result must be
        // 9007199254740994. The tail "0.5" first lengthens the integer by a digit.
        for (const char* tail : {"", ".", ".5", ".4999999999999999999", ".5000000000000000001",
                                 ".0000000000000000001", "0.5", "e0"}) {
            check(std::string(base) + tail);
            // Here the tail "." gives a second point, at which the number must end.
            check("0." + std::string(base) + tail);
        }
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

// Decrements the last digit of a "%.NLe" text (borrowing as far as needed).
std::string just_below(std::string s) {
    // The text must contain an e, as the search for the last digit starts just before it. From
    // 1.00e+00 both zeros become 9 and the 1 becomes 0, giving 0.99e+00.
    size_t i = s.find('e');
    while (i-- > 0) {
        if (s[i] == '.') continue;
        if (s[i] != '0') {
            --s[i];
            break;
        }
        s[i] = '9';
    }
    return s;
}

// Midpoints between neighbouring doubles, written out exactly (a long double holds them), then a
// hair above and below: the inputs where a parser's rounding goes wrong.
TEST(ParseAtof, MatchesAtofOnMidpoints) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 6);
    const size_t n = samples() / 40 + 100;
    for (size_t i = 0; i < n; ++i) {
        // The first two rounds take the ends of the range: the limit above DBL_MAX where results
        // turn to infinity, and half the smallest subnormal, where they turn to zero.
        double a = i == 0 ? DBL_MAX : (i == 1 ? 0.0 : random_magnitude(rng));
        double b = std::nextafter(a, INFINITY);
        // The midpoint needs one bit more than a double has. In round 0 the neighbour is infinity,
        // so 2^1024, the next value if the exponent went on, takes its place.
        long double mid = (static_cast<long double>(a) + (i == 0 ? 0x1p1024L : b)) / 2;
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%.800Le", mid);
        std::string exact = buf;
        std::string above = exact;
        // A digit after the 800 decimals raises the value by far less than the spacing of doubles,
        // yet it must turn the tie upwards.
        above.insert(above.find('e'), "1");
        const char* sign = i % 2 ? "-" : "";
        check(sign + exact);
        check(sign + above);
        // The three texts must round to even, up and down in magnitude, though they differ only in
        // the last digits.
        check(sign + just_below(exact));
        // Cut to 25 decimals, the text lies very close to the midpoint and may fall on either side
        // of it.
        std::snprintf(buf, sizeof buf, "%.25Le", mid);
        check(sign + std::string(buf));
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(ParseAtof, MatchesAtofOnRandomHexText) {
    ParseCheck check;
    std::mt19937_64 rng(seed() + 7);
    const size_t n = samples() / 4;
    for (size_t i = 0; i < n; ++i) {
        auto pick = [&](unsigned k) { return unsigned(rng() % k); };
        std::string s = pick(3) == 0 ? "-0x" : (pick(2) ? "0x" : "0X");
        // Up to 19 digits here and 24 after the point exceed the 53 bits of a double, so the low
        // ones decide the rounding. Either part may also be empty.
        for (unsigned d = 0, c = pick(20); d < c; ++d) s += "0123456789abcdefABCDEF"[pick(22)];
        if (pick(3) != 0) {
            s += '.';
            for (unsigned d = 0, c = pick(25); d < c; ++d) s += "0123456789abcdef"[pick(16)];
        }
        if (pick(4) != 0) {
            s += pick(2) ? 'p' : 'P';
            if (pick(2) == 0) s += '-';
            s += std::to_string(pick(1200));
        }
        check(s);
        // The same value padded far past any short copy: leading and trailing zeros, and a
        // sticky digit far out.
        std::string padded = s;
        size_t x = padded.find_first_of("xX") + 1;
        // Zeros go in right after the x, where they add nothing to the value.
        padded.insert(x, std::string(300, '0'));
        size_t end = padded.find_first_of("pP");
        if (end == std::string::npos) end = padded.size();
        if (padded.find('.') == std::string::npos) {
            // Without a point, zeros put before the exponent would multiply the value by 16^300.
            // The added point makes them decimals.
            padded.insert(end, ".");
            ++end;
        }
        padded.insert(end, std::string(300, '0'));
        check(padded);
        // A single 1 behind 300 zeros can only break a tie upwards, so a reader that drops distant
        // digits would be caught.
        padded.insert(end + 300, "1");
        check(padded);
    }
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(ParseAtof, MatchesAtofOnLongText) {
    ParseCheck check;
    auto zeros = [](size_t n) { return std::string(n, '0'); };
    char buf[1024];
    // 1 + 2^-53 is halfway between 1 and the next double, so it reads as 1, and anything above it
    // as 1 + 2^-52.
    std::snprintf(buf, sizeof buf, "%.800Le", (1.0L + (1.0L + 0x1p-52L)) / 2);  // 1 + 2^-53
    std::string tie = buf;
    std::string tie_mantissa = tie.substr(0, tie.find('e'));
    std::snprintf(buf, sizeof buf, "%.800Le", static_cast<long double>(DBL_TRUE_MIN) / 2);
    // Digits and exponent are parted so that zeros and a last digit can go in between them.
    std::string tiny_tie = std::string(buf).substr(0, std::string(buf).find('e'));
    const std::string tiny_exp = std::string(buf).substr(std::string(buf).find('e'));

    for (size_t len : {size_t(1000), size_t(10000), size_t(70000), size_t(200000)}) {
        check("1" + zeros(len));
        // The zeros and the exponent cancel to exactly 1, so neither may be judged too large by
        // itself. With 330 more in the exponent, the next text underflows to 0.
        check("1" + zeros(len) + "e-" + std::to_string(len));
        check("1" + zeros(len) + "e-" + std::to_string(len + 330));
        check("0." + zeros(len) + "1");
        // The zeros after the point are undone by the exponent: with 3 zeros, 0.00015e4 is 1.5.
        check("0." + zeros(len) + "15e" + std::to_string(len + 1));
        check("-0." + zeros(len) + "15e" + std::to_string(len + 1));
        check(zeros(len) + "1.5");
        check(std::string(len, '9') + "e-" + std::to_string(len - 1));
        check(std::string(len, '9') + "." + std::string(len, '9'));
        // This exponent fits no 64-bit integer. It must count as hugely negative and give 0,
        // despite the long run of zeros before it.
        check("1" + zeros(len) + "e-99999999999999999999999");
        check("0." + zeros(len) + "1e99999999999999999999");
        check("0." + zeros(len) + "e99999");
        check("1.5e" + zeros(len) + "3");
        // These three texts differ only beyond the zeros: the tie gives 1, a trailing 1 gives 1 +
        // 2^-52, and one unit less gives 1.
        check(tie_mantissa + zeros(len) + "e+00");
        check(tie_mantissa + zeros(len) + "1e+00");
        check(just_below(tie_mantissa + zeros(len) + "e+00"));
        check(tiny_tie + zeros(len) + tiny_exp);
        check(tiny_tie + zeros(len) + "1" + tiny_exp);
        check(std::string(len, ' ') + "1.5");
        check("1.5" + std::string(len, 'x'));
        // Each hex zero is worth four bits, so len / 4 of them make 2^len and the exponent brings
        // the value back to 1.
        check("0x" + zeros(len) + "1" + zeros(len / 4) + "p-" + std::to_string(len));
        check("0x1." + zeros(len) + "1p0");
        check("0x1.00000000000008" + zeros(len) + "p0");
        check("0x1.00000000000008" + zeros(len) + "1p0");
        check("0x" + std::string(len, 'f') + "p-" + std::to_string(4 * len));
        // The value is 3 * 2^-1078, that is 3/16 of the smallest subnormal, so it rounds to 0
        // although its long zeros and large exponent nearly cancel.
        check("0x0." + zeros(len) + "3p" + std::to_string(4 * len - 1074));
        check("0x" + zeros(len) + "1p-1075");
        // 2^-1075 alone is a tie that goes to 0; the distant 1 lifts it to the smallest subnormal.
        check("0x" + zeros(len) + "1." + zeros(len) + "1p-1075");
        check("0x1p" + zeros(len) + "3");
    }
    // Long NaN payloads: strtoull reads them in base 0.
    for (size_t len : {size_t(300), size_t(100000)}) {
        // In base 0 a leading 0 means octal and 0x means hexadecimal. Octal 1 with 21 sevens is
        // 2^64 - 1, the largest value that fits, and 2 with 21 zeros is the first that overflows.
        // Other entries hold a character that is no digit in their base.
        for (const std::string& chars :
             {zeros(len) + "123", "0x" + zeros(len) + "abc", "0X" + std::string(len, 'f'),
              zeros(len) + "1777777777777777777777",
              zeros(len) + "1234567012345670123456", zeros(len) + "2000000000000000000000",
              std::string(len, '7'), std::string(len, '1'), std::string(len, '9'),
              "0" + std::string(len, '9'), std::string(len, 'a'), std::string(len, '_'),
              "0x" + zeros(len) + "g", "1" + zeros(len) + "z"}) {
            check("nan(" + chars + ")");
            check("-nan(" + chars + ")");
            // Left open, the parenthesis belongs to no payload, however long the text after it.
            check("nan(" + chars);
        }
    }
    // A few megabytes of digits: every one of them can decide the rounding.
    std::mt19937_64 rng(seed() + 8);
    std::string big = "3.";
    for (size_t i = 0; i < 4000000; ++i) big += char('0' + rng() % 10);
    check(big);
    // Only the very last of four million digits moves this off the tie, so dropping it would give
    // 1 instead of the next double.
    check(tie_mantissa + zeros(4000000) + "1");
    EXPECT_EQ(check.count, 0u) << check.report();
}

TEST(NumberText, IgnoresTheProcessLocale) {
    const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                   "ru_RU.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"};
    const char* found = nullptr;
    for (const char* name : comma_locales) {
        // A locale may be installed under its name and still use a point, so the separator itself
        // is checked.
        if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    if (found == nullptr) {
        // The locale belongs to the whole process, and a name tried above may have been set, so it
        // is restored before leaving.
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const std::string texts[] = {"1.5", "0x1.8p1", "-2.5e-3", "nan(12)"};
    // Fixed bits instead of atof, which follows the locale and would read "1.5" as 1 here. The
    // last entry is a quiet NaN with payload 12, which is 0xc.
    const uint64_t want[] = {bits_of(1.5), bits_of(3.0), bits_of(-2.5e-3), 0x7ff800000000000c};
    for (size_t i = 0; i < 4; ++i) {
        const std::string& t = texts[i];
        EXPECT_EQ(bits_of(parse_atof(t.data(), t.data() + t.size())), want[i]) << t;
    }
    char out[kFixed15Max];
    // The formatter fills out while the arguments are evaluated, so the text is there before the
    // string copies it.
    EXPECT_EQ(std::string(out, format_fixed15(-1.5, out)), "-1.500000000000000");
    // Later tests take atof and printf as their reference, and both would use a comma if this
    // locale stayed set.
    std::setlocale(LC_ALL, "C");
}

}  // namespace
