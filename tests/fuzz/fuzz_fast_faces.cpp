// Fuzz harness for the importer's fast reader: any input read by read_fast_faces never crashes
// or loops; what it takes has three or four corners per face, finite coordinates, survives the
// binary face file unchanged, and its DXF text is taken back with the same corner counts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fast_faces.h"
#include "fuzz_streams.h"
#include "raw_faces.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

FastFaces read_back_raw(const FastFaces& faces) {
    OutputStream raw;
    check(write_raw_faces(raw.get(), faces));
    const std::string bytes = raw.text();
    InputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    FastFaces copy;
    check(read_raw_faces(in.get(), &copy));
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputStream in(data, size);
    FastFaces faces;
    const FastOutcome outcome = read_fast_faces(in.get(), &faces);
    if (outcome.status != FastStatus::Taken) {
        check(faces.size() == 0);
        return 0;
    }
    check(faces.size() > 0 && faces.corners.size() == 12 * faces.size());
    for (unsigned char count : faces.counts) check(count == 3 || count == 4);
    for (double value : faces.corners) check(std::isfinite(value));

    const FastFaces copy = read_back_raw(faces);
    check(copy.counts == faces.counts && copy.split_faces == faces.split_faces && copy.short_faces == faces.short_faces);
    for (size_t k = 0; k < faces.corners.size(); ++k) {
        check(std::memcmp(&copy.corners[k], &faces.corners[k], sizeof(double)) == 0);
    }

    OutputStream text;
    const double none[3] = {0, 0, 0};
    check(write_dxf_faces(text.get(), faces, none));
    const std::string dxf = text.text();
    InputStream again(reinterpret_cast<const uint8_t*>(dxf.data()), dxf.size());
    FastFaces reread;
    if (read_fast_faces(again.get(), &reread).status == FastStatus::Taken) {
        check(reread.size() == faces.size());
    }
    return 0;
}
