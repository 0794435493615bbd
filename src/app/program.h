// The life of the process: start-up, the main thread's message loop and the
// end of the process.
#pragma once

// Start-up in its fixed order, then the message loop; returns the exit code:
// 0, or 4 when an unattended run (/report, /json) ended before its files.
int program_main();

// The end of the process after program_main has returned: the exit clean-up,
// the remaining locks, Windows Sockets, COM; then the process ends with
// `exit_code` without waiting for any thread still running.
[[noreturn]] void end_process(int exit_code);
