// Fuzz harness for the expression evaluator: any value text, evaluated the way the settings reader
// does, never crashes and gives what a plain recursive reading of the evaluation rules gives
// (rejected, or the same double). For balanced parentheses the value is also unchanged by one
// more wrapping pair and always finite (the last "%lf" pass turns inf and nan into 0).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "calc.h"
#include "fuzz_streams.h"

namespace {

using Value = std::optional<double>;  // empty: the value is rejected

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// A run of '-' (each one a sign), then the longest run of number characters, as atof reads it.
double signed_number(const std::string& t, size_t* pos) {
    double sign = 1.0;
    while (*pos < t.size() && t[*pos] == '-') {
        sign = -sign;
        ++*pos;
    }
    size_t start = *pos;
    while (*pos < t.size() && number_char(t[*pos])) ++*pos;
    return sign * std::atof(t.substr(start, *pos - start).c_str());
}

// The scan of a text without '(': up to its end or a ')'; '+' and '-' hand the rest to a scan of
// its own, so terms are added from the right.
Value scan(const std::string& t) {
    size_t pos = 0;
    double v = signed_number(t, &pos);
    if (pos == t.size() || t[pos] == ')') return v;
    char op = t[pos++];
    for (;;) {
        if (pos == t.size() || t[pos] == ')') return v;
        const size_t operand_start = pos;
        const double operand = signed_number(t, &pos);
        switch (op) {
        case '%': v = std::fmod(v, operand); break;
        case ')': return v;
        case '*': v *= operand; break;
        case '/': v /= operand; break;
        case '+': {
            Value rest = scan(t.substr(operand_start));
            return rest ? Value(v + *rest) : rest;
        }
        case '-': {
            Value rest = scan(t.substr(operand_start - 1));
            return rest ? Value(v + *rest) : rest;
        }
        default: return std::nullopt;
        }
        if (pos == t.size() || t[pos] == ')') return v;
        op = t[pos++];
    }
}

bool kept(char c) { return number_char(c) || std::strchr("+-*/%()", c) != nullptr; }

// The first group is evaluated by itself and printed with "%lf" in its place; the text is cut at
// its first character the scan cannot use (parentheses pass) and evaluated again.
Value evaluate(const std::string& t) {
    const size_t open = t.find('(');
    if (open == std::string::npos) return scan(t);
    size_t close = open + 1;
    for (int depth = 1; close < t.size(); ++close) {
        if (t[close] == '(') ++depth;
        if (t[close] == ')' && --depth == 0) break;
    }
    const bool closed = close < t.size();
    const Value group = evaluate(t.substr(open + 1, close - open - 1));
    if (!group) return group;
    char printed[400];
    std::snprintf(printed, sizeof printed, "%lf", *group);
    std::string rewritten = t.substr(0, open) + printed + (closed ? t.substr(close + 1) : "");
    size_t cut = 0;
    while (cut < rewritten.size() && kept(rewritten[cut])) ++cut;
    return evaluate(rewritten.substr(0, cut));
}

bool balanced(const std::string& text) {
    long depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) return false;
    }
    return depth == 0;
}

std::string describe(bool ok, double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %a", ok ? "value" : "rejected", ok ? v : 0.0);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A settings value is a C string: whatever follows a NUL never reaches the evaluator.
    const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    double first = 0.0, second = 0.0;
    bool nomemory = false;
    const bool ok = calc.tryflont(value.c_str(), &first, &nomemory);
    if (nomemory) fuzz_fail("memory refused for a small value", value, "");
    const bool again = calc.tryflont(value.c_str(), &second);
    if (ok != again || (ok && std::memcmp(&first, &second, sizeof first) != 0))
        fuzz_fail("second evaluation differs", describe(again, second), describe(ok, first));

    const Value want = evaluate("(" + value + ")");
    if (ok != want.has_value() || (ok && std::memcmp(&first, &*want, sizeof first) != 0))
        fuzz_fail("value", describe(ok, first), describe(want.has_value(), want.value_or(0.0)));

    if (!balanced(value)) return 0;
    if (ok && !std::isfinite(first)) fuzz_fail("balanced value gives no finite number", describe(ok, first), value);
    double wrapped = 0.0;
    const bool wrapped_ok = calc.tryflont(("(" + value + ")").c_str(), &wrapped);
    if (wrapped_ok != ok || (ok && std::memcmp(&first, &wrapped, sizeof first) != 0))
        fuzz_fail("one more pair of parentheses changes the value", describe(wrapped_ok, wrapped),
                  describe(ok, first));
    return 0;
}
