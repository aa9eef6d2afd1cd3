// One viewer per folder: an advisory lock on the current directory itself, released by the
// system at any ending of the process, so no lock file is ever left behind.
#pragma once

enum class FolderLock { taken, busy, failed };

// Locks the current directory for this process (open + flock, exclusive, not waiting) and keeps
// the descriptor open for the rest of the run. Returns busy when another process holds the lock,
// failed (errno in *error) when the folder cannot be opened or locked. Prints nothing.
FolderLock lock_current_folder(int* error);
