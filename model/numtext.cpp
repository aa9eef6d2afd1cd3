// Number text of the model files: atof's value of a token and "%.15lf" of a double, both exact and
// independent of the process locale. Neither allocates.
#include "numtext.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace {

__extension__ typedef unsigned __int128 u128;

// Rare forms go to strtod on a NUL-terminated copy; longer texts are first rewritten into a short
// text of the same value, so no copy ever needs the heap.
constexpr ptrdiff_t kShortCopy = 256;
static_assert(kShortCopy >= 40, "the rewritten hex and NaN texts use the same buffers");
// Decimal numbers longer than this are rewritten too: fast_float stops accumulating an exponent
// near 2^28, which only a number text of that length could compensate.
constexpr ptrdiff_t kLongDecimal = 1 << 16;
// A double's midpoints have at most 767 significant decimal digits (at most 54 significant bits), so
// the first 800 decimal or 16 hexadecimal digits plus one sticky digit round the same way.
constexpr int kKeepDecimal = 800;
constexpr int kKeepHex = 16;
// Exponents beyond this only mean overflow or underflow; saturating keeps the arithmetic exact.
constexpr int64_t kExpSaturate = 1000000000000000;   // 1e15
constexpr int64_t kLeadSaturate = int64_t(1) << 50;  // beyond any text that fits in memory
constexpr int64_t kExpClamp = 99999;

double parse_decimal(const char* p, const char* end, bool negative);
bool parse_fixed(const char* p, const char* end, double& value, const char** stop = nullptr);
bool eight_digits(const char* p);
uint64_t read_eight_digits(const char* p);
int bit_length(u128 v);
double divide_rounded(u128 w, uint64_t divisor);
double parse_long_decimal(const char* p, const char* end);
double parse_hex(const char* signed_start, const char* p, const char* end, bool negative);
double parse_nan(const char* signed_start, const char* p, const char* end);
double strtod_c(const char* text);

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_nocase(const char* p, const char* end, const char* lower) {
    for (; *lower; ++p, ++lower) {
        if (p == end || (*p | 0x20) != *lower) return false;
    }
    return true;
}

int64_t saturate(int64_t v, int64_t limit) { return v > limit ? limit : (v < -limit ? -limit : v); }

