// Orderly ending on SIGINT, SIGTERM and SIGHUP once the main loop runs.
#pragma once

// Makes the three signals leave their number for the clock instead of killing the process.
void install_stop_signals();
// Returns the number of the first stop signal received, or 0.
int pending_stop_signal();
