// Fuzz harness for the middle file reader: any text read by read_datfile_stream never crashes or
// writes beyond its records, and gives the records, sums, counts and centre of an independent
// reading of the line rules (C library atof); cachedata splits every line of it the same way.
// The record count passed in is derived from the input's size, so that files with fewer, as many
// and more faces than the count all occur.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_streams.h"
#include "middlefile.h"

namespace {

// The numbers of a corner line: a blank or a NUL ends each one (a NUL also ends the line), each
// text cut to 1023 characters; only the first twelve are kept.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> found;
    size_t start = 0;
    for (size_t i = 0;; ++i) {
        const bool end = i == line.size() || line[i] == '\0';
        if (!end && line[i] != ' ') continue;
        if (found.size() < 12) found.push_back(std::atof(line.substr(start, std::min<size_t>(i - start, 1023)).c_str()));
        if (end) break;
        start = i + 1;
    }
    return found;
}

struct Expected {
    std::vector<FACE_CORNER> records;
    MiddleFileRead totals;
};

Expected expect(const std::string& text, int32_t count, const FACE_CORNER& blank_record) {
    Expected e;
    const std::vector<std::string> all = split_lines(text);
    int64_t counts[3] = {0, 0, 0};
    for (size_t i = 0; i + 1 < all.size() && static_cast<int32_t>(e.records.size()) < count; i += 2) {
        const int32_t corners = !all[i].empty() && all[i][0] == '4' ? 4 : 3;
        const std::vector<double> v = numbers(all[i + 1]);
        for (size_t j = 0; j < v.size(); ++j) {
            e.totals.sums[j % 3] += v[j];
            ++counts[j % 3];
        }
        FACE_CORNER r = blank_record;
        r.n = corners;
        for (int32_t k = 0; k < corners; ++k) {
            r.x[k] = 3 * k < static_cast<int32_t>(v.size()) ? v[3 * k] : 0.0;
            r.y[k] = 3 * k + 1 < static_cast<int32_t>(v.size()) ? v[3 * k + 1] : 0.0;
            r.z[k] = 3 * k + 2 < static_cast<int32_t>(v.size()) ? v[3 * k + 2] : 0.0;
        }
        e.records.push_back(r);
    }
    e.totals.records = static_cast<int32_t>(e.records.size());
    for (int a = 0; a < 3; ++a) {
        e.totals.counts[a] = static_cast<int32_t>(counts[a]);
        e.totals.centre[a] = counts[a] > 0 ? e.totals.sums[a] / static_cast<double>(counts[a]) : 0.0;
    }
    return e;
}

std::string bits(const void* p, size_t n) {
    std::string s;
    char hex[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(p)[i]);
        s += hex;
    }
    return s;
}

// Field by field: the padding after n is no part of a record.
bool same_record(const FACE_CORNER& a, const FACE_CORNER& b) {
    return a.n == b.n && std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           std::memcmp(a.z, b.z, sizeof a.z) == 0;
}

std::string describe(const FACE_CORNER& r) {
    return std::to_string(r.n) + " x " + bits(r.x, sizeof r.x) + " y " + bits(r.y, sizeof r.y) + " z " +
           bits(r.z, sizeof r.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t line_feeds = 0;
    for (char c : input) line_feeds += c == '\n';
    int64_t wanted = static_cast<int64_t>(line_feeds / 2) + 1 - static_cast<int64_t>(size % 3);
    // For a quarter of the sizes a face of one long number comes first, so that the end of the reader's first
    // 64 KiB chunk falls near the end of that number or inside the input's own lines.
    std::string text = input;
    if (size % 4 == 1) {
        const size_t length = 65536 + 40 - size % 131;
        text = "3\n" + std::string(length - 5, '0') + " 5\n" + input;
        wanted = wanted < 0 ? 1 : wanted + 1;
    }
    const int32_t count = wanted < 0 ? 0 : static_cast<int32_t>(wanted);

    // Records carry a pattern the reader must leave where it writes nothing.
    FACE_CORNER blank_record;
    std::memset(&blank_record, 0xa5, sizeof blank_record);
    const Expected e = expect(text, count, blank_record);

    std::vector<FACE_CORNER> faces(static_cast<size_t>(count), blank_record);
    InputStream in(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const MiddleFileRead got = read_datfile_stream(in.get(), count, faces.data());
    if (got.records != e.totals.records)
        fuzz_fail("records", std::to_string(got.records), std::to_string(e.totals.records));
    for (size_t i = 0; i < faces.size(); ++i) {
        const FACE_CORNER& want = i < e.records.size() ? e.records[i] : blank_record;
        if (!same_record(faces[i], want))
            fuzz_fail(("record " + std::to_string(i)).c_str(), describe(faces[i]), describe(want));
    }
    if (std::memcmp(got.counts, e.totals.counts, sizeof got.counts) != 0)
        fuzz_fail("counts", bits(got.counts, sizeof got.counts), bits(e.totals.counts, sizeof got.counts));
    if (std::memcmp(got.sums, e.totals.sums, sizeof got.sums) != 0)
        fuzz_fail("sums", bits(got.sums, sizeof got.sums), bits(e.totals.sums, sizeof got.sums));
    if (std::memcmp(got.centre, e.totals.centre, sizeof got.centre) != 0)
        fuzz_fail("centre", bits(got.centre, sizeof got.centre), bits(e.totals.centre, sizeof got.centre));

    // cachedata reads one line up to its line feed or NUL.
    for (const std::string& line : split_lines(input)) {
        const std::vector<double> v = numbers(line);
        double xyz[3][4];
        std::memset(xyz, 0xa5, sizeof xyz);
        cachedata((line + "\n").c_str(), xyz[0], xyz[1], xyz[2]);
        for (size_t j = 0; j < 12; ++j) {
            const double w = j < v.size() ? v[j] : 0.0;
            if (std::memcmp(&xyz[j % 3][j / 3], &w, sizeof w) != 0)
                fuzz_fail(("cachedata number " + std::to_string(j)).c_str(), bits(&xyz[j % 3][j / 3], 8), bits(&w, 8));
        }
    }
    return 0;
}
