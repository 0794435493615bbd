// Test seams of the windows. The program never calls these; the seam build
// of the program (quelmo-eval-seams.exe) does.
#pragma once

#include "text/text.h"

namespace ui_test {
// Takes over opening an address in the shell (nothing is opened) when set:
// the About window's blog button hands it the address.
using ShellOpener = void (*)(const Text& address);
void set_shell_opener(ShellOpener opener);

// The main window's first control gets a class that does not exist, so the
// window cannot be made.
void set_fail_main_window(bool fail);

// Told, when set, how long each append to a box made from another thread than
// the window's took, from the call to its return, in milliseconds (the
// evaluation's workers wait that long for their line to be written).
using AppendTimer = void (*)(double milliseconds);
void set_append_timer(AppendTimer timer);
}  // namespace ui_test
