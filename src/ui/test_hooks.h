// Test seams of the windows. The program never calls these; the seam build
// of the program (quelmo-eval-seams.exe) does, before any window is made.
#pragma once

#include "text/text.h"

struct WindowDefinition;

namespace ui_test {

// A definition that main_window() gives instead of the window's own (one
// whose first control has a class that does not exist, say); nullptr: the
// own again. `definition` must outlive every use.
void set_main_window_definition(const WindowDefinition* definition);
}  // namespace ui_test
