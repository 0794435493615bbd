// An evaluation with nobody at the keyboard: started with /report PATH,
// /json PATH or both, it runs at once and leaves its result in those files.
#pragma once

#include <windows.h>

// The end of an unattended run that the window's user cut short.
inline constexpr int kExitEndedEarly = 4;

// Reads the program's command line before any window shows. Without options
// it returns false: the program as ever. /? tells the usage and a bad
// command line its reason (two names of one file among them), and the
// process ends here (exit codes 0 and 2); so it does when a target cannot be
// written (3: its folder, a folder at its path, a read-only file, a name the
// file system refuses). Where nobody reads a console or a pipe, the reason
// shows in a box on a desktop a person can see. Otherwise the run is
// arranged (no box waits for a click from here on) and it returns true.
bool prepare_unattended();

// Main thread, once the main window shows: the evaluation starts at once.
void start_unattended_run();

// From the thread that wrote the score: the main thread is told to write the
// files of an unattended run (nothing otherwise).
void note_unattended_run_ended();

// Main thread: a message of the loop that is the unattended run's own (the
// run has ended: the files are written and the process ends). Returns whether
// it was one.
bool handle_unattended_message(const MSG& msg);

// The exit code once every window is gone: 0, or kExitEndedEarly when an
// unattended run ended before its files were written.
int unattended_exit_code();
