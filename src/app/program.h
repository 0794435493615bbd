// The life of the process: start-up and the main thread's message loop (its
// end: app/process_end.h).
#pragma once

#include "app/process_end.h"

class MainWindow;
class RunObserver;
struct WindowDefinition;

// What a build of the program chooses at its start. The shipped program
// takes its own parts (main.cpp); the seam build, which the end-to-end tests
// drive, makes its own from them (seams_from_environment.cpp).
struct ProgramParts {
  const WindowDefinition* main_window;  // the main window's definition
  // Who the run tells of its lines and its end, given the main window.
  RunObserver& (*observer_for)(MainWindow& window);
};
// The main window's own definition, the window itself observing the run.
ProgramParts shipped_program_parts();

// Start-up in its fixed order with `parts`, then the message loop; returns
// the exit code: 0, or 4 when an unattended run (/report, /json) ended before
// its files.
int program_main(const ProgramParts& parts);
