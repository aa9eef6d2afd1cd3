// The capture list's line handling for the clean-up program: which names a list holds.
#pragma once
#include <cstdio>

// Called once for every name to remove, in the order of the list. The name is zero-terminated
// and lives only for the call.
using cleanlist_take = void (*)(const char* name, void* context);

// Reads the list from in to its end (or to a read error) and hands take every line without its
// line feed. Lines that name nothing are passed over: empty lines, lines holding a zero byte, and
// lines of more than 1023 characters before the line feed (skipped whole, never in pieces).
// Leaves the stream open.
void read_cleanlist(FILE* in, cleanlist_take take, void* context);
