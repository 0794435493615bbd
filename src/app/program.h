// The life of the process: start-up and the main thread's message loop (its
// end: app/process_end.h).
#pragma once

#include "app/process_end.h"
#include "platform/replaceable.h"

class MainWindow;
class RunObserver;

// Start-up in its fixed order, then the message loop; returns the exit code:
// 0, or 4 when an unattended run (/report, /json) ended before its files.
int program_main();

// Who the run tells of its lines and its end: the main window itself, unless
// the seam build has put an observer of its own around the window (one that
// times the workers' lines, say).
struct RunObserverChoice {
  RunObserver& (*observer_for)(MainWindow& window);
};
extern Replaceable<RunObserverChoice> run_observer_choice;
