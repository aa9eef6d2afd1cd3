// The viewer's own options, which only stand alone as the first argument: --help and --version.
#pragma once

// Prints the usage or the version on standard output and ends the process with status 0 when
// arg is "--help" or "--version"; returns otherwise. Called before the capture list is armed,
// so no file is touched.
void answer_info_option(const char* arg);

// Takes the lock of the current folder; when another quilmar holds it, prints a line naming the
// folder on standard error and ends the process with status 1. Called before the capture list is
// armed, so the other run's files stay untouched.
void claim_current_folder();