// Writes v in decimal at out (no terminator); returns the end.
char* put_int(int64_t v, char* out) {
    char tmp[24];
    int n = 0;
    uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    do {
        tmp[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *out++ = '-';
    while (n > 0) *out++ = tmp[--n];
    return out;
}

}  // namespace

double parse_atof(const char* begin, const char* end) {
    const char* p = begin;
    while (p != end && is_c_space(*p)) ++p;
    if (p == end) return 0.0;
    const char* signed_start = p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (p == end) return 0.0;
    if (is_digit(*p) || *p == '.') {
        if (*p == '0' && end - p > 1 && (p[1] | 0x20) == 'x') {
            return parse_hex(signed_start, p, end, negative);
        }
        return parse_decimal(p, end, negative);
    }
    if (starts_with_nocase(p, end, "inf")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (starts_with_nocase(p, end, "nan")) return parse_nan(signed_start, p + 3, end);
    return 0.0;
}

bool parse_plain_decimal(const char* begin, const char* end, double* value) {
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    double v = 0.0;
    const char* stop = nullptr;
    if (parse_fixed(p, end, v, &stop) && stop == end) {
        *value = negative ? -v : v;
        return true;
    }
    // Longer digit runs than the fixed form takes are still plain; anything else is not.
    bool digits = false, point = false;
    for (; p != end; ++p) {
        if (is_digit(*p)) {
            digits = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    *value = parse_atof(begin, end);
    return true;
}

namespace {

// [p, end) starts with a digit or '.'; the sign is already read.
double parse_decimal(const char* p, const char* end, bool negative) {
    double v = 0.0;
    if (parse_fixed(p, end, v)) return negative ? -v : v;
    fast_float::from_chars_result r = fast_float::from_chars(p, end, v);
    if (r.ec != std::errc()) return 0.0;  // "." with no digit: nothing converted, so +0
    if (r.ptr - p > kLongDecimal) v = parse_long_decimal(p, r.ptr);
    return negative ? -v : v;
}

// The model files hold plain fixed decimals ("%.6f", "%.15lf"): digits, '.', digits, no exponent.
// Their value is w / 10^f with w and 10^f exact integers, rounded here with integer arithmetic.
// Returns false for any other form, leaving it to fast_float.
bool parse_fixed(const char* p, const char* end, double& value, const char** stop) {
    static constexpr uint64_t kPowers[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
        100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000,
        10000000000000000, 100000000000000000, 1000000000000000000, 10000000000000000000u};
    const char* int_begin = p;
    uint64_t int_value = 0;  // wraps beyond 19 digits, which are refused below
    while (p != end && is_digit(*p)) int_value = int_value * 10 + uint64_t(*p++ - '0');
    const ptrdiff_t int_digits = p - int_begin;
    uint64_t frac_value = 0;
    ptrdiff_t fraction = 0;
    if (p != end && *p == '.') {
        const char* frac_begin = ++p;
        while (end - p >= 8 && eight_digits(p)) {
            frac_value = frac_value * 100000000 + read_eight_digits(p);
            p += 8;
        }
        while (p != end && is_digit(*p)) frac_value = frac_value * 10 + uint64_t(*p++ - '0');
        fraction = p - frac_begin;
    }
    if (p != end && (*p | 0x20) == 'e') return false;
    if (int_digits + fraction == 0 || int_digits > 19 || fraction > 19) return false;
    if (stop) *stop = p;
    const uint64_t divisor = kPowers[fraction];
    const u128 w = u128(int_value) * divisor + frac_value;  // < 10^38 < 2^127
    if (w <= (u128(1) << 53)) {
        // Both operands exact, so one IEEE division rounds correctly.
        value = double(uint64_t(w)) / double(divisor);
        return true;
    }
    if (bit_length(w) > 63 + bit_length(divisor)) return false;
    value = divide_rounded(w, divisor);
    return true;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "eight digits are read as one word");

bool eight_digits(const char* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return ((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
           0x3333333333333333;
}

uint64_t read_eight_digits(const char* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    v -= 0x3030303030303030;
    v = v * 10 + (v >> 8);  // pairs of digits
    const uint64_t mask = 0x000000FF000000FF;
    v = ((v & mask) * 0x000F424000000064 + ((v >> 16) & mask) * 0x0000271000000001) >> 32;
    return v;
}

int bit_length(u128 v) {
    uint64_t high = uint64_t(v >> 64);
    if (high != 0) return 128 - __builtin_clzll(high);
    uint64_t low = uint64_t(v);
    return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// w / divisor rounded to the nearest double, ties to even; needs w < 2^(63 + bits of divisor).
double divide_rounded(u128 w, uint64_t divisor) {
    if (w == 0) return 0.0;
    // Scaled so the quotient has 63 or 64 bits: 53 kept, a rounding bit, and the rest together
    // with the remainder as a sticky flag.
    int scale = 63 - bit_length(w) + bit_length(divisor);
    u128 n = w << scale;
    uint64_t q = uint64_t(n / divisor);
    bool sticky = n - u128(q) * divisor != 0;
    int drop = 64 - __builtin_clzll(q) - 53;
    uint64_t mantissa = q >> drop;
    uint64_t rest = q & ((uint64_t(1) << drop) - 1);
    uint64_t half = uint64_t(1) << (drop - 1);
    if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) ++mantissa;
    int exponent = drop - scale;  // value = mantissa * 2^exponent, mantissa in [2^52, 2^53]
    if (mantissa == (uint64_t(1) << 53)) {
        mantissa >>= 1;
        ++exponent;
    }
    uint64_t bits = (uint64_t(exponent + 52 + 1023) << 52) | (mantissa & ((uint64_t(1) << 52) - 1));
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// [p, end) is exactly an unsigned decimal number (digits, '.', exponent) as fast_float read it.
double parse_long_decimal(const char* p, const char* end) {
    char text[kKeepDecimal + 32];
    int kept = 0;
    bool sticky = false;
    bool found = false;
    int64_t lead = 0;  // decimal exponent of the first significant digit
    auto take = [&](char c) {
        if (kept < kKeepDecimal) {
            text[kept == 0 ? 0 : kept + 1] = c;
            ++kept;
        } else if (c != '0') {
            sticky = true;
        }
    };
    const char* q = p;
    const char* first = nullptr;
    for (; q != end && is_digit(*q); ++q) {
        if (!found && *q == '0') continue;
        if (!found) first = q;
        found = true;
        take(*q);
    }
    if (found) lead = saturate(q - first - 1, kLeadSaturate);
    if (q != end && *q == '.') {
        const char* frac = ++q;
        for (; q != end && is_digit(*q); ++q) {
            if (!found && *q == '0') continue;
            if (!found) lead = -saturate(q - frac + 1, kLeadSaturate);
            found = true;
            take(*q);
        }
    }
    if (!found) return 0.0;
    int64_t exp = 0;
    if (q != end && (*q | 0x20) == 'e') {
        ++q;
        bool exp_negative = false;
        if (q != end && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
        for (; q != end && is_digit(*q); ++q) {
            if (exp < kExpSaturate) exp = exp * 10 + (*q - '0');
        }
        if (exp_negative) exp = -exp;
    }
    text[1] = '.';
    char* out = text + (kept == 1 ? 2 : kept + 1);
    if (sticky) *out++ = '1';
    *out++ = 'e';
    out = put_int(saturate(lead + exp, kExpClamp), out);
    double v = 0.0;
    fast_float::from_chars(text, out, v);
    return v;
}

// p is at "0x"; signed_start at the sign or at p.
double parse_hex(const char* signed_start, const char* p, const char* end, bool negative) {
    const char* q = p + 2;
    const char* int_begin = q;
    while (q != end && is_hex_digit(*q)) ++q;
    const char* int_end = q;
    const char* frac_begin = q;
    const char* frac_end = q;
    if (q != end && *q == '.') {
        frac_begin = ++q;
        while (q != end && is_hex_digit(*q)) ++q;
        frac_end = q;
    }
    if (int_begin == int_end && frac_begin == frac_end) return negative ? -0.0 : 0.0;  // just "0"
    const char* exp_begin = q;
    const char* exp_end = q;
    if (q != end && (*q | 0x20) == 'p') {
        const char* e = q + 1;
        if (e != end && (*e == '+' || *e == '-')) ++e;
        if (e != end && is_digit(*e)) {
            exp_begin = q + 1;
            while (e != end && is_digit(*e)) ++e;
            exp_end = e;
        }
    }
    const char* number_end = exp_end > q ? exp_end : q;

    char text[kShortCopy + 2];
    if (number_end - signed_start <= kShortCopy) {
        size_t len = size_t(number_end - signed_start);
        std::memcpy(text, signed_start, len);
        text[len] = '\0';
        return strtod_c(text);
    }

    char* out = text;
    if (negative) *out++ = '-';
    *out++ = '0';
    *out++ = 'x';
    char* digits = out;
    int kept = 0;
    bool sticky = false;
    bool found = false;
    int64_t lead = 0;  // position of the first significant hex digit, 0 for the units digit
    auto take = [&](char c) {
        if (kept < kKeepHex) {
            digits[kept == 0 ? 0 : kept + 1] = c;
            ++kept;
        } else if (c != '0') {
            sticky = true;
        }
    };
    for (const char* d = int_begin; d != int_end; ++d) {
        if (!found && *d == '0') continue;
        if (!found) lead = saturate(int_end - d - 1, kLeadSaturate);
        found = true;
        take(*d);
    }
    for (const char* d = frac_begin; d != frac_end; ++d) {
        if (!found && *d == '0') continue;
        if (!found) lead = -saturate(d - frac_begin + 1, kLeadSaturate);
        found = true;
        take(*d);
    }
    if (!found) return negative ? -0.0 : 0.0;
    int64_t exp = 0;
    if (exp_begin != exp_end) {
        const char* e = exp_begin;
        bool exp_negative = false;
        if (*e == '+' || *e == '-') exp_negative = *e++ == '-';
        for (; e != exp_end; ++e) {
            if (exp < kExpSaturate) exp = exp * 10 + (*e - '0');
        }
        if (exp_negative) exp = -exp;
    }
    digits[1] = '.';
    out = digits + (kept == 1 ? 2 : kept + 1);
    if (sticky) *out++ = '1';
    *out++ = 'p';
    out = put_int(saturate(4 * lead + exp, kExpClamp), out);
    *out = '\0';
    return strtod_c(text);
}

// p is just past "nan". strtod takes "nan(chars)" and reads chars as an integer payload in base 0.
double parse_nan(const char* signed_start, const char* p, const char* end) {
    bool negative = *signed_start == '-';
    double plain = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    if (p == end || *p != '(') return plain;
    const char* chars = p + 1;
    const char* q = chars;
    while (q != end && (is_alnum(*q) || *q == '_')) ++q;
    if (q == end || *q != ')') return plain;

    char text[kShortCopy + 8];
    char* out = text;
    if (q + 1 - signed_start <= kShortCopy) {
        size_t len = size_t(q + 1 - signed_start);
        std::memcpy(text, signed_start, len);
        text[len] = '\0';
        return strtod_c(text);
    }
    // A long payload: keep what strtoull would make of it (value, overflow, or not a number).
    if (negative) *out++ = '-';
    std::memcpy(out, "nan(", 4);
    out += 4;
    auto all = [](const char* b, const char* e, bool (*pred)(char)) {
        for (; b != e; ++b) {
            if (!pred(*b)) return false;
        }
        return true;
    };
    auto append_stripped = [&](const char* b, const char* e, const char* prefix, ptrdiff_t max_len,
                               const char* overflow) {
        while (b != e && *b == '0') ++b;
        const char* s = e - b > max_len ? overflow : prefix;
        size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
        if (e - b <= max_len) {
            std::memcpy(out, b, size_t(e - b));
            out += e - b;
        }
    };
    if (chars[0] == '0' && (chars[1] | 0x20) == 'x' && all(chars + 2, q, is_hex_digit)) {
        append_stripped(chars + 2, q, "0x0", 16, "0x10000000000000000");
    } else if (chars[0] == '0' && all(chars, q, [](char c) { return c >= '0' && c <= '7'; })) {
        append_stripped(chars, q, "00", 22, "02000000000000000000000");
    } else if (chars[0] != '0' && all(chars, q, is_digit)) {
        append_stripped(chars, q, "0", 20, "100000000000000000000");
    } else {
        *out++ = 'z';  // strtoull stops early: no payload
    }
    *out++ = ')';
    *out = '\0';
    return strtod_c(text);
}

// strtod in the C locale whatever the process locale is.
double strtod_c(const char* text) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c_locale == locale_t(0)) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, c_locale);
}

}  // namespace

namespace {

constexpr uint64_t kScale = 1000000000000000;  // 10^15

constexpr uint64_t kDigits8 = 100000000;
constexpr uint64_t kDigits16 = 10000000000000000;

char* put_integer(uint64_t v, char* out);
char* put_eight_digits(uint64_t v, char* out);
char* put_fraction15(uint64_t v, char* out);
[[gnu::always_inline]] inline uint64_t eight_digit_word(uint64_t n);
[[gnu::noinline]] char* put_big_integer(uint64_t m, int e, char* out);

}  // namespace

namespace {

// format_fixed15, and with ReadBack what parse_atof gives for its text: from magnitude 8 up the
// value itself (the text lies within 0.5e-15 of it, its neighbours 1.7e-15 away or more); below,
// the text's digits over 10^15, both exact below 2^53, so one division rounds as the parser does.
template <bool ReadBack>
[[gnu::always_inline]] inline size_t format_fixed15_impl(double v, char* out, double* read_back) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    out[0] = '-';  // kept only for a negative value; the sign of typical data is unpredictable
    char* p = out + (bits >> 63);
    int biased = int((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff) {
        std::memcpy(p, fraction == 0 ? "inf" : "nan", 3);
        if (ReadBack) *read_back = parse_atof(out, p + 3);
        return size_t(p + 3 - out);
    }
    // v = m * 2^e exactly
    uint64_t m = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
    int e = biased == 0 ? -1074 : biased - 1075;
    if (e >= 0) {
        p = e <= 11 ? put_integer(m << e, p) : put_big_integer(m, e, p);
        std::memcpy(p, ".000000000000000", 16);
        if (ReadBack) *read_back = v;
        return size_t(p + 16 - out);
    }
    // decimals = round(frac(v) * 10^15), ties to even; m * 10^15 < 2^103, so beyond a shift of 103
    // everything rounds to 0.
    unsigned shift = unsigned(-e);
    uint64_t integer = 0;
    uint64_t decimals = 0;
    if (shift < 64) {
        integer = m >> shift;
        u128 scaled = u128(m & ((uint64_t(1) << shift) - 1)) * kScale;
        uint64_t low = uint64_t(scaled);
        uint64_t rest = low & ((uint64_t(1) << shift) - 1);
        uint64_t half = uint64_t(1) << (shift - 1);
        decimals = uint64_t(scaled >> shift);
        decimals += uint64_t(rest > half) | (uint64_t(rest == half) & decimals & 1);
    } else if (shift <= 103) {
        u128 scaled = u128(m) * kScale;
        u128 rest = scaled & ((u128(1) << shift) - 1);
        u128 half = u128(1) << (shift - 1);
        decimals = uint64_t(scaled >> shift);
        decimals += uint64_t(rest > half) | (uint64_t(rest == half) & decimals & 1);
    }
    if (decimals == kScale) {
        decimals = 0;
        ++integer;
    }
    if (ReadBack) {
        const double magnitude = std::fabs(v) >= 8 ? std::fabs(v) : double(integer * kScale + decimals) / double(kScale);
        *read_back = (bits >> 63) ? -magnitude : magnitude;
    }
    p = put_integer(integer, p);
    *p++ = '.';
    p = put_fraction15(decimals, p);
    return size_t(p - out);
}

}  // namespace

size_t format_fixed15(double v, char* out) { return format_fixed15_impl<false>(v, out, nullptr); }

size_t format_fixed15_read_back(double v, char* out, double* read_back) {
    return format_fixed15_impl<true>(v, out, read_back);
}

namespace {

// The digit writers store whole 8-byte words; the bytes past a number's end are scratch that the
// text after it (more digits, ".", the decimals) overwrites, all within kFixed15Max.

// v in decimal without leading zeros.
char* put_integer(uint64_t v, char* out) {
    if (v >= kDigits16) {
        out = put_integer(v / kDigits16, out);
        v %= kDigits16;
        out = put_eight_digits(v / kDigits8, out);
        return put_eight_digits(v % kDigits8, out);
    }
    uint64_t high = v / kDigits8;
    uint64_t low = v % kDigits8;
    uint64_t lead = high != 0 ? high : low;
    uint64_t raw = eight_digit_word(lead);
    int zeros = lead == 0 ? 7 : __builtin_ctzll(raw) / 8;  // leading zero digits
    uint64_t word = (raw + 0x3030303030303030) >> (8 * zeros);
    std::memcpy(out, &word, 8);
    out += 8 - zeros;
    return high != 0 ? put_eight_digits(low, out) : out;
}

// Exactly 8 digits of v < 10^8, leading zeros kept.
char* put_eight_digits(uint64_t v, char* out) {
    uint64_t word = eight_digit_word(v) + 0x3030303030303030;
    std::memcpy(out, &word, 8);
    return out + 8;
}

// Exactly 15 digits, leading zeros kept.
char* put_fraction15(uint64_t v, char* out) {
    uint64_t high = (eight_digit_word(v / kDigits8) + 0x3030303030303030) >> 8;  // 7 digits
    std::memcpy(out, &high, 8);
    return put_eight_digits(v % kDigits8, out + 7);
}

// The eight decimal digits of n < 10^8 as byte values 0..9, the first digit in the lowest byte
// (so in memory order on this little-endian target). Each step splits every lane in two.
[[gnu::always_inline]] inline uint64_t eight_digit_word(uint64_t n) {
    uint64_t v = n / 10000 | (n % 10000) << 32;                // two lanes < 10^4
    uint64_t hundreds = (v * 10486) >> 20 & 0x0000007F0000007F;  // lane / 100
    v = hundreds | (v - hundreds * 100) << 16;                 // four lanes < 100
    uint64_t tens = (v * 103) >> 10 & 0x000F000F000F000F;      // lane / 10
    return tens | (v - tens * 10) << 8;                        // eight digits
}

// m * 2^e for e up to 971: at most 309 digits, built in base 10^9.
char* put_big_integer(uint64_t m, int e, char* out) {
    constexpr uint32_t kBase = 1000000000;
    uint32_t limbs[36];  // 2^1024 < 10^(9*35)
    int count = 0;
    while (m != 0) {
        limbs[count++] = uint32_t(m % kBase);
        m /= kBase;
    }
    while (e > 0) {
        int step = e < 29 ? e : 29;
        e -= step;
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            uint64_t x = (uint64_t(limbs[i]) << step) + carry;
            limbs[i] = uint32_t(x % kBase);
            carry = x / kBase;
        }
        while (carry != 0) {
            limbs[count++] = uint32_t(carry % kBase);
            carry /= kBase;
        }
    }
    out = put_integer(limbs[count - 1], out);
    for (int i = count - 2; i >= 0; --i) {
        *out++ = char('0' + limbs[i] / kDigits8);
        out = put_eight_digits(limbs[i] % kDigits8, out);
    }
    return out;
}

}  // namespace
