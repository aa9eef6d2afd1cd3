// Fuzz harness for the clean-up tool's line handling: any list text gives exactly the names that
// the line rules give: every line without its line feed, except empty lines, lines holding a NUL
// and lines of more than 1023 characters, which name nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cleanlist.h"
#include "fuzz_streams.h"

namespace {

std::vector<std::string> expect(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(text)) {
        if (!line.empty() && line.size() <= 1023 && line.find('\0') == std::string::npos) names.push_back(line);
    }
    return names;
}

void take(const char* name, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(name); }

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += "[" + n + "]\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> want = expect(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> got;
    InputStream in(data, size);
    read_cleanlist(in.get(), take, &got);
    if (got != want) fuzz_fail("names", joined(got), joined(want));
    return 0;
}
