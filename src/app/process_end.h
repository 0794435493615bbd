// The end of the process, wherever it is decided: after the message loop, at
// the end of an unattended run, or before any window for a bad command line.
#pragma once

// The exit clean-up: one routine, called at most once by end_process.
void register_exit_cleanup(void (*cleanup)());
// Start-up tells whether OLE was initialised for the main thread.
void note_ole_initialized(bool initialized);

// The exit clean-up (which stops a run in progress), Windows Sockets, COM; then the
// process ends with `exit_code` without waiting for any thread still running.
[[noreturn]] void end_process(int exit_code);
