// How the process's heap gives memory back to the system.
#pragma once

// Keeps memory the process frees on its heap for its next allocations instead of handing it
// back to the system at once. Call first thing in main.
void keep_freed_heap();
