// Running under an address-space limit (ulimit -v, prlimit --as): fit in it where that is only a
// matter of how memory is reserved, and end with a sentence, not a crash, where it is not.
#pragma once

// Call first in main, before any thread starts. Without a limit it changes nothing. Under one it
// keeps all threads in one malloc arena (each of the GL driver's threads would otherwise reserve
// 64 MB of address space of its own) and turns the endings that running out of memory causes (an
// uncaught std::bad_alloc, a thread that cannot be started, a fault or the driver's abort while
// the address space is used up) into the sentence of
// stop_out_of_memory.
void prepare_for_memory_limit();

// Around the window's and the GL driver's set-up: says up front on standard error when the model's
// faces and the driver are likely to need more than the limit, and tells a set-up that ended the
// process for want of memory.
void begin_gl_set_up();
void end_gl_set_up();

// Prints on standard error that memory ran out at what, naming the model's faces (g_FaceN, the
// file of conf's dxf_nonallaxis), the address space allowed and in use, and ends with status 1.
// Async-signal-safe.
[[noreturn]] void stop_out_of_memory(const char* what);
