// Chunked reading and block writing of the model files: a stream read 64 KiB at a time into a
// buffer that ends in a sentinel byte, runs that span chunks, 16-byte scanners, whole-token
// comparison, and text collected into 64 KiB blocks.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A stream read in chunks of 64 KiB straight into a buffer held in the object. After the data of
// each chunk stands the sentinel byte, and 16 more bytes are readable, so scanners may stop at
// the sentinel instead of testing the end and may load 16 bytes at a time. Reads ahead, so it
// owns the stream's position for its lifetime.
class ChunkReader {
public:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr size_t kSlack = 16;

    ChunkReader(FILE* in, unsigned char sentinel)
        : in_(in), sentinel_(sentinel), cur_(chunk_), end_(chunk_), chunk_{} {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The unread data of the chunk: [cur(), end()), with the sentinel at end().
    const unsigned char* cur() const { return cur_; }
    const unsigned char* end() const { return end_; }
    // Marks everything before p (within the chunk's data, or end()) as read.
    void skip_to(const unsigned char* p) { cur_ = p; }

    // Replaces the chunk with the next one. Returns false, leaving cur() == end(), when the input
    // (or a read error, which ferror of the stream shows) has ended.
    bool refill();

    // For a run that starts at start and reaches the end of the chunk's data: copies what fits of
    // it into spill (room bytes at most, the rest passed over), refilling as often as the run
    // spans chunks; find_end(p) gives the first byte at or after p that ends the run, which must
    // be the sentinel where the data holds none. Returns the bytes copied; afterwards cur() is the
    // byte that ended the run, or cur() == end() when the input ended inside it.
    template <class FindEnd>
    size_t spill_run(const unsigned char* start, FindEnd find_end, char* spill, size_t room) {
        size_t n = 0;
        const unsigned char* p = end_;
        for (;;) {
            const size_t take = std::min(static_cast<size_t>(p - start), room - n);
            if (take > 0) std::memcpy(spill + n, start, take);
            n += take;
            if (p < end_) {
                cur_ = p;
                return n;
            }
            if (!refill()) return n;
            start = cur_;
            p = find_end(start);
        }
    }

private:
    FILE* in_;
    unsigned char sentinel_;
    const unsigned char* cur_;
    const unsigned char* end_;
    bool at_end_ = false;
    unsigned char chunk_[kChunk + kSlack];
};

// Blank, tab, line feed, vertical tab, form feed, carriage return: what separates DXF tokens.
constexpr bool is_space(unsigned char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

#if defined(__SSE2__)
// Bit i set when p[i] is whitespace.
inline unsigned space_mask(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i from_tab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8('\r' - '\t')), from_tab);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, control)));
}
#endif

// The first character at or after p that is not whitespace, or a place at or after end when the
// data up to end holds none. Reads up to 15 bytes past end.
inline const unsigned char* token_start(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    for (; p < end; p += 16) {
        const unsigned other = ~space_mask(p) & 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
    }
    return p;
#else
    while (p < end && is_space(*p)) ++p;
    return p;
#endif
}

// The first whitespace character at or after p; a whitespace sentinel must end the search.
inline const unsigned char* token_end(const unsigned char* p) {
#if defined(__SSE2__)
    for (;; p += 16) {
        const unsigned space = space_mask(p);
        if (space != 0) return p + __builtin_ctz(space);
    }
#else
    while (!is_space(*p)) ++p;
    return p;
#endif
}

// The first blank, line feed or NUL at or after p (what ends a number of a middle file line); a
// NUL sentinel must end the search.
inline const unsigned char* number_end(const unsigned char* p) {
#if defined(__SSE2__)
    for (;; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
            _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#else
    while (*p != ' ' && *p != '\n' && *p != '\0') ++p;
    return p;
#endif
}

// True when the token of len bytes at tok is word, whole and case-sensitive.
template <size_t N>
bool is_word(const char* tok, size_t len, const char (&word)[N]) {
    return len == N - 1 && std::memcmp(tok, word, N - 1) == 0;
}

// Text collected in a 64 KiB buffer held in the object and written to out in whole blocks, the
// rest when flushed or destroyed. Write errors are left in out's error flag.
class BlockWriter {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit BlockWriter(FILE* out) : out_(out) {}
    ~BlockWriter() { flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Returns the place for the next n bytes (n <= kBlock), writing the buffer out first when it
    // lacks the room. The caller fills at most n bytes there, then calls wrote.
    char* room(size_t n) {
        if (kBlock - used_ < n) flush();
        return buf_ + used_;
    }
    // Takes the count bytes the caller put at room() into the text.
    void wrote(size_t count) { used_ += count; }
    // Writes out what the buffer holds.
    void flush();

private:
    FILE* out_;
    size_t used_ = 0;
    char buf_[kBlock];
};
