// The life of the process: start-up and the main thread's message loop (its
// end: app/process_end.h).
#pragma once

#include "app/process_end.h"

// Start-up in its fixed order, then the message loop; returns the exit code:
// 0, or 4 when an unattended run (/report, /json) ended before its files.
int program_main();
