// The delta steps in their order, and each step's work: done here, or copied from its stage.
#include "delta_steps.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "delta.h"
#include "dxf2dat.h"
#include "middlefile.h"
#include "state.h"
#include "working_files.h"

namespace {

bool delta_step(FILE* before, FILE* after, FILE* out, void* context);
DxfConversion conversion_step(FILE* in, FILE* out, FILE* messages, void* context);
MiddleFileRead read_step(FILE* in, int32_t count, FACE_CORNER* faces, void* context);

}  // namespace

FACE_CORNER* allocate_faces(int32_t count) {
    // A count of zero or below becomes one record, so a null from calloc can only mean that memory
    // ran out.
    size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    auto* faces = static_cast<FACE_CORNER*>(std::calloc(n, sizeof(FACE_CORNER)));
    if (faces == nullptr) {
        std::printf("not enough memory for %d faces\n", count);
        std::exit(1);
    }
    return faces;
}

// The order is fixed: each step opens the file that the step before it wrote under its name,
// whether the bytes came from a stage or from the step's own work.
void run_delta_steps(const char* before, const char* after, DeltaAhead* ahead) {
    makedelta_with(before, after, kDeltaDxf, delta_step, ahead);
    dxf2dat_with(kDeltaDxf, kDeltaMiddle, conversion_step, ahead);
    // The records are taken before the read step runs because that step, when its stage is usable,
    // returns the totals alone and fills nothing. Whichever buffer is chosen here is what
    // g_DeltaFaces keeps.
    FACE_CORNER* staged = ahead ? ahead->take_deltas() : nullptr;
    g_DeltaFaces = staged ? staged : allocate_faces(g_FaceN);
    double unused_centre[3] = {0, 0, 0};
    if (!read_datfile_with(g_FaceN, g_DeltaFaces, kDeltaMiddle, unused_centre, read_step, ahead) && staged) {
        // The step could not open its file, so the records stay as allocated.
        std::memset(g_DeltaFaces, 0, sizeof(FACE_CORNER) * static_cast<size_t>(g_FaceN > 0 ? g_FaceN : 1));
    }
    // Stopping drops the stages' files and messages, so it has to follow the last step that copies
    // from them.
    if (ahead) ahead->stop();
}

namespace {

// Starts the output again from nothing, as if only now opened, for a step that does its own work.
void restart_output(FILE* out) {
    // Truncating does not move the descriptor's offset, which a partial copy has advanced. After
    // 4096 copied bytes, the next write would land at 4096 behind a gap of zeros, hence the seek
    // back to 0.
    std::fflush(out);
    if (ftruncate(fileno(out), 0) == 0) lseek(fileno(out), 0, SEEK_SET);
}

bool delta_step(FILE* before, FILE* after, FILE* out, void* context) {
    auto* ahead = static_cast<DeltaAhead*>(context);
    if (ahead && ahead->stage_usable(DeltaAhead::kDelta)) {
        FollowFile::Copy c = ahead->delta_file().copy_to(out);
        // A failed write is reported as the step's failure; only a failed read of the stage's file
        // falls through to doing the work again.
        if (c != FollowFile::Copy::read_failed) return c == FollowFile::Copy::done;
        restart_output(out);
    }
    return makedelta_stream(before, after, out);
}

DxfConversion conversion_step(FILE* in, FILE* out, FILE* messages, void* context) {
    auto* ahead = static_cast<DeltaAhead*>(context);
    if (ahead && ahead->stage_usable(DeltaAhead::kConversion)) {
        FollowFile::Copy c = ahead->conversion_file().copy_to(out);
        if (c != FollowFile::Copy::read_failed) {
            const size_t length = ahead->messages_length();
            if (length > 0) std::fwrite(ahead->messages(), 1, length, messages);
            DxfConversion result = ahead->conversion();
            // The stage's flag speaks of its own unnamed file, so it is replaced by how the copy
            // into the named file went.
            result.write_failed = c == FollowFile::Copy::write_failed;
            return result;
        }
        restart_output(out);
    }
    return dxf2dat_stream(in, out, messages);
}

MiddleFileRead read_step(FILE* in, int32_t count, FACE_CORNER* faces, void* context) {
    auto* ahead = static_cast<DeltaAhead*>(context);
    // Here faces already holds the stage's records, handed over by take_deltas, so it is left
    // untouched.
    if (ahead && ahead->stage_usable(DeltaAhead::kRead)) return ahead->read();
    return read_datfile_stream(in, count, faces);
}

}  // namespace
