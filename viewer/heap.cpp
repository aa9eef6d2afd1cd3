// llvmpipe frees a frame's binned scene, hundreds of megabytes at a million faces, after every
// frame, and the start-up frees its buffers between steps; returned pages come back cleared by
// the kernel one fault at a time when the next frame or step touches them again.
#include "heap.h"

#include <malloc.h>

namespace {
// Free memory at the top of the heap beyond this goes back to the system. Allocations of at
// least the mmap threshold (left at glibc's 128 KiB) are mapped and returned on free anyway.
constexpr int kTrimThreshold = 512 << 20;
}  // namespace

void keep_freed_heap() { mallopt(M_TRIM_THRESHOLD, kTrimThreshold); }
