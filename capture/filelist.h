// The capture list: names of the frames saved in this run, written to "bitmapfilelist.lst" at exit.
#pragma once
#include <cstddef>
#include <cstdint>

class bitmapfilelist {
public:
    bitmapfilelist();
    ~bitmapfilelist();  // writes the text to "bitmapfilelist.lst"; a failure there is silent
    bitmapfilelist(const bitmapfilelist&) = delete;
    bitmapfilelist& operator=(const bitmapfilelist&) = delete;

    // Grows the buffer by 1024 bytes, keeping the text. Returns false when memory cannot be had.
    bool rememset();
    // Returns true when name can be appended without needing memory that cannot be had.
    bool reserve(const char* name);
    // Appends name as a line of its own (no line feed added when it holds one). Returns 1.
    int add_bitmapfile_to_list(char* name);

    const char* text() const { return buffer; }
    uint32_t capacity() const { return size; }

private:
    char* buffer;
    uint32_t size;
    size_t length;
};

// The viewer's list; defined with the other global objects so their order is fixed.
extern bitmapfilelist makefilelist;
