// A read stream that ends in an error once more than a set number of bytes came through it, so
// that a settings path naming a device or an endless pipe cannot keep the reader busy forever.
#pragma once
#include <cstddef>
#include <cstdio>

// The limit above which a settings file is taken for something else.
constexpr size_t kSettingsSizeLimit = size_t(64) << 20;

// Returns a new stream (null when none can be had) reading the bytes of in's descriptor; in must
// not have been read through. Past limit bytes a read fails and *exceeded becomes true; *exceeded
// must outlive the stream. Closing the stream leaves in open; the caller closes both.
FILE* open_size_limited(FILE* in, size_t limit, bool* exceeded);
