// Test seams of the windows. The program never calls these; the seam build
// of the program (quelmo-eval-seams.exe) does.
#pragma once

namespace ui_test {
// Told, when set, how long each append to a box made from another thread than
// the window's took, from the call to its return, in milliseconds (the
// evaluation's workers wait that long for their line to be written).
using AppendTimer = void (*)(double milliseconds);
void set_append_timer(AppendTimer timer);
}  // namespace ui_test
