// An evaluation with nobody at the keyboard: started with /report PATH,
// /json PATH or both, it runs at once and leaves its result in those files.
#pragma once

#include <windows.h>

class Evaluation;

// The end of an unattended run that the window's user cut short.
inline constexpr int kExitEndedEarly = 4;

// Reads the program's command line before any window shows. Without options
// it returns false: the program as ever. /? tells the usage and a bad
// command line its reason (two names of one file among them), and the
// process ends here (exit codes 0 and 2); so it does when a target cannot be
// written (3: its folder, a folder at its path, a read-only file, a name the
// file system refuses, a device's name, a link that leads nowhere). The
// reason goes to the standard output or error the starter gave (a console,
// a pipe, a file, the null device); only where there is none, nor a console,
// it shows in a box on a desktop a person can see. Otherwise the run is
// arranged (no box waits for a click from here on) and it returns true.
bool prepare_unattended();

// Whether this is an unattended run (prepare_unattended returned true).
bool unattended_run();

// Main thread, as the run starts: what the files name besides the run (the
// processor id and the computer's identity, each looked up on a thread of
// its own beside the run) is asked for now, so that little or nothing is
// left to wait for once the score is written.
void unattended_run_starting();

// Main thread, once the run has ended (also from inside a message box's or a
// move loop's loop): writes the files from the run's record, taken whole
// first, and ends the process with 0, or with 5 when a file cannot be
// written. Any box open then goes with the process.
[[noreturn]] void finish_unattended_run(const Evaluation& run);

// The exit code once every window is gone: 0, or kExitEndedEarly when an
// unattended run ended before its files were written.
int unattended_exit_code();
