// Endings by signal: orderly on SIGINT, SIGTERM, SIGHUP and SIGQUIT once the main loop runs; a
// closed console (SIGPIPE) ends nothing.
#pragma once

// Makes a write to a closed pipe or console fail with an error instead of killing the viewer.
void ignore_broken_pipe();
// Makes the four stop signals leave their number for the clock instead of killing the process.
// A signal that was ignored when the viewer started (nohup, a background job) stays ignored.
void install_stop_signals();
// Returns the number of the first stop signal received, or 0.
int pending_stop_signal();
