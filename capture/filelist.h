// The capture list: names of the frames saved in this run, written to "bitmapfilelist.lst" at exit.
#pragma once
#include <cstddef>
#include <cstdint>

class bitmapfilelist {
public:
    bitmapfilelist();
    // Writes the text to "bitmapfilelist.lst" when write_at_end was called; a failure there is
    // silent. Gives the buffer back.
    ~bitmapfilelist();
    bitmapfilelist(const bitmapfilelist&) = delete;
    bitmapfilelist& operator=(const bitmapfilelist&) = delete;

    // Kept for the class's interface; the list grows through reserve.
    // Grows the buffer by 1024 bytes, keeping the text. Returns false, with the text and capacity
    // unchanged, when memory cannot be had or the capacity would pass 32 bits.
    bool rememset();
    // Makes room for name as the next line, growing by as many 1024-byte steps as it needs.
    // Returns true when it fits; false (nothing changed) for a null name or memory not had.
    bool reserve(const char* name);
    // Appends name as a line of its own (no line feed added when it holds one). When reserve
    // fails, nothing is appended. Returns 1 in every case.
    int add_bitmapfile_to_list(char* name);
    // Has the destructor write the list file. Only the viewer calls it on makefilelist, so that
    // tests and tools that link the list leave no file behind.
    void write_at_end() { writes_file = true; }
    // Tells the list that "bitmapfilelist.lst" is written as the names come (the capture keeps
    // it), so the teardown leaves the file alone.
    void keep_on_disk() { writes_file = false; }

    // The list's text, zero-terminated, owned by the list; "" when no buffer could be had.
    const char* text() const { return buffer ? buffer : ""; }
    // Size of the buffer in bytes: 1024 at start, a multiple of 1024, 0 when none could be had.
    uint32_t capacity() const { return size; }

private:
    bool grow(uint64_t steps);

    char* buffer;
    uint32_t size;
    size_t length;
    bool writes_file;
};

// The viewer's list; built after UtilErrer and before conf, destroyed between them.
extern bitmapfilelist makefilelist;
