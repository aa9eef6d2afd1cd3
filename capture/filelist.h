// The capture list: names of the frames saved in this run, written to "bitmapfilelist.lst" at exit.
#pragma once
#include <cstddef>
#include <cstdint>

class bitmapfilelist {
public:
    bitmapfilelist();
    // Writes the text to "bitmapfilelist.lst" (a failure there is silent), unless the list on
    // disk is kept up to date by the run (keep_on_disk).
    ~bitmapfilelist();
    bitmapfilelist(const bitmapfilelist&) = delete;
    bitmapfilelist& operator=(const bitmapfilelist&) = delete;

    // Grows the buffer by 1024 bytes, keeping the text. Returns false, with the text and capacity
    // unchanged, when memory cannot be had or the capacity would pass 32 bits.
    bool rememset();
    // Makes room for name as the next line, growing by as many 1024-byte steps as it needs.
    // Returns true when it fits; false (nothing changed) for a null name or memory not had.
    bool reserve(const char* name);
    // Appends name as a line of its own (no line feed added when it holds one). When reserve
    // fails, nothing is appended. Returns 1 in every case.
    int add_bitmapfile_to_list(char* name);
    // Tells the list that "bitmapfilelist.lst" is written as the names come, so the teardown
    // leaves the file alone.
    void keep_on_disk() { kept_on_disk = true; }

    // The list's text, zero-terminated, owned by the list; "" when no buffer could be had.
    const char* text() const { return buffer ? buffer : ""; }
    // Size of the buffer in bytes: 1024 at start, a multiple of 1024, 0 when none could be had.
    uint32_t capacity() const { return size; }

private:
    bool grow(uint64_t steps);

    char* buffer;
    uint32_t size;
    size_t length;
    bool kept_on_disk = false;
};

// The viewer's list; defined with the other global objects so their order is fixed.
extern bitmapfilelist makefilelist;
