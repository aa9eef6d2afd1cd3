// The chunk refill and the block write of the model files' chunked reading and writing.
#include "chunks.h"

bool ChunkReader::refill() {
    cur_ = end_ = chunk_;
    if (at_end_) return false;
    const size_t got = std::fread(chunk_, 1, kChunk, in_);
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    end_ = chunk_ + got;
    chunk_[got] = sentinel_;
    return true;
}

void BlockWriter::flush() {
    if (used_ > 0) fwrite_unlocked(buf_, 1, used_, out_);
    used_ = 0;
}
