// Fuzz harness for the expression evaluator: any value text, evaluated the way the settings reader
// does, never crashes, gives the same value twice, and for balanced parentheses is unchanged by
// one more wrapping pair and always finite (the last "%lf" pass turns inf and nan into 0).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "calc.h"
#include "fuzz_streams.h"

namespace {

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

    if (!balanced(value)) return 0;
    if (ok && !std::isfinite(first)) fuzz_fail("balanced value gives no finite number", describe(ok, first), value);
    double wrapped = 0.0;
    const bool wrapped_ok = calc.tryflont(("(" + value + ")").c_str(), &wrapped);
    if (wrapped_ok != ok || (ok && std::memcmp(&first, &wrapped, sizeof first) != 0))
        fuzz_fail("one more pair of parentheses changes the value", describe(wrapped_ok, wrapped),
                  describe(ok, first));
    return 0;
}
